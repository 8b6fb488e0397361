// What the listener types into the reader's list: the type-ahead, which finds lines in the
// background even on millions of them and drops its search when the text is replaced; the
// characters every key types, handed to the reader's handler; a handler's failure shown.

#include "listwindow.h"

#include "classlib/application.h"
#include "classlib/linelistmodel.h"
#include "classlib/linelistview.h"
#include "classlib/linesearch.h"
#include "text/error.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringListModel>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

using classlib::ListBox;
using namespace listwindow;
using namespace Qt::StringLiterals;

class LineListTypingTest : public QObject {
    Q_OBJECT

private slots:
    void init();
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

void LineListTypingTest::init()
{
    // Keys in one test row belong to one typed prefix unless the row says otherwise.
    QApplication::setKeyboardInputInterval(60 * 60 * 1000);
}

// Which lines a text matches is tst_linesearch's; these rows are about the keys and the
// prefixes they type.
void LineListTypingTest::typeAheadFindsLinesInTheBackground_data()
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

void LineListTypingTest::typeAheadFindsLinesInTheBackground()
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

void LineListTypingTest::pauseStartsANewPrefix()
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

void LineListTypingTest::typeAheadWithoutASearch()
{
    // Over another model, with no LineSearch, the ordinary type-ahead applies: at once.
    classlib::LineListView view;
    QStringListModel model({u"alpha"_s, u"beta"_s, u"gamma"_s, u"Banana"_s});
    view.setModel(&model);
    view.setCurrentIndex(model.index(1));
    type(&view, u"b"_s);
    QCOMPARE(view.currentIndex().row(), 3);
}

void LineListTypingTest::modelResetDropsASearch_data()
{
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<bool>("letSearchEnd");

    // Row 1 is the only line starting with "t"; the search starts at row 3.
    QTest::newRow("search still running") << 2000000 << false;
    QTest::newRow("search ended, its result not yet shown") << 100 << true;
}

void LineListTypingTest::modelResetDropsASearch()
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

void LineListTypingTest::handlesKeysOnMillionsOfLines()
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

void LineListTypingTest::typedCharactersReachOnKeyPress_data()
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

void LineListTypingTest::typedCharactersReachOnKeyPress()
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

void LineListTypingTest::handlerFailureReachesTheGuard()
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

QTEST_MAIN(LineListTypingTest)
#include "tst_linelisttyping.moc"
