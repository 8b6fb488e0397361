// The reader's list as the listener sees it: in its defined place, in the desktop's font, its
// visible rows painted, the row being read marked and brought into view, and moved by keys.

#include "listwindow.h"

#include "classlib/linelistview.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

using classlib::ListBox;
using namespace listwindow;
using namespace Qt::StringLiterals;

namespace {

// Styles may shade a selection slightly; a row painted as selected is near the colour.
bool isNear(const QColor& actual, const QColor& expected)
{
    const auto near = [](int a, int b) { return std::abs(a - b) <= 8; };
    return near(actual.red(), expected.red()) && near(actual.green(), expected.green()) &&
           near(actual.blue(), expected.blue());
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

QTEST_MAIN(LineListViewTest)
#include "tst_linelistview.moc"
