#include "textfiles.h"

#include "classlib/application.h"
#include "classlib/linelistmodel.h"
#include "classlib/linelistview.h"
#include "classlib/linesearch.h"
#include "classlib/listbox.h"
#include "text/error.h"

#include <QApplication>
#include <QMessageBox>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

using classlib::ListBox;
using namespace Qt::StringLiterals;

namespace {

const QByteArray Fruits = "alpha\nbeta\ngamma\nBanana\ndelta\nbravo\n5 cinco\n50 cinquenta\n"
                          "a\xC3\xA7\xC3\xA3o\n\xC3\x81"
                          "baco\n";

// Types text as the keyboard would deliver it: one key event per character.
void type(QWidget* widget, const QString& text)
{
    for (const QChar character : text) {
        const auto key = Qt::Key(character.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Click, widget, key, QString(character), Qt::NoModifier);
    }
}

// The program's window with its list, as the window definition places it.
class ListWindow {
public:
    ListWindow()
        : list(new ListBox(&window, classlib::ListBoxDefinition{{0, 0, 297, 193}}))
    {
        window.resize(306, 222);
    }

    // Loads text through a file, as the program does, and shows the window with the list
    // focused.
    [[nodiscard]] bool open(const QByteArray& text)
    {
        load(text);
        window.show();
        list->setFocus();
        return QTest::qWaitForWindowExposed(&window);
    }

    void load(const QByteArray& text) { list->loadFromFile(QFile::encodeName(files.write(text))); }

    int currentRow() const { return list->currentIndex().row(); }
    void setCurrentRow(int row) { list->setCurrentIndex(list->model()->index(row, 0)); }

    bool rowIsOnScreen(int row) const
    {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        return list->viewport()->rect().contains(rect);
    }

    TextFiles files;
    QWidget window;
    ListBox* list;
};

// Styles may shade a selection slightly; a row painted as selected is near the colour.
bool isNear(const QColor& actual, const QColor& expected)
{
    const auto near = [](int a, int b) { return std::abs(a - b) <= 8; };
    return near(actual.red(), expected.red()) && near(actual.green(), expected.green()) &&
           near(actual.blue(), expected.blue());
}

// Lines "line 0", "line 1"... with the given last line.
QByteArray manyLines(int count, const QByteArray& last)
{
    QByteArray text;
    text.reserve(qsizetype(count) * 14);
    for (int i = 0; i < count - 1; ++i)
        text += "line " + QByteArray::number(i) + '\n';
    return text + last + '\n';
}

} // namespace

class LineListViewTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void keepsItsDefinedPlace();
    void followsTheDesktopFontSize_data();
    void followsTheDesktopFontSize();
    void paintsVisibleRows();
    void marksTheRowBeingRead();
    void bringsTheMarkIntoView_data();
    void bringsTheMarkIntoView();
    void movesByKeys_data();
    void movesByKeys();
    void typeAheadFindsLinesInTheBackground_data();
    void typeAheadFindsLinesInTheBackground();
    void pauseStartsANewPrefix();
    void typeAheadWithoutASearch();
    void modelResetDropsASearch_data();
    void modelResetDropsASearch();
    void handlesKeysOnMillionsOfLines();
    void typedCharactersReachOnKeyPress_data();
    void typedCharactersReachOnKeyPress();
    void handlerFailureReachesTheGuard();
};

void LineListViewTest::init()
{
    // Keys in one test row belong to one typed prefix unless the row says otherwise.
    QApplication::setKeyboardInputInterval(60 * 60 * 1000);
}

void LineListViewTest::keepsItsDefinedPlace()
{
    ListWindow list;
    QVERIFY(list.open(Fruits));
    QCOMPARE(list.list->geometry(), QRect(0, 0, 297, 193));
    QVERIFY(list.list->hasFocus());

    list.window.resize(600, 500);
    QTRY_COMPARE(list.window.size(), QSize(600, 500));
    QCOMPARE(list.list->geometry(), QRect(0, 0, 297, 193));
}

