// How speed levels pick a rate, and that each level really is at least as fast to the ear as
// the one below it, measured with espeak-ng itself.

#include "engines/espeak/espeaksynthesizer.h"
#include "engines/espeak/ratemapping.h"

#include <QTest>

#include <limits>

class TestRateMapping : public QObject {
    Q_OBJECT

private slots:
    void mapsLevels_data()
    {
        QTest::addColumn<qint32>("level");
        QTest::addColumn<int>("wordsPerMinute");

        QTest::newRow("lowest level") << std::numeric_limits<qint32>::min() << 80;
        QTest::newRow("-1") << -1 << 80;
        // The README's table (Speed), which listeners choose their level by.
        QTest::newRow("0, espeak-ng's slowest") << 0 << 80;
        QTest::newRow("3") << 3 << 112;
        QTest::newRow("7, espeak-ng's normal") << 7 << 175;
        QTest::newRow("20") << 20 << 232;
        QTest::newRow("40") << 40 << 358;
        QTest::newRow("50, the last below the stretched rates") << 50 << 445;
        QTest::newRow("51, the first stretched rate") << 51 << 476;
        QTest::newRow("60") << 60 << 579;
        QTest::newRow("80") << 80 << 894;
        QTest::newRow("90") << 90 << 1110;
        QTest::newRow("99, the fastest") << 99 << 1350;
        QTest::newRow("100") << 100 << 1350;
        QTest::newRow("highest level") << std::numeric_limits<qint32>::max() << 1350;
    }

    void mapsLevels()
    {
        QFETCH(qint32, level);
        QFETCH(int, wordsPerMinute);
        QCOMPARE(engines::espeak::wordsPerMinuteForLevel(level), wordsPerMinute);
    }

    // From 450 wpm espeak-ng's sonic speed-up takes over and starts out slower than 449 (see
    // ratemapping.cpp for the measurement).
    void risesEveryLevelAndSkipsTheSlowBoostedRates()
    {
        for (qint32 level = 1; level <= 99; ++level) {
            const int below = engines::espeak::wordsPerMinuteForLevel(level - 1);
            const int rate = engines::espeak::wordsPerMinuteForLevel(level);
            QVERIFY2(
                rate > below,
                qPrintable(
                    QStringLiteral("level %1: %2 wpm after %3").arg(level).arg(rate).arg(below)));
            QVERIFY2(rate < 450 || rate >= 470,
                     qPrintable(QStringLiteral("level %1: %2 wpm").arg(level).arg(rate)));
        }
    }

    void durationsNeverRiseFromLevelToLevel()
    {
        engines::espeak::EspeakSynthesizer synthesizer({QStringLiteral("pt-br")});
        const QString sentence =
            QStringLiteral("O rato roeu a roupa do rei de Roma e a rainha ficou furiosa.");
        qint64 previousSamples = 0;
        for (qint32 level = 0; level <= 99; ++level) {
            qint64 samples = 0;
            const int rate = engines::espeak::wordsPerMinuteForLevel(level);
            QVERIFY(synthesizer.synthesize(sentence, rate, [&](std::span<const qint16> block) {
                samples += qint64(block.size());
                return true;
            }));
            // The message is built even when the check passes, so level 0, with no level
            // below it to compare with, is not checked at all.
            if (level > 0)
                QVERIFY2(
                    samples <= previousSamples,
                    qPrintable(QStringLiteral("level %1 (%2 wpm) takes %3 ms, level %4 took %5 ms")
                                   .arg(level)
                                   .arg(rate)
                                   .arg(samples * 1000 / synthesizer.sampleRate())
                                   .arg(level - 1)
                                   .arg(previousSamples * 1000 / synthesizer.sampleRate())));
            previousSamples = samples;
        }
    }
};

QTEST_GUILESS_MAIN(TestRateMapping)
#include "tst_ratemapping.moc"
