// The DirectSS component speaking through a speech service of the test's own, listened to on
// the tests' null sink: what is particular to the speech-dispatcher engine. A screen reader
// speaking at priority "message" cuts a line, which is then heard whole; the screen reader is
// never cut; text is never markup; the rate reaches the service; the service missing, lost
// and back.

#include "engines/speechd/serviceconnection.h"
#include "engines/speechd/speechdengine.h"
#include "sinkmonitor.h"
#include "speech/directss_component.h"
#include "speechservice.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <libspeechd.h>

#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using namespace ACTIVEVOICEPROJECTLib;
using namespace std::chrono_literals;
using Clock = testsupport::SinkMonitor::Clock;

namespace {

const QString line =
    QStringLiteral("O rato roeu a roupa do rei de Roma, e a rainha ficou furiosa.");
const QString nextLine = QStringLiteral("Bom dia, leitor.");
const QString screenReaderMessage = QStringLiteral("Botao Abrir, pressionado.");

qint64 milliseconds(Clock::duration duration)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

std::unique_ptr<testsupport::SinkMonitor> sinkMonitor;
std::unique_ptr<SpeechService> service;

// Another client of the service speaking at priority "message", as Orca does. libspeechd's
// callbacks carry no pointer of ours, so what the service told it is kept here.
class ScreenReader {
public:
    struct Heard {
        size_t message;
        SPDNotificationType type;
        Clock::time_point when;
    };

    ScreenReader()
    {
        char* error = nullptr;
        const QByteArray address = service->address().section(u':', 1).toLocal8Bit();
        SPDConnectionAddress where{};
        where.method = SPD_METHOD_UNIX_SOCKET;
        where.unix_socket_name = const_cast<char*>(address.constData());
        connection_ = spd_open2("orca", "main", nullptr, SPD_MODE_THREADED, &where, 0, &error);
        if (!connection_)
            qFatal("the screen reader cannot connect: %s", error);
        connection_->callback_end = &ScreenReader::record;
        connection_->callback_cancel = &ScreenReader::record;
        spd_set_notification_on(connection_, SPDNotification(SPD_END | SPD_CANCEL));
        const std::lock_guard lock(heardLock);
        heard.clear();
    }
    ~ScreenReader() { spd_close(connection_); }

    void say(const QString& text)
    {
        if (spd_say(connection_, SPD_MESSAGE, text.toUtf8().constData()) < 0)
            qFatal("the screen reader cannot speak");
    }
    // What the service told about the messages, once it told anything.
    std::optional<Heard> outcome() const
    {
        const std::lock_guard lock(heardLock);
        if (heard.empty())
            return std::nullopt;
        return heard.front();
    }

private:
    static void record(size_t message, size_t, SPDNotificationType type)
    {
        const std::lock_guard lock(heardLock);
        heard.push_back({message, type, Clock::now()});
    }

    static inline std::mutex heardLock;
    static inline std::vector<Heard> heard;
    SPDConnection* connection_ = nullptr;
};

// Stands between the program and the test's service, and goes away as the service would
// just after it has told that a text ended: the END, then the end of the connection, in one
// go.
class HangingUpAfterALine : public QObject {
public:
    explicit HangingUpAfterALine(const QString& serviceAddress)
        : servicePath_(serviceAddress.section(u':', 1))
    {
        connect(&server_, &QLocalServer::newConnection, this, &HangingUpAfterALine::relay);
    }

    bool listen() { return server_.listen(folder_.filePath("proxy.sock")); }
    QString address() const { return "unix_socket:" + server_.fullServerName(); }

private:
    void relay()
    {
        QLocalSocket* program = server_.nextPendingConnection();
        auto* service = new QLocalSocket(program);
        service->connectToServer(servicePath_);
        connect(program, &QLocalSocket::readyRead, service,
                [=] { service->write(program->readAll()); });
        connect(service, &QLocalSocket::readyRead, program, [=] {
            const QByteArray news = service->readAll();
            program->write(news);
            if (news.contains("702 END\r\n"))
                program->disconnectFromServer(); // once what was written has gone
        });
        connect(program, &QLocalSocket::disconnected, program, &QObject::deleteLater);
    }

