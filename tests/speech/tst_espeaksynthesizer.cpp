// espeak-ng as the component uses it: which voice, plain text only, and abandoning a text.

#include "components/component.h"
#include "engines/espeak/espeaksynthesizer.h"
#include "engines/espeak/voicechoice.h"

#include <QTest>

namespace {

qint64 millisecondsOf(engines::espeak::EspeakSynthesizer& synthesizer, const QString& text)
{
    qint64 samples = 0;
    synthesizer.synthesize(text, 175, [&](std::span<const qint16> block) {
        samples += qint64(block.size());
        return true;
    });
    return samples * 1000 / synthesizer.sampleRate();
}

} // namespace

class TestEspeakSynthesizer : public QObject {
    Q_OBJECT

private slots:
    void voiceCandidates_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::addColumn<QStringList>("candidates");

        QTest::newRow("configured first")
            << "en-us" << QStringList{"pt-BR"} << QStringList{"en-us", "pt-br", "pt"};
        QTest::newRow("configured, trimmed")
            << " de " << QStringList{} << QStringList{"de", "pt-br"};
        QTest::newRow("Brazilian user") << "" << QStringList{"pt-BR"} << QStringList{"pt-br", "pt"};
        QTest::newRow("blank configured is none")
            << "  " << QStringList{"pt-PT"} << QStringList{"pt-pt", "pt", "pt-br"};
        QTest::newRow("languages in order")
            << "" << QStringList{"en-US", "fr"} << QStringList{"en-us", "en", "fr", "pt-br"};
        QTest::newRow("no language") << "" << QStringList{} << QStringList{"pt-br"};
    }

    void voiceCandidates()
    {
        QFETCH(QString, configured);
        QFETCH(QStringList, uiLanguages);
        QFETCH(QStringList, candidates);
        QCOMPARE(engines::espeak::voiceCandidates(configured, uiLanguages), candidates);
    }

    void takesTheFirstVoiceItKnows()
    {
        const engines::espeak::EspeakSynthesizer synthesizer({"no-such-voice", "pt-br", "en"});
        QCOMPARE(synthesizer.voice(), "pt-br");
        QVERIFY_THROWS_EXCEPTION(components::ComponentError,
                                 engines::espeak::EspeakSynthesizer({"no-such-voice"}));
    }

    // Nothing in a line of a file may act as a command to the engine: espeak-ng would take
    // SSML as markup with espeakSSML, and Ctrl-A as the start of an embedded command.
    void textIsOnlyEverRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("readAs");

        QTest::newRow("an SSML pause") << "<speak>um <break time=\"5s\"/> dois</speak>"
                                       << "<speak>um <break time=\"5s\"/> dois</speak>";
        QTest::newRow("an embedded rate") << QStringLiteral("um \u0001"
                                                            "20S dois tres quatro")
                                          << "um  20S dois tres quatro";
        QTest::newRow("tab, NUL and DEL")
            << QStringLiteral("um\tdois\u0000tres\u007fquatro") << "um dois tres quatro";
    }

    void textIsOnlyEverRead()
    {
        QFETCH(QString, text);
        QFETCH(QString, readAs);
        QCOMPARE(engines::espeak::withoutControlCharacters(text), readAs);
        engines::espeak::EspeakSynthesizer synthesizer({"pt-br"});
        // espeak-ng carries a little state from one text to the next: a few ms either way.
        const qint64 milliseconds = millisecondsOf(synthesizer, text);
        const qint64 read = millisecondsOf(synthesizer, readAs);
        QVERIFY2(
            qAbs(milliseconds - read) < 100 && milliseconds < 5000,
            qPrintable(
                QStringLiteral("%1 ms, read as plain text %2 ms").arg(milliseconds).arg(read)));
    }

    // espeak-ng 1.51 reads memory it has freed when it spells a word whose letters it says in
    // two other languages (þ and ŋ in English, ß in German, as `espeak-ng -v pt-br -x` shows).
    // Measured with libespeak-ng 1.51+dfsg-10+deb12u2 and a small program that synthesised
    // such words: under valgrind 3.19 "þß" and "ßþ" each give "Invalid read ... inside a block
    // ... free'd" within libespeak-ng, each letter alone or a plain sentence none. Such a line
    // is still read to its end, and the next one as before, within the little state espeak-ng
    // carries from one text to the next. What it reads there differs with the allocator: built
    // with AddressSanitizer, the same program found the next line 3.4% longer after the word
    // than before it, and 0.6% shorter without.
    void readsAWordSpelledInTwoOtherLanguages()
    {
        engines::espeak::EspeakSynthesizer synthesizer({"pt-br"});
        const QString next = QStringLiteral("Outra frase, como antes.");
        const qint64 before = millisecondsOf(synthesizer, next);
        QVERIFY(millisecondsOf(synthesizer, QStringLiteral("\u00fe\u00df \u014b\u00df")) > 200);
        const qint64 after = millisecondsOf(synthesizer, next);
        QVERIFY2(qAbs(after - before) < 100,
                 qPrintable(QStringLiteral("%1 ms before, %2 ms after").arg(before).arg(after)));
    }

    void abandonsATextWithinOneBlock()
    {
        engines::espeak::EspeakSynthesizer synthesizer({"pt-br"});
        int blocks = 0;
        const bool finished = synthesizer.synthesize(
            QStringLiteral("Uma frase longa que nunca chega ao fim, porque ninguem a quer ouvir."),
            175, [&](std::span<const qint16>) {
                ++blocks;
                return false;
            });
        QVERIFY(!finished);
        QCOMPARE(blocks, 1);
        // The engine is ready for the next text at once.
        QVERIFY(millisecondsOf(synthesizer, QStringLiteral("Outra.")) > 0);
    }
};

QTEST_GUILESS_MAIN(TestEspeakSynthesizer)
#include "tst_espeaksynthesizer.moc"
