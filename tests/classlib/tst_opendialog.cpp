// The dialog that asks for a file: where it starts, what it offers, cancelling it, and Qt's own
// words in it in the listener's language (a Brazilian session here).

#include "classlib/opendialog.h"
#include "classlib/qttranslations.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestOpenDialog : public QObject {
    Q_OBJECT

private slots:
    void startsInTheDocumentsFolder_data();
    void startsInTheDocumentsFolder();
    void qtWordsAreInTheSessionsLanguage();
    void missingFileIsToldInTheSessionsLanguage();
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
    QCOMPARE(startedIn, documentsExists ? documents : home.path());
    QCOMPARE(filter, QStringLiteral("Arquivos de texto (*.txt)"));
    QCOMPARE(acceptLabel, QStringLiteral("&Abrir"));
}

void TestOpenDialog::qtWordsAreInTheSessionsLanguage()
{
    classlib::OpenDialog dialog;
    dialog.title = QStringLiteral("Escolha");
    QStringList labels;
    QTimer::singleShot(0, this, [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!shown)
            return;
        for (const auto label : {QFileDialog::LookIn, QFileDialog::FileName, QFileDialog::FileType,
                                 QFileDialog::Accept, QFileDialog::Reject})
            labels << shown->labelText(label);
        shown->reject();
    });

    QCOMPARE(dialog.execute(), std::nullopt);
    // Qt's Brazilian words, from its translations: without them, "Look in:", "&Open"...
    QCOMPARE(labels, (QStringList{"Procurar em:", "&Nome do arquivo:", "Arquivos do tipo:",
                                  "&Abrir", "Cancelar"}));
}

// Typed, a name that is not there is answered by Qt's own box, which a listener hears.
void TestOpenDialog::missingFileIsToldInTheSessionsLanguage()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    classlib::OpenDialog dialog;
    dialog.title = QStringLiteral("Escolha");
    dialog.initialDir = folder.path();
    QString told;
    QTimer::singleShot(0, this, [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!shown)
            return;
        // Qt's box opens inside the dialog's accept, in a loop of its own.
        QTimer::singleShot(0, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                told = box->text();
                box->accept();
            }
            shown->reject();
        });
        shown->findChild<QLineEdit*>()->setText(QStringLiteral("nada.txt"));
        static_cast<QDialog*>(shown)->accept(); // as the Open button does
    });

    QCOMPARE(dialog.execute(), std::nullopt);
    QCOMPARE(told, QStringLiteral("nada.txt\nArquivo não encontrado.\nVerifique se foi indicado um "
                                  "nome correto para o arquivo."));
}

// A Brazilian session, as the listener's desktop sets it before the program starts.
int main(int argc, char* argv[])
{
    qputenv("LC_ALL", "pt_BR.UTF-8");
    qputenv("LANG", "pt_BR.UTF-8");
    qputenv("LANGUAGE", "pt_BR");
    QApplication application(argc, argv);
    classlib::installQtTranslations();
    TestOpenDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_opendialog.moc"
