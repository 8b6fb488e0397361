// The DirectSS component on the espeak-ng engine as the window's host sees it: properties by
// dispatch id, saved state, and what becomes of it without a voice or without a sound server.
// What every component promises the reader is tst_directsscontract's.

#include "espeakengine.h"
#include "speech/directss_component.h"
#include "windowstate.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace ACTIVEVOICEPROJECTLib;

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
public:
    // The members are set in the order of their declaration, so the old value is read before the
    // body overwrites it. Only the pointer to the name is kept, so the name must outlive the
    // object, as a literal does.
    ScopedEnvironment(const char* name, const QByteArray& value)
        : name_(name)
        , wasSet_(qEnvironmentVariableIsSet(name))
        , old_(qgetenv(name))
    {
        qputenv(name_, value);
    }
    ~ScopedEnvironment()
    {
        // qgetenv gives an empty value both for an unset variable and for an empty one; wasSet_
        // tells them apart, so that an unset variable is removed again.
        if (wasSet_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool wasSet_;
    QByteArray old_;
};

// Returns the text of the ComponentError that the call throws, or a null string when it throws
// nothing. Exceptions of other types are not caught here and fail the test.
QString errorText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const components::ComponentError& error) {
        return QString::fromStdString(error.what());
    }
    return {};
}

} // namespace

class TestDirectSSComponent : public QObject {
    Q_OBJECT

private slots:
    void startsAtTheNormalRate()
    {
        speech::DirectSSComponent component(espeakEngine());
        QCOMPARE(component.getProperty(DISPID_Speed), QVariant(175));
        QCOMPARE(component.getProperty(DISPID_MaxSpeed), QVariant(1350));
    }

    // The values stand on and just beside both limits, 80 and 1350, and far outside them.
    void clampsSpeedIntoTheEnginesRange_data()
    {
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<int>("read");

        QTest::newRow("in range") << QVariant(300) << 300;
        QTest::newRow("slowest") << QVariant(80) << 80;
        QTest::newRow("below") << QVariant(79) << 80;
        QTest::newRow("negative") << QVariant(std::numeric_limits<qint32>::min()) << 80;
        QTest::newRow("fastest") << QVariant(1350) << 1350;
        QTest::newRow("above") << QVariant(1351) << 1350;
        // This is 2 to the power of 40, whose low 32 bits are all zero. Cutting it to 32 bits
        // before the limit is applied would give 0 and so 80, instead of 1350.
        QTest::newRow("beyond 32 bits") << QVariant(qint64(1) << 40) << 1350;
        QTest::newRow("as text") << QVariant(QStringLiteral("200")) << 200;
    }

    void clampsSpeedIntoTheEnginesRange()
    {
        QFETCH(QVariant, written);
        QFETCH(int, read);
        speech::DirectSSComponent component(espeakEngine());
        component.putProperty(DISPID_Speed, written);
        QCOMPARE(component.getProperty(DISPID_Speed), QVariant(read));
    }

    void refusesWhatIsNoSpeedOrNoProperty()
    {
        speech::DirectSSComponent component(espeakEngine());
        QVERIFY(errorText([&] {
                    component.putProperty(DISPID_Speed, QStringLiteral("depressa"));
                }).contains("Velocidade inválida"));
        QVERIFY(
            errorText([&] { component.putProperty(DISPID_MaxSpeed, 500); }).contains("MaxSpeed"));
        QVERIFY(errorText([&] { component.getProperty(12); }).contains("Propriedade desconhecida"));
        QVERIFY(
            errorText([&] { component.putProperty(0, 1); }).contains("Propriedade desconhecida"));
        QCOMPARE(component.getProperty(DISPID_Speed), QVariant(175));
    }

    void speedLevelSetsTheRate_data()
    {
        QTest::addColumn<qint32>("level");
        QTest::addColumn<int>("wordsPerMinute");

        QTest::newRow("default level") << 7 << 175;
        QTest::newRow("slowest") << 0 << 80;
        QTest::newRow("fastest") << 99 << 1350;
        // Levels beyond those for the slowest and fastest rate give the same limits, out to the
        // ends of the 32-bit range, so working out the rate must not overflow.
        QTest::newRow("lowest level") << std::numeric_limits<qint32>::min() << 80;
        QTest::newRow("highest level") << std::numeric_limits<qint32>::max() << 1350;
    }

