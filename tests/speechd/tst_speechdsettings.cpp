// How speed levels pick the speech service's rate, and how LORVIK_VOICE is read for it.

#include "engines/speechd/ratemapping.h"
#include "engines/speechd/servicesettings.h"

#include <QTest>

#include <limits>

using engines::speechd::serviceRateForLevel;

// Qt Test runs mapsLevels and tellsLanguagesFromVoiceNames once for each row added by the slot of
// the same name ending in _data, so a new case is one more row. The level rows pin single rates,
// and everyLevelIsFasterThanTheOneBelow covers the levels between them.
class TestSpeechdSettings : public QObject {
    Q_OBJECT

private slots:
    void mapsLevels_data()
    {
        QTest::addColumn<qint32>("level");
        QTest::addColumn<int>("rate");

        // The ends of the qint32 range must give the end rates, so arithmetic on the level must
        // not overflow before it is limited.
        QTest::newRow("lowest level") << std::numeric_limits<qint32>::min() << -100;
        QTest::newRow("-1") << -1 << -100;
        QTest::newRow("0, the slowest") << 0 << -100;
        QTest::newRow("1, 89 wpm in the espeak-ng module") << 1 << -90;
        // A straight line from -100 at level 0 to 0 at level 7 would give about -86 at level 1 and
        // -14 at level 6, so these rows hold the lower part to a different curve.
        QTest::newRow("6") << 6 << -19;
        QTest::newRow("7, the service's normal rate") << 7 << 0;
        QTest::newRow("8") << 8 << 1;
        // From 7 to 99 the rows fit a straight line: (53 - 7) * 100 / 92 = 50, and level 8 gives
        // 1.09, expected as 1.
        QTest::newRow("53, halfway") << 53 << 50;
        QTest::newRow("99, the fastest") << 99 << 100;
        QTest::newRow("100") << 100 << 100;
        QTest::newRow("highest level") << std::numeric_limits<qint32>::max() << 100;
    }

    void mapsLevels()
    {
        QFETCH(qint32, level);
        QFETCH(int, rate);
        QCOMPARE(serviceRateForLevel(level), rate);
    }

    void everyLevelIsFasterThanTheOneBelow()
    {
        // Level 100 is left out because it has the same rate as 99, and the comparison is strict.
        for (qint32 level = 1; level <= 99; ++level)
            QVERIFY2(serviceRateForLevel(level) > serviceRateForLevel(level - 1),
                     qPrintable(QStringLiteral("level %1: %2 after %3")
                                    .arg(level)
                                    .arg(serviceRateForLevel(level))
                                    .arg(serviceRateForLevel(level - 1))));
    }

    void tellsLanguagesFromVoiceNames_data()
    {
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("language"); // empty: a voice name

        QTest::newRow("language") << "pt"
                                  << "pt";
        QTest::newRow("language and region") << "pt-BR"
                                             << "pt-BR";
        QTest::newRow("in lower case") << "pt-br"
                                       << "pt-BR";
        QTest::newRow("as the locale writes it") << "pt_BR"
                                                 << "pt-BR";
        QTest::newRow("with a script") << "zh-hant-tw"
                                       << "zh-Hant-TW";
        QTest::newRow("three-letter language") << "yue"
                                               << "yue";
        QTest::newRow("voice name") << "Portuguese (Brazil)" << QString();
        QTest::newRow("voice name and variant") << "Portuguese (Brazil)+Adam" << QString();
        // The part before the plus sign is a language tag by itself, but the whole string must
        // count as a voice name.
        QTest::newRow("espeak-ng voice with a variant") << "pt-br+f3" << QString();
    }

    void tellsLanguagesFromVoiceNames()
    {
        QFETCH(QString, voice);
        QFETCH(QString, language);
        QCOMPARE(engines::speechd::isLanguageTag(voice), !language.isEmpty());
        if (!language.isEmpty())
            QCOMPARE(engines::speechd::canonicalLanguageTag(voice), language);
    }
};

QTEST_GUILESS_MAIN(TestSpeechdSettings)
#include "tst_speechdsettings.moc"
