#include "signalwatch/signalwatch.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <stdexcept>

using signalwatch::SignalWatch;

namespace {

volatile sig_atomic_t formerHandlerCalls = 0;

void formerHandler(int)
{
    formerHandlerCalls = formerHandlerCalls + 1;
}

struct sigaction handlingOf(int signalNumber)
{
    struct sigaction action {};
    sigaction(signalNumber, nullptr, &action);
    return action;
}

void handle(int signalNumber, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

} // namespace

class SignalWatchTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void signalsArriveOnTheEventLoop();
    void actsAsTheFormerHandlingThenWatchesAgain();
    void ignoredSignalStaysIgnored();
    void formerHandlingComesBack_data();
    void formerHandlingComesBack();
};

void SignalWatchTest::init()
{
    formerHandlerCalls = 0;
    handle(SIGUSR1, formerHandler);
    handle(SIGUSR2, formerHandler);
}

void SignalWatchTest::cleanup()
{
    handle(SIGUSR1, SIG_DFL);
    handle(SIGUSR2, SIG_DFL);
}

// Several at once, one more than once: each comes as a Qt signal, in order, once the event
// loop runs, and none reaches the handling the watch replaced.
void SignalWatchTest::signalsArriveOnTheEventLoop()
{
    SignalWatch watch({SIGUSR1, SIGUSR2});
    QSignalSpy received(&watch, &SignalWatch::received);
    ::raise(SIGUSR1);
    ::raise(SIGUSR2);
    ::raise(SIGUSR1);
    QCOMPARE(received.count(), 0); // the handler only writes to the pipe

    QTRY_COMPARE(received.count(), 3);
    QCOMPARE(received.at(0).at(0).toInt(), SIGUSR1);
    QCOMPARE(received.at(1).at(0).toInt(), SIGUSR2);
    QCOMPARE(received.at(2).at(0).toInt(), SIGUSR1);
    QCOMPARE(formerHandlerCalls, 0);
}

void SignalWatchTest::actsAsTheFormerHandlingThenWatchesAgain()
{
    SignalWatch watch({SIGUSR1});
    QSignalSpy received(&watch, &SignalWatch::received);

    watch.actAsUnwatched(SIGUSR1);
    QCOMPARE(formerHandlerCalls, 1);

    ::raise(SIGUSR1);
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(formerHandlerCalls, 1);
}

// As a shell ignores SIGINT for a job it runs in the background.
void SignalWatchTest::ignoredSignalStaysIgnored()
{
    handle(SIGUSR2, SIG_IGN);
    SignalWatch watch({SIGUSR1, SIGUSR2});
    QSignalSpy received(&watch, &SignalWatch::received);
    QVERIFY(handlingOf(SIGUSR2).sa_handler == SIG_IGN);

    ::raise(SIGUSR2);
    watch.actAsUnwatched(SIGUSR2); // not watched: nothing to act as
    ::raise(SIGUSR1);
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toInt(), SIGUSR1);
    QVERIFY(handlingOf(SIGUSR2).sa_handler == SIG_IGN);
}

void SignalWatchTest::formerHandlingComesBack_data()
{
    QTest::addColumn<bool>("setUpFails");
    QTest::newRow("when the watch goes") << false;
    // SIGKILL cannot be caught: the watch fails after it has taken SIGUSR1, which must not be
    // left writing to a pipe that is gone.
    QTest::newRow("when its set-up fails") << true;
}

void SignalWatchTest::formerHandlingComesBack()
{
    QFETCH(bool, setUpFails);
    if (setUpFails) {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, SignalWatch({SIGUSR1, SIGKILL}));
    } else {
        SignalWatch watch({SIGUSR1});
        QVERIFY(handlingOf(SIGUSR1).sa_handler != formerHandler);
    }
    QVERIFY(handlingOf(SIGUSR1).sa_handler == formerHandler);
    ::raise(SIGUSR1);
    QCOMPARE(formerHandlerCalls, 1);

    // And another watch can be made after it.
    SignalWatch again({SIGUSR1});
    QSignalSpy received(&again, &SignalWatch::received);
    ::raise(SIGUSR1);
    QTRY_COMPARE(received.count(), 1);
}

QTEST_GUILESS_MAIN(SignalWatchTest)
#include "tst_signalwatch.moc"