void LineListViewTest::followsTheDesktopFontSize_data()
{
    QTest::addColumn<qreal>("points");
    QTest::newRow("a usual size") << qreal(9);
    QTest::newRow("large, for low vision") << qreal(24);
}

// The list keeps the window's font family at the desktop's size; its rows are as high as the
// font's lines, with room for the mark.
void LineListViewTest::followsTheDesktopFontSize()
{
    QFETCH(qreal, points);
    const QFont desktopFont = QApplication::font();
    QFont sized = desktopFont;
    sized.setPointSizeF(points);
    QApplication::setFont(sized);

    QWidget window;
    window.setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    ListBox list(&window, classlib::ListBoxDefinition{{0, 0, 297, 193}});
    QApplication::setFont(desktopFont);

    QCOMPARE(list.font().pointSizeF(), points);
    QCOMPARE(list.font().family(), QStringLiteral("MS Sans Serif"));
    const int lineSpacing = QFontMetrics(list.font()).lineSpacing();
    QVERIFY2(list.rowHeight() > lineSpacing && list.rowHeight() < 2 * lineSpacing,
             qPrintable(QString::number(list.rowHeight())));
}

void LineListViewTest::paintsVisibleRows()
{
    ListWindow list;
    QVERIFY(list.open(manyLines(100, "last")));
    ListBox& view = *list.list;
    QCOMPARE(view.model()->rowCount(), 100);

    const int width = view.viewport()->width();
    const int height = view.rowHeight();
    QCOMPARE(view.visualRect(view.model()->index(3, 0)), QRect(0, 3 * height, width, height));
    QCOMPARE(view.indexAt(QPoint(5, 3 * height + 1)).row(), 3);

    list.setCurrentRow(2);
    const QImage image = view.viewport()->grab().toImage();
    const QPalette::ColorGroup group =
        view.isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    const int x = width * 3 / 4; // right of the text
    const QColor selectedRow = image.pixelColor(x, 2 * height + height / 2);
    const QColor otherRow = image.pixelColor(x, 5 * height + height / 2);
    QVERIFY2(isNear(selectedRow, view.palette().color(group, QPalette::Highlight)),
             qPrintable(selectedRow.name()));
    QCOMPARE(otherRow, view.palette().color(group, QPalette::Base));

    // Scrolled by ten rows, the rows move up by ten row heights.
    view.verticalScrollBar()->setValue(10);
    QCOMPARE(view.indexAt(QPoint(5, 1)).row(), 10);
    QCOMPARE(view.visualRect(view.model()->index(12, 0)).top(), 2 * height);
}

// The mark is a frame in the row's margin: in the highlight colour, and round a selected row
// (filled with that colour) in the text colour; the row keeps its own look inside it.
void LineListViewTest::marksTheRowBeingRead()
{
    ListWindow list;
    QVERIFY(list.open(manyLines(100, "last")));
    ListBox& view = *list.list;
    list.setCurrentRow(2);
    const QPalette::ColorGroup group =
        view.isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    const QColor highlight = view.palette().color(group, QPalette::Highlight);
    const QColor base = view.palette().color(group, QPalette::Base);
    const QColor text = view.palette().color(group, QPalette::Text);
    const int height = view.rowHeight();
    const int right = view.viewport()->width() * 3 / 4;
    // A row's left margin, and a point inside the row right of its text.
    const auto margin = [&](const QImage& image, int row) {
        return image.pixelColor(0, row * height + height / 2);
    };
    const auto inside = [&](const QImage& image, int row) {
        return image.pixelColor(right, row * height + height / 2);
    };

    QCOMPARE(view.markedRow(), -1);
    view.setMarkedRow(5);
    QImage image = view.viewport()->grab().toImage();
    QCOMPARE(margin(image, 5), highlight);
    QCOMPARE(image.pixelColor(right, 5 * height), highlight); // its top edge
    QCOMPARE(inside(image, 5), base);
    QCOMPARE(margin(image, 2), base); // the selected row has no frame
    QVERIFY(isNear(inside(image, 2), highlight));
    QCOMPARE(margin(image, 4), base);

    view.setMarkedRow(2);
    image = view.viewport()->grab().toImage();
    QCOMPARE(margin(image, 2), text);
    QVERIFY(isNear(inside(image, 2), highlight));
    QCOMPARE(margin(image, 5), base); // the frame moved with the mark
    QCOMPARE(list.currentRow(), 2);
    QCOMPARE(view.selectionModel()->selectedRows().size(), 1);

    // New lines have nothing marked.
    list.load("um\ndois\n");
    QCOMPARE(view.markedRow(), -1);
}