    QTemporaryDir folder_;
    QString servicePath_;
    QLocalServer server_{this};
};

// How the engine connects: as it is made, or with a connection started before it, as the
// program starts one before its window.
enum class Connecting { withTheEngine, early };

std::unique_ptr<engines::speechd::SpeechdEngine> engineOn(const QString& address,
                                                          Connecting connecting)
{
    const engines::speechd::ServiceSettings settings{address, false, {}};
    if (connecting == Connecting::early)
        return std::make_unique<engines::speechd::SpeechdEngine>(
            std::make_shared<engines::speechd::ConnectionStart>(settings));
    return std::make_unique<engines::speechd::SpeechdEngine>(settings);
}

} // namespace

Q_DECLARE_METATYPE(Connecting)

namespace {

// A component on the test's service, with the TextDataDone and Error events it raised.
class Listening {
public:
    explicit Listening(const QString& address = service->address(),
                       Connecting connecting = Connecting::withTheEngine)
        : component_(engineOn(address, connecting))
    {
        QObject::connect(&component_, &components::Component::eventRaised,
                         [this](components::DispId id, const QList<QVariant>& arguments) {
                             if (id == DISPID_TextDataDone)
                                 done.push_back(Clock::now());
                             else if (id == DISPID_Error)
                                 errors.push_back(arguments);
                         });
    }

    const testsupport::SinkMonitor& monitor = *sinkMonitor;
    std::vector<Clock::time_point> done;
    std::vector<QList<QVariant>> errors;

    speech::DirectSSComponent& component() { return component_; }

    // Says the text alone and returns how long it sounded.
    Clock::duration sayAlone(const QString& text)
    {
        const size_t before = done.size();
        const auto spoken = Clock::now();
        component_.Speak(text);
        if (!QTest::qWaitFor([&] { return done.size() > before; }, 20000) ||
            !monitor.waitRecordedUntil(done.back() + 100ms))
            qFatal("the text was not heard");
        return *monitor.soundEndBefore(done.back()) - *monitor.soundStartFrom(spoken);
    }

private:
    speech::DirectSSComponent component_;
};

} // namespace