    void speedLevelSetsTheRate()
    {
        QFETCH(qint32, level);
        QFETCH(int, wordsPerMinute);
        speech::DirectSSComponent component(espeakEngine());
        // Moves the rate off its starting value first. Otherwise the row for level 7, which
        // expects 175, would pass even if SetSpeedLevel did nothing.
        component.putProperty(DISPID_Speed, 300);
        component.SetSpeedLevel(level);
        QCOMPARE(component.getProperty(DISPID_Speed), QVariant(wordsPerMinute));
        // Stopping keeps the rate.
        component.StopSpeech();
        QCOMPARE(component.getProperty(DISPID_Speed), QVariant(wordsPerMinute));
    }

    void loadsOnlyItsOwnState()
    {
        speech::DirectSSComponent component(espeakEngine());
        const QByteArray state = windowSavedState();
        // Called outside errorText on purpose: the whole state must load, and an exception here
        // fails the test.
        component.loadState(state);
        // The same state without its last 4 bytes must be refused, not loaded in part.
        QVERIFY(errorText([&] { component.loadState(state.chopped(4)); }).contains("60 bytes"));
    }

    // The listener still hears, in the voice of their language, why nothing is read.
    void unknownVoiceRefusesEveryTextButSaysMessages()
    {
        // Declared before the component, so the variable is set when the component is made and is
        // put back only after the component is gone.
        const ScopedEnvironment voice("LORVIK_VOICE", "xx");
        speech::DirectSSComponent component(espeakEngine());
        QSignalSpy done(&component, &components::Component::eventRaised);
        // Two attempts, since the second must be refused with the same text as the first and not
        // be accepted or fail in another way.
        for (int attempt = 0; attempt < 2; ++attempt)
            QCOMPARE(errorText([&] { component.Speak(QStringLiteral("Ola")); }),
                     "Voz desconhecida do espeak-ng: \"xx\"");
        // A refused text is not counted as pending, so nobody waits for a report that will not
        // come.
        QVERIFY(!component.HasTextsPending());
        // The null string means that nothing was thrown: a message is accepted although texts are
        // refused.
        QCOMPARE(errorText([&] { component.SpeakMessage(QStringLiteral("Voz desconhecida")); }),
                 QString());
        component.StopMessage();
        component.SetSpeedLevel(9);
        component.StopSpeech();
        // wait() gives false when no event comes within 200 ms. The refusals were told by
        // exception, so no event may follow for them.
        QVERIFY(!done.wait(200));
    }

    // PULSE_SERVER points at a socket with no server behind it.
    void withoutSoundServerTellsOnceForEachTextAndGoesOn()
    {
        QTemporaryDir directory;
        const ScopedEnvironment server("PULSE_SERVER",
                                       "unix:" + directory.filePath("native").toUtf8());
        QElapsedTimer lifetime;
        lifetime.start();
        {
            speech::DirectSSComponent component(espeakEngine());
            QSignalSpy raised(&component, &components::Component::eventRaised);

            component.Speak(QStringLiteral("Primeira linha."));
            QVERIFY(component.HasTextsPending());
            QTRY_COMPARE(raised.count(), 1);
            QCOMPARE(raised.first().at(0).toInt(), DISPID_Error);
            const QList<QVariant> arguments = raised.first().at(1).toList();
            const QString description = arguments.value(0).toString();
            QVERIFY2(description.startsWith("Servidor de som indisponível (") &&
                         description.endsWith(')'),
                     qPrintable(description));
            QCOMPARE(arguments.value(1).toInt(), 1); // one text lost
            QVERIFY(!component.HasTextsPending());

            // The next text tries again, and is told about again.
            component.Speak(QStringLiteral("Segunda linha."));
            QTRY_COMPARE(raised.count(), 2);
            QCOMPARE(raised.last().at(0).toInt(), DISPID_Error);

            // A message that cannot be said raises nothing: its box tells already.
            component.SpeakMessage(QStringLiteral("Servidor de som indisponível"));
            QVERIFY(!raised.wait(1500)); // across a retry
            component.StopMessage();
        }
        // Sanity bound: a hang would otherwise pass unnoticed until the test's own timeout.
        QVERIFY2(lifetime.elapsed() < 10000, qPrintable(QString::number(lifetime.elapsed())));
    }
};

// Makes an application without a GUI: the component needs the event loop for its events, but no
// window.
QTEST_GUILESS_MAIN(TestDirectSSComponent)
#include "tst_directsscomponent.moc"