void LineListViewTest::bringsTheMarkIntoView_data()
{
    QTest::addColumn<int>("top");    // the first row in view before
    QTest::addColumn<int>("marked"); // the row marked
    QTest::addColumn<int>("topAfter");
    QTest::addColumn<bool>("shownAfter"); // marked while the window is hidden

    QTest::newRow("in view: nothing moves") << 0 << 3 << 0 << false;
    QTest::newRow("below the view: it comes to the top") << 0 << 40 << 40 << false;
    QTest::newRow("above the view: it comes to the top") << 50 << 20 << 20 << false;
    QTest::newRow("near the end: the last page shows") << 0 << 99 << -1 << false;
    QTest::newRow("marked before the window shows") << 0 << 40 << 40 << true;
}

void LineListViewTest::bringsTheMarkIntoView()
{
    QFETCH(int, top);
    QFETCH(int, marked);
    QFETCH(int, topAfter);
    QFETCH(bool, shownAfter);

    ListWindow list;
    ListBox& view = *list.list;
    if (shownAfter) {
        list.load(manyLines(100, "last"));
        view.setMarkedRow(marked);
        list.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list.window));
    } else {
        QVERIFY(list.open(manyLines(100, "last")));
        list.setCurrentRow(top);
        view.verticalScrollBar()->setValue(top);
        view.setMarkedRow(marked);
    }

    const int visible = view.viewport()->height() / view.rowHeight();
    if (topAfter < 0)
        topAfter = 100 - visible;
    QCOMPARE(view.indexAt(QPoint(1, 1)).row(), topAfter);
    QVERIFY(list.rowIsOnScreen(marked));
    // The current row and the selection stay where they were.
    if (shownAfter) {
        QVERIFY(!view.selectionModel()->hasSelection());
    } else {
        QCOMPARE(list.currentRow(), top);
        QCOMPARE(view.selectionModel()->selectedRows(),
                 QModelIndexList{view.model()->index(top, 0)});
    }
}

void LineListViewTest::movesByKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("startRow");
    QTest::addColumn<int>("expectedRow"); // then plus so many pages...
    QTest::addColumn<int>("pages");       // ...of fully visible rows, within 0 to 99

    QTest::newRow("down") << int(Qt::Key_Down) << 0 << 1 << 0;
    QTest::newRow("down at the end") << int(Qt::Key_Down) << 99 << 99 << 0;
    QTest::newRow("up") << int(Qt::Key_Up) << 5 << 4 << 0;
    QTest::newRow("up at the top") << int(Qt::Key_Up) << 0 << 0 << 0;
    QTest::newRow("home") << int(Qt::Key_Home) << 50 << 0 << 0;
    QTest::newRow("end") << int(Qt::Key_End) << 0 << 99 << 0;
    QTest::newRow("page down") << int(Qt::Key_PageDown) << 0 << 0 << 1;
    QTest::newRow("page down near the end") << int(Qt::Key_PageDown) << 95 << 95 << 1;
    QTest::newRow("page up") << int(Qt::Key_PageUp) << 50 << 50 << -1;
    QTest::newRow("page up near the top") << int(Qt::Key_PageUp) << 3 << 3 << -1;
}