class TestSpeechdEngine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString failure = testsupport::startListening(sinkMonitor);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        service = std::make_unique<SpeechService>();
        QVERIFY2(service->start(), "the speech service did not start");
    }

    void cleanupTestCase()
    {
        service.reset();
        sinkMonitor.reset();
    }

    void screenReaderCutsALineWhichIsThenHeardWholeBeforeTheNext()
    {
        Listening listening;
        const Clock::duration alone = listening.sayAlone(line);

        const auto spoken = Clock::now();
        listening.component().Speak(line);
        listening.component().Speak(nextLine);
        QVERIFY(listening.monitor.waitSoundFor(spoken, 700ms));
        ScreenReader screenReader;
        screenReader.say(screenReaderMessage);

        QTRY_COMPARE_WITH_TIMEOUT(listening.done.size(), size_t(3), 30000);
        const auto outcome = screenReader.outcome();
        QVERIFY(outcome.has_value());
        QCOMPARE(outcome->type, SPD_EVENT_END); // the screen reader was not cut
        // The line began again after the message and was heard to its end: as long again as
        // alone (the service's timing wavers by a few milliseconds, the closing pause more).
        const Clock::duration afterMessage = listening.done[1] - outcome->when;
        QVERIFY2(afterMessage > alone * 9 / 10,
                 qPrintable(QStringLiteral("the line ended %1 ms after the message; alone it "
                                           "takes %2 ms")
                                .arg(milliseconds(afterMessage))
                                .arg(milliseconds(alone))));
        QVERIFY(listening.monitor.waitRecordedUntil(listening.done[2] + 100ms));
        // Then the next line, heard after the cut one.
        QVERIFY(listening.monitor.soundBetween(listening.done[1], listening.done[2]));
        QVERIFY(listening.errors.empty());
        qInfo("line alone %lld ms; message end to the cut line's end %lld ms", milliseconds(alone),
              milliseconds(afterMessage));
    }

    // Whatever Lorvik does while a screen reader speaks, it cuts only its own speech.
    void neverCutsTheScreenReader()
    {
        Listening listening;
        ScreenReader screenReader;
        screenReader.say(screenReaderMessage.repeated(3));
        QVERIFY(listening.monitor.waitSoundFor(Clock::now() - 100ms, 300ms));
        listening.component().Speak(line);
        listening.component().StopSpeech();
        listening.component().SpeakMessage(nextLine);
        listening.component().StopMessage();
        listening.component().Speak(line);

        QTRY_COMPARE_WITH_TIMEOUT(listening.done.size(), size_t(1), 30000);
        const auto outcome = screenReader.outcome();
        QVERIFY(outcome.has_value());
        QCOMPARE(outcome->type, SPD_EVENT_END);
        QVERIFY(listening.done.front() > outcome->when); // Lorvik's line waited for it
    }

    // A message cuts the line, which is said again from its start once the message is
    // silenced.
    void lineCutByAMessageIsSaidAgainWhole()
    {
        Listening listening;
        const Clock::duration alone = listening.sayAlone(line);

        const auto spoken = Clock::now();
        listening.component().Speak(line);
        QVERIFY(listening.monitor.waitSoundFor(spoken, 700ms));
        listening.component().SpeakMessage(nextLine.repeated(4));
        QVERIFY(listening.monitor.waitSoundFor(Clock::now(), 500ms));
        const auto silenced = Clock::now();
        listening.component().StopMessage();

        QTRY_COMPARE_WITH_TIMEOUT(listening.done.size(), size_t(2), 30000);
        QVERIFY2(listening.done[1] - silenced > alone * 9 / 10,
                 qPrintable(QStringLiteral("the line ended %1 ms after the message; alone %2 ms")
                                .arg(milliseconds(listening.done[1] - silenced))
                                .arg(milliseconds(alone))));
        QVERIFY(!QTest::qWaitFor([&] { return listening.done.size() > 2; }, 1000));
    }

    // Read as markup (SSML), the tag would make a pause of three seconds.
    void textIsNeverMarkup()
    {
        Listening listening;
        const auto spoken = Clock::now();
        listening.component().Speak(QStringLiteral("um <break time=\"3s\"/> dois"));
        QTRY_COMPARE_WITH_TIMEOUT(listening.done.size(), size_t(1), 30000);
        QVERIFY(listening.monitor.waitRecordedUntil(listening.done.front()));
        const auto first = listening.monitor.soundStartFrom(spoken);
        const auto last = listening.monitor.soundEndBefore(listening.done.front());
        QVERIFY(first && last);
        for (auto from = *first; from + 1500ms < *last; from += 100ms)
            QVERIFY2(listening.monitor.soundBetween(from, from + 1500ms),
                     qPrintable(QStringLiteral("silent for 1.5 s from %1 ms")
                                    .arg(milliseconds(from - *first))));
    }

    void speedLevelsReachTheService()
    {
        Listening listening;
        listening.component().SetSpeedLevel(0);
        const Clock::duration slowest = listening.sayAlone(line);
        listening.component().SetSpeedLevel(99);
        const Clock::duration fastest = listening.sayAlone(line);
        // 80 and 449 words per minute in the espeak-ng module: words are more than five times
        // as fast, pauses less, and a busy machine stretches what the service plays.
        QVERIFY2(slowest > fastest * 2, qPrintable(QStringLiteral("level 0 %1 ms, level 99 %2 ms")
                                                       .arg(milliseconds(slowest))
                                                       .arg(milliseconds(fastest))));
    }

    // The service going away just after a line ended: its END and the end of the connection
    // come together, and the END must be told first, so that the line counts as heard and
    // only a line cut short is read again. libspeechd tells the END on a thread of its own; a
    // busy machine is stood for by a handler that takes its time.
    void serviceEndIsToldAfterItsLastNews()
    {
        QThread relayThread;
        HangingUpAfterALine proxy(service->address());
        proxy.moveToThread(&relayThread);
        relayThread.start();
        const auto stopRelay = qScopeGuard([&] {
            QMetaObject::invokeMethod(
                &proxy,
                [&, testThread = QThread::currentThread()] { proxy.moveToThread(testThread); },
                Qt::BlockingQueuedConnection);
            relayThread.quit();
            relayThread.wait();
        });
        bool listening = false;
        QMetaObject::invokeMethod(
            &proxy, [&] { listening = proxy.listen(); }, Qt::BlockingQueuedConnection);
        QVERIFY(listening);

        std::mutex toldLock;
        QStringList told;
        const auto tell = [&](const QString& news) {
            const std::lock_guard lock(toldLock);
            told << news;
        };
        using engines::speechd::Notification;
        engines::speechd::ServiceConnection connection(
            engines::speechd::ServiceSettings{proxy.address(), false, {}},
            [&](engines::speechd::MessageId, Notification notification) {
                if (notification == Notification::ended) {
                    std::this_thread::sleep_for(200ms);
                    tell("ended");
                }
            },
            [&] { tell("hung up"); });
        connection.say(nextLine);
        QVERIFY(QTest::qWaitFor(
            [&] {
                const std::lock_guard lock(toldLock);
                return told.contains("hung up");
            },
            20000));
        const std::lock_guard lock(toldLock);
        QCOMPARE(told, QStringList({"ended", "hung up"}));
    }

    // The connection started early speaks; one whose service went away before the engine took
    // it costs the listener nothing: the first line connects again and is heard.
    void earlyConnectionSpeaksOrIsMadeAgain_data()
    {
        QTest::addColumn<bool>("serviceRestarted");
        QTest::newRow("the service there") << false;
        QTest::newRow("the service restarted before the engine took it") << true;
    }

    void earlyConnectionSpeaksOrIsMadeAgain()
    {
        QFETCH(bool, serviceRestarted);
        auto start = std::make_shared<engines::speechd::ConnectionStart>(
            engines::speechd::ServiceSettings{service->address(), false, {}});
        if (serviceRestarted) {
            QTest::qWait(500); // connected by then
            service->kill();
            QVERIFY(service->start());
        }
        speech::DirectSSComponent component(
            std::make_unique<engines::speechd::SpeechdEngine>(std::move(start)));
        QSignalSpy raised(&component, &components::Component::eventRaised);
        const auto spoken = Clock::now();
        component.Speak(nextLine);
        QTRY_COMPARE_WITH_TIMEOUT(raised.count(), 1, 20000);
        QCOMPARE(raised.first().at(0).toInt(), DISPID_TextDataDone);
        QVERIFY2(sinkMonitor->firstSoundAfter(spoken).has_value(), "nothing was heard");
    }

    // With the service missing the line is lost, and told; once it is there the next line is
    // heard. Lost in the middle of a line, the same.
    void serviceMissingOrLost_data()
    {
        QTest::addColumn<bool>("lostMidLine");
        QTest::addColumn<Connecting>("connecting");
        QTest::addColumn<QString>("description");
        for (const auto& [connecting, name] :
             {std::pair{Connecting::withTheEngine, ""}, std::pair{Connecting::early, ", early"}}) {
            QTest::addRow("missing%s", name)
                << false << connecting << "Serviço de fala indisponível";
            QTest::addRow("lost mid-line%s", name)
                << true << connecting << "Serviço de fala desconectado";
        }
    }

    void serviceMissingOrLost()
    {
        QFETCH(bool, lostMidLine);
        QFETCH(Connecting, connecting);
        QFETCH(QString, description);
        if (!lostMidLine)
            service->stop();
        Listening listening(service->address(), connecting);
        const auto spoken = Clock::now();
        listening.component().Speak(line);
        if (lostMidLine) {
            QVERIFY(listening.monitor.waitSoundFor(spoken, 500ms));
            service->kill();
        }

        QTRY_COMPARE_WITH_TIMEOUT(listening.errors.size(), size_t(1), 10000);
        QVERIFY2(listening.errors[0].value(0).toString().startsWith(description),
                 qPrintable(listening.errors[0].value(0).toString()));
        QCOMPARE(listening.errors[0].value(1).toInt(), 1);
        QVERIFY(!listening.component().HasTextsPending());

        QVERIFY(service->start());
        listening.sayAlone(nextLine);
        QCOMPARE(listening.done.size(), size_t(1));
        QCOMPARE(listening.errors.size(), size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestSpeechdEngine)
#include "tst_speechdengine.moc"
