/*
 * Checks LineListModel, which cuts a text into lines and offers each as a row of a flat list.
 * setText and clear replace all rows through a model reset, and data decodes the row asked for,
 * cut to at most 1000 UTF-16 units. The tests fill a model and then read it back through its
 * indexes, as a view would.
 */
#include "classlib/linelistmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using classlib::LineListModel;
using namespace Qt::StringLiterals;

class LineListModelTest : public QObject {
    Q_OBJECT

private slots:
    void keepsTheModelContract();
    void showsDecodedLines_data();
    void showsDecodedLines();
    void answersOnlyTheTextRoles_data();
    void answersOnlyTheTextRoles();
};

void LineListModelTest::keepsTheModelContract()
{
    LineListModel model;
    // Attached before the first setText, so that it watches every change below; a broken model
    // rule then fails this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    model.setText("one\ntwo\r\nthree");
    QCOMPARE(model.rowCount(), 3);
    // A row has no children, so asking for the count below one must give 0 and not the size of the
    // list.
    QCOMPARE(model.rowCount(model.index(0)), 0);
    model.setText(QByteArray());
    QCOMPARE(model.rowCount(), 0);
    model.setText(QByteArray("line\n").repeated(10000));
    // The line end after the last line does not open an empty row, or this would be 10001.
    QCOMPARE(model.rowCount(), 10000);
    model.clear();
    QCOMPARE(model.rowCount(), 0);
    // Three calls of setText and one of clear give one reset each, the empty text included.
    QCOMPARE(resets.count(), 4);
}

void LineListModelTest::showsDecodedLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("shown");

    const QString thousandX(1000, u'x');
    QTest::newRow("ASCII") << QByteArray("Ola") << u"Ola"_s;
    QTest::newRow("UTF-8") << QByteArray("a\xC3\xA7\xC3\xA3o") << u"a\u00E7\u00E3o"_s;
    QTest::newRow("Windows-1252") << QByteArray("a\xE7\xE3o \x80") << u"a\u00E7\u00E3o \u20AC"_s;
    QTest::newRow("long line cut") << QByteArray(5000, 'x') << thousandX;
    // Cutting the bytes must not split a UTF-8 character, or the line would read as 1252.
    QTest::newRow("long UTF-8 line cut")
        << QByteArray("\xC3\xA9").repeated(3000) << QString(1000, u'\u00E9');
    // Here 1000 characters take 1000 bytes, against 2000 in the row above; the limit counts
    // characters shown, not bytes.
    QTest::newRow("long 1252 line cut") << QByteArray(4500, '\xE9') << QString(1000, u'\u00E9');
    // A character outside the BMP across the cut is left out whole.
    QTest::newRow("surrogate pair at the cut")
        << QByteArray(999, 'x') + "\xF0\x9F\x98\x80" + QByteArray(10, 'x') << QString(999, u'x');
}

void LineListModelTest::showsDecodedLines()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, shown);

    LineListModel model;
    // The line sits between two others, so a wrong start or end would show in it or in the row
    // after it.
    model.setText("first\n" + line + "\nlast");
    QCOMPARE(model.data(model.index(1)).toString(), shown);
    QCOMPARE(model.data(model.index(2)).toString(), u"last"_s);
}

void LineListModelTest::answersOnlyTheTextRoles_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("answered");

    QTest::newRow("display") << int(Qt::DisplayRole) << true;
    QTest::newRow("accessible text") << int(Qt::AccessibleTextRole) << true;
    QTest::newRow("edit") << int(Qt::EditRole) << false;
    QTest::newRow("decoration") << int(Qt::DecorationRole) << false;
    QTest::newRow("tool tip") << int(Qt::ToolTipRole) << false;
}

void LineListModelTest::answersOnlyTheTextRoles()
{
    QFETCH(int, role);
    QFETCH(bool, answered);

    LineListModel model;
    model.setText("only line");
    QCOMPARE(model.data(model.index(0), role).isValid(), answered);
    // The text has one row, so index(1) is invalid, and data must answer nothing for it whatever
    // the role.
    QVERIFY(!model.data(model.index(1), role).isValid());
}

QTEST_GUILESS_MAIN(LineListModelTest)
#include "tst_linelistmodel.moc"