void LineListViewTest::movesByKeys()
{
    QFETCH(int, key);
    QFETCH(int, startRow);
    QFETCH(int, expectedRow);
    QFETCH(int, pages);

    ListWindow list;
    QVERIFY(list.open(manyLines(100, "last")));
    list.setCurrentRow(startRow);
    const int page = list.list->viewport()->height() / list.list->rowHeight();
    expectedRow = std::clamp(expectedRow + pages * page, 0, 99);

    QTest::keyClick(list.list, Qt::Key(key));
    QCOMPARE(list.currentRow(), expectedRow);
    QVERIFY(list.list->selectionModel()->isRowSelected(expectedRow));
    QVERIFY(list.rowIsOnScreen(expectedRow));
}

// Which lines a text matches is tst_linesearch's; these rows are about the keys and the
// prefixes they type.
void LineListViewTest::typeAheadFindsLinesInTheBackground_data()
{
    QTest::addColumn<int>("startRow");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("expectedRow");

    QTest::newRow("next line with the letter") << 0 << u"b"_s << 1;
    QTest::newRow("skips the current line, any case") << 1 << u"b"_s << 3;
    QTest::newRow("prefix of several keys") << 0 << u"br"_s << 5;
    QTest::newRow("same key twice steps on") << 0 << u"bb"_s << 3;
    QTest::newRow("same key goes round") << 0 << u"bbbb"_s << 1;
    QTest::newRow("wraps round") << 9 << u"a"_s << 0;
    QTest::newRow("digits") << 0 << u"50"_s << 7;
    QTest::newRow("no such line") << 2 << u"z"_s << 2;
}

void LineListViewTest::typeAheadFindsLinesInTheBackground()
{
    QFETCH(int, startRow);
    QFETCH(QString, keys);
    QFETCH(int, expectedRow);

    ListWindow list;
    QVERIFY(list.open(Fruits));
    list.setCurrentRow(startRow);

    type(list.list, keys);
    // The keys are handled without waiting for the search: its result comes later.
    QCOMPARE(list.currentRow(), startRow);
    QTRY_COMPARE(list.currentRow(), expectedRow);
    QVERIFY(list.list->selectionModel()->isRowSelected(expectedRow));
}

void LineListViewTest::pauseStartsANewPrefix()
{
    ListWindow list;
    QVERIFY(list.open(Fruits));
    list.setCurrentRow(0);
    QApplication::setKeyboardInputInterval(1);

    type(list.list, u"b"_s);
    QTRY_COMPARE(list.currentRow(), 1);
    QElapsedTimer sinceKey;
    sinceKey.start();
    QTRY_VERIFY(sinceKey.elapsed() > 1);
    // Without the pause "ba" would find "Banana"; after it, "a" starts afresh after "beta".
    type(list.list, u"a"_s);
    QTRY_COMPARE(list.currentRow(), 8);
}

void LineListViewTest::typeAheadWithoutASearch()
{
    // Over another model, with no LineSearch, the ordinary type-ahead applies: at once.
    classlib::LineListView view;
    QStringListModel model({u"alpha"_s, u"beta"_s, u"gamma"_s, u"Banana"_s});
    view.setModel(&model);
    view.setCurrentIndex(model.index(1));
    type(&view, u"b"_s);
    QCOMPARE(view.currentIndex().row(), 3);
}

void LineListViewTest::modelResetDropsASearch_data()
{
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<bool>("letSearchEnd");

    // Row 1 is the only line starting with "t"; the search starts at row 3.
    QTest::newRow("search still running") << 2000000 << false;
    QTest::newRow("search ended, its result not yet shown") << 100 << true;
}

void LineListViewTest::modelResetDropsASearch()
{
    QFETCH(int, lineCount);
    QFETCH(bool, letSearchEnd);

    ListWindow list;
    QByteArray text = manyLines(lineCount, "last");
    text.replace("line 1\n", "target\n");
    QVERIFY(list.open(text));
    list.setCurrentRow(2);

    type(list.list, u"t"_s);
    if (letSearchEnd)
        classlib::LineSearch::pool().waitForDone();
    list.load("one\ntwo\nthree\n");
    // Whatever the search found belongs to the old text: it must not move the new list.
    classlib::LineSearch::pool().waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(list.list->model()->rowCount(), 3);
    QVERIFY(!list.list->currentIndex().isValid());
}

