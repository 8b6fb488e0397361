// The program's texts as espeak-ng says them: every accent where it moves the stress or the
// sound, and the reader's first texts said as they should sound though shown as ever.

#include "messages/messages.h"

#include <QRegularExpression>
#include <QTest>

#include <espeak-ng/speak_lib.h>

namespace {

// espeak-ng's phonemes for a text, as `espeak-ng -v pt-br -q -x` prints them.
QString phonemesOf(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const void* next = utf8.constData();
    QStringList clauses;
    while (next) {
        const char* phonemes = espeak_TextToPhonemes(&next, espeakCHARS_UTF8, 0);
        clauses << QString::fromUtf8(phonemes).trimmed();
    }
    return clauses.join(u' ');
}

QString withoutAccents(const QString& word)
{
    QString bare = word.normalized(QString::NormalizationForm_D);
    bare.remove(QRegularExpression(QStringLiteral("\\p{M}")));
    return bare;
}

QStringList accentedWords(const QString& text)
{
    QStringList words;
    const QRegularExpression letters(QStringLiteral("\\p{L}{2,}"));
    for (const QRegularExpressionMatch& word : letters.globalMatch(text)) {
        if (withoutAccents(word.captured()) != word.captured())
            words << word.captured();
    }
    return words;
}

} // namespace

class TestMessages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyAccentIsHeard_data();
    void everyAccentIsHeard();
    void shownTextsAreSaidInTheirSpokenForm_data();
    void shownTextsAreSaidInTheirSpokenForm();
};

void TestMessages::initTestCase()
{
    QVERIFY(espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0) > 0);
    QCOMPARE(espeak_SetVoiceByName("pt-br"), EE_OK);
}

void TestMessages::everyAccentIsHeard_data()
{
    QTest::addColumn<QString>("spoken");
    // Named by their id and first line: the help's first line is the usage's.
    for (const messages::Message& message : messages::table) {
        const QString firstLine = QString::fromUtf16(message.shown).section(u'\n', 0, 0);
        QTest::addRow("%d %s", int(message.id), qPrintable(firstLine))
            << QString::fromUtf16(message.spoken);
    }
}

// A word written without its accent is said with its stress elsewhere ("invalido" on "li"),
// or with another sound ("Servico" with a k): each accent of a spoken form must change what
// espeak-ng says, or it would have been as well left out, and a text that lost it would go
// unheard.
void TestMessages::everyAccentIsHeard()
{
    QFETCH(QString, spoken);
    for (const QString& word : accentedWords(spoken)) {
        const QString accented = phonemesOf(word);
        const QString bare = phonemesOf(withoutAccents(word));
        QVERIFY2(accented != bare,
                 qPrintable(QStringLiteral("%1 [%2] sounds as %3 [%4]")
                                .arg(word, accented, withoutAccents(word), bare)));
    }
}

void TestMessages::shownTextsAreSaidInTheirSpokenForm_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("the reader's first text, accented as said") << "Arquivo invalido"
                                                               << "Arquivo inválido";
    QTest::newRow("with the error box's full stop") << "Arquivo invalido."
                                                    << "Arquivo inválido.";
    QTest::newRow("the usage, as shown") << "Use lorvik nomeArq [velocidade]"
                                         << "Use lorvik nomeArq [velocidade]";
    QTest::newRow("a pattern's variable part kept") << "List index out of bounds (-1)"
                                                    << "List index out of bounds (-1)";
    QTest::newRow("the program's own text, as shown") << "O arquivo mudou desde a última leitura"
                                                      << "O arquivo mudou desde a última leitura";
    QTest::newRow("a text that only begins like one of the table") << "Arquivo invalido demais"
                                                                   << "Arquivo invalido demais";
    QTest::newRow("a text not in the table") << "Servidor de som indisponível (Connection refused)"
                                             << "Servidor de som indisponível (Connection refused)";
    QTest::newRow("empty") << ""
                           << "";
}

void TestMessages::shownTextsAreSaidInTheirSpokenForm()
{
    QFETCH(QString, shown);
    QFETCH(QString, spoken);
    QCOMPARE(messages::spokenFormOf(shown), spoken);
}

QTEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"
