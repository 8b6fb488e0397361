// What a screen reader is told about the list and the message boxes, asked in the test's own
// process: the list's only child is the current line, made afresh for each new current line
// and the one before dropped, so that memory stays the same however far the user moves.

#include "classlib/listbox.h"
#include "screenreader/accessibility.h"
#include "screenreader/linelistaccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

using classlib::ListBox;

// The list tests work on a real ListBox filled from a file and ask it through Qt's accessibility
// interfaces. Qt's cache owns those interfaces, so the tests hold them as plain pointers and never
// delete them.
class TestLineListAccessible : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void positionText_data();
    void positionText();
    void listAndCurrentLine();
    void oneLineObjectAtATime();
    void emptyList();
    void messageBoxIsAnAlert();

private:
    // A list loaded from a file named name with these lines.
    std::unique_ptr<ListBox> listOf(const QString& name, const QByteArray& text);
    static QAccessibleInterface* interfaceOf(QObject* object);

    // Lives as long as the test object, so the files stay in place through all the tests and are
    // removed at the end.
    QTemporaryDir directory_;
};

void TestLineListAccessible::initTestCase()
{
    // Qt Test runs this once before the other tests, so the preparation is done before any
    // interface is asked for.
    screenreader::prepareForScreenReaders();
}

// Returns null when the file cannot be written in full, so callers check the result before using
// it. The list has no parent, which leaves the returned pointer as its only owner.
std::unique_ptr<ListBox> TestLineListAccessible::listOf(const QString& name, const QByteArray& text)
{
    QFile file(directory_.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return nullptr;
    // Closing writes out what is still buffered; without it the list could load a file that is not
    // complete.
    file.close();
    auto list = std::make_unique<ListBox>(nullptr, classlib::ListBoxDefinition{{0, 0, 297, 193}});
    list->loadFromFile(QFile::encodeName(file.fileName()));
    return list;
}

QAccessibleInterface* TestLineListAccessible::interfaceOf(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

void TestLineListAccessible::positionText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    // Rows count from 0 and the text counts from 1, so row 11 reads as 12. The C locale puts no
    // separators between groups of digits.
    QTest::newRow("C") << "C" << 11 << 3400 << "linha 12 de 3400";
    QTest::newRow("Brazil") << "pt_BR" << 11 << 3400 << "linha 12 de 3.400";
    // Both numbers are grouped, and adding one to the row carries it into another digit: 9,999,999
    // becomes 10.000.000.
    QTest::newRow("Brazil, ten million")
        << "pt_BR" << 9'999'999 << 10'000'000 << "linha 10.000.000 de 10.000.000";
    // The locale changes only the separators; the words stay Portuguese.
    QTest::newRow("United States") << "en_US" << 0 << 1234567 << "linha 1 de 1,234,567";
}

void TestLineListAccessible::positionText()
{
    QFETCH(QString, locale);
    QFETCH(int, row);
    QFETCH(int, count);
    QFETCH(QString, text);
    // A default-constructed QLocale is the default in force now, which is kept here to be put
    // back.
    const QLocale before;
    QLocale::setDefault(QLocale(locale));
    const QString position = screenreader::linePositionText(row, count);
    // Put back before the comparison, because a failing QCOMPARE returns at once and would leave
    // the row's locale to later tests.
    QLocale::setDefault(before);
    QCOMPARE(position, text);
}

void TestLineListAccessible::listAndCurrentLine()
{
    const auto list = listOf("notas.txt", "um\ndois\ntres\n");
    QVERIFY(list);
    list->setCurrentIndex(list->model()->index(1, 0));
    QAccessibleInterface* listInterface = interfaceOf(list.get());
    QVERIFY(listInterface);
    QCOMPARE(listInterface->role(), QAccessible::List);
    QCOMPARE(listInterface->text(QAccessible::Name), "notas.txt");
    // Three lines are loaded, yet there is one child: the current line alone.
    QCOMPARE(listInterface->childCount(), 1);

    // Child 0 is the current line and not row 0, so with row 1 current it reads "dois" and "linha
    // 2 de 3".
    QAccessibleInterface* line = listInterface->child(0);
    QVERIFY(line);
    QCOMPARE(line->role(), QAccessible::ListItem);
    QCOMPARE(line->text(QAccessible::Name), "dois");
    QCOMPARE(line->text(QAccessible::Description), "linha 2 de 3");
    QVERIFY(line->state().selected);
    QCOMPARE(line->parent(), listInterface);
    QCOMPARE(listInterface->indexOfChild(line), 0);
    // An index past the one child gives null.
    QCOMPARE(listInterface->child(1), nullptr);
}

void TestLineListAccessible::oneLineObjectAtATime()
{
    QByteArray text;
    for (int line = 1; line <= 1000; ++line)
        text += "linha " + QByteArray::number(line) + '\n';
    const auto list = listOf("mil.txt", text);
    QVERIFY(list);
    list->setCurrentIndex(list->model()->index(0, 0));
    QAccessibleInterface* listInterface = interfaceOf(list.get());
    QAccessibleInterface* first = listInterface->child(0);
    // The id is kept rather than the pointer, since the object is dropped when the current line
    // changes and its address must not be used after that.
    const QAccessible::Id firstId = QAccessible::uniqueId(first);
    QCOMPARE(listInterface->child(0), first); // asked again, the same object

    QAccessible::Id previousId = firstId;
    // Starts at 1 because row 0 was visited above; its id is the first one that must have gone.
    for (int row = 1; row < 1000; ++row) {
        list->setCurrentIndex(list->model()->index(row, 0));
        QAccessibleInterface* line = listInterface->child(0);
        QCOMPARE(line->text(QAccessible::Name), QStringLiteral("linha %1").arg(row + 1));
        // A new id shows that a new object was made, not the old one given another text.
        QVERIFY(QAccessible::uniqueId(line) != previousId);
        // The line before is gone from Qt's cache: nothing is kept per line visited.
        QCOMPARE(QAccessible::accessibleInterface(previousId), nullptr);
        QCOMPARE(listInterface->indexOfChild(line), 0);
        previousId = QAccessible::uniqueId(line);
    }
    QCOMPARE(listInterface->childCount(), 1);
}

void TestLineListAccessible::emptyList()
{
    // Writing no bytes succeeds, so the list exists but has no rows, and therefore no current line
    // to offer as a child.
    const auto list = listOf("vazio.txt", "");
    QVERIFY(list);
    QAccessibleInterface* listInterface = interfaceOf(list.get());
    QCOMPARE(listInterface->childCount(), 0);
    QCOMPARE(listInterface->child(0), nullptr);
    QCOMPARE(listInterface->text(QAccessible::Name), "vazio.txt");
}

void TestLineListAccessible::messageBoxIsAnAlert()
{
    // The box is never shown; its interface can be asked without that. The title becomes the name
    // and the text the description.
    QMessageBox box(QMessageBox::Critical, "Lorvik", "Arquivo invalido", QMessageBox::Ok);
    QAccessibleInterface* boxInterface = interfaceOf(&box);
    QVERIFY(boxInterface);
    QCOMPARE(boxInterface->role(), QAccessible::AlertMessage);
    QCOMPARE(boxInterface->text(QAccessible::Name), "Lorvik");
    QCOMPARE(boxInterface->text(QAccessible::Description), "Arquivo invalido");
}

QTEST_MAIN(TestLineListAccessible)
#include "tst_linelistaccessible.moc"