void LineListViewTest::handlesKeysOnMillionsOfLines()
{
    ListWindow list;
    QVERIFY(list.open(manyLines(3000000, "zebra")));
    QCOMPARE(list.list->items().count(), 3000000);
    QByteArray typed;
    list.list->OnKeyPress = [&](QObject*, char& key) { typed += key; };
    list.setCurrentRow(0);

    type(list.list, u"z"_s);
    QCOMPARE(typed, "z");
    QTRY_COMPARE_WITH_TIMEOUT(list.currentRow(), 2999999, 60000);
    QVERIFY(list.rowIsOnScreen(2999999));
    QCOMPARE(list.list->items().at(2999999), "zebra");
}

void LineListViewTest::typedCharactersReachOnKeyPress_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("characters");

    const int keypad = Qt::KeypadModifier;
    QTest::newRow("keypad +") << int(Qt::Key_Plus) << keypad << u"+"_s << QByteArray("+");
    QTest::newRow("keypad -") << int(Qt::Key_Minus) << keypad << u"-"_s << QByteArray("-");
    QTest::newRow("keypad *") << int(Qt::Key_Asterisk) << keypad << u"*"_s << QByteArray("*");
    QTest::newRow("keypad /") << int(Qt::Key_Slash) << keypad << u"/"_s << QByteArray("/");
    QTest::newRow("keypad 5") << int(Qt::Key_5) << keypad << u"5"_s << QByteArray("5");
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << keypad << u"\r"_s << QByteArray("\r");
    QTest::newRow("main 5") << int(Qt::Key_5) << 0 << u"5"_s << QByteArray("5");
    QTest::newRow("space") << int(Qt::Key_Space) << 0 << u" "_s << QByteArray(" ");
    QTest::newRow("Esc") << int(Qt::Key_Escape) << 0 << u"\x1b"_s << QByteArray("\x1b");
    QTest::newRow("c cedilla as 8-bit")
        << int(Qt::Key_Ccedilla) << 0 << u"\u00E7"_s << QByteArray("\xE7");
    QTest::newRow("two characters in one event")
        << int(Qt::Key_unknown) << 0 << u"ab"_s << QByteArray("ab");
    QTest::newRow("arrow types nothing") << int(Qt::Key_Up) << keypad << QString() << QByteArray();
}

void LineListViewTest::typedCharactersReachOnKeyPress()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QByteArray, characters);

    ListWindow list;
    QVERIFY(list.open(Fruits));
    QByteArray typed;
    list.list->OnKeyPress = [&](QObject* sender, char& character) {
        QCOMPARE(sender, list.list);
        typed += character;
    };

    QTest::sendKeyEvent(QTest::Click, list.list, Qt::Key(key), text,
                        Qt::KeyboardModifiers(modifiers));
    QCOMPARE(typed, characters);
}

void LineListViewTest::handlerFailureReachesTheGuard()
{
    const classlib::Application application({"lorvik"});
    ListWindow list;
    QVERIFY(list.open(Fruits));
    list.setCurrentRow(0);
    list.list->OnKeyPress = [](QObject*, char&) { throw text::Error(u"Falhou"_s); };

    // The default error handler shows the error in a modal box while the key is being
    // handled; read it and close it from the box's own loop.
    QString shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    closer.start(10);
    type(list.list, u"b"_s);
    QCOMPARE(shown, u"Falhou."_s);
    // The key still went on to the list: its type-ahead moves to "beta".
    QTRY_COMPARE(list.currentRow(), 1);
}

QTEST_MAIN(LineListViewTest)
#include "tst_linelistview.moc"
