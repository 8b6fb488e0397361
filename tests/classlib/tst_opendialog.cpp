// The dialog that asks for a file: where it starts, what it offers, and cancelling it.

#include "classlib/opendialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Runs the dialog against a temporary home, with and without a Documents folder, and compares its
// start folder, filter and button label with what is expected.
class TestOpenDialog : public QObject {
    Q_OBJECT

private slots:
    void startsInTheDocumentsFolder_data();
    void startsInTheDocumentsFolder();
};

void TestOpenDialog::startsInTheDocumentsFolder_data()
{
    QTest::addColumn<bool>("documentsExists");
    QTest::newRow("the documents folder") << true;
    QTest::newRow("no documents folder: home") << false;
}

void TestOpenDialog::startsInTheDocumentsFolder()
{
    QFETCH(bool, documentsExists);
    // A home of the test's own, with no folder settings of its own: documents are ~/Documents.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // Both variables are set before the dialog exists, so that what it derives from them points
    // into the temporary home.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    const QString documents = home.filePath("Documents");
    if (documentsExists)
        QVERIFY(QDir().mkpath(documents));

    classlib::OpenDialog dialog;
    dialog.title = QStringLiteral("Escolha");
    dialog.filters = {QStringLiteral("Arquivos de texto (*.txt)"),
                      QStringLiteral("Todos os arquivos (*)")};
    QString startedIn;
    QString filter;
    QString acceptLabel;
    // execute() blocks while the dialog is open, so the timer is set first and fires in the
    // dialog's event loop. It copies what is shown into the locals above, then rejects the dialog,
    // which lets execute() return without a file.
    QTimer::singleShot(0, this, [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!shown)
            return;
        startedIn = shown->directory().absolutePath();
        filter = shown->selectedNameFilter();
        acceptLabel = shown->labelText(QFileDialog::Accept);
        shown->reject();
    });

    QCOMPARE(dialog.execute(), std::nullopt);
    // Without ~/Documents the dialog falls back to the home folder itself.
    QCOMPARE(startedIn, documentsExists ? documents : home.path());
    QCOMPARE(filter, QStringLiteral("Arquivos de texto (*.txt)"));
    QCOMPARE(acceptLabel, QStringLiteral("Abrir"));
}

QTEST_MAIN(TestOpenDialog)
#include "tst_opendialog.moc"
