// The built program as a screen reader meets it: on a real X server, or a real Wayland
// compositor (ScreenReaderDesktop), with Qt's accessibility bridge, asked and listened to through
// libatspi as Orca does. The window and its list say what they are, the current line is there with
// its place, a user's move is announced once, the reading itself is never announced (its mark
// moves, the selection stays), and a box is an alert with its text.

#include "programrun.h"
#include "screenreaderdesktop.h"
#include "sinkmonitor.h"
#include "soundserver.h"

#include "speechlog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

const QString Application = QStringLiteral("lorvik");
const QString UsageText = QStringLiteral("Use lorvik nomeArq [velocidade]");

// The reader's list as the probe sees it (see probe.cpp's "list").
struct ListState {
    int marked = -1;
    int current = -1;
    QString selected;
    int top = -1;
    int bottom = -1;
};

std::optional<ListState> listState(ProgramRun& program)
{
    const size_t from = program.reportCount();
    program.send(QStringLiteral("list"));
    const auto reply = program.waitForReport(QStringLiteral("list"), from);
    const QStringList fields = reply ? reply->text.split(u' ') : QStringList();
    if (fields.size() != 6)
        return std::nullopt;
    return ListState{fields[1].toInt(), fields[2].toInt(), fields[3], fields[4].toInt(),
                     fields[5].toInt()};
}

QList<QJsonObject> ofType(const QList<QJsonObject>& events, const QString& type)
{
    QList<QJsonObject> found;
    for (const QJsonObject& event : events) {
        if (event["type"].toString() == type && event["detail1"].toInt() == 1)
            found << event;
    }
    return found;
}

} // namespace

class TestAtspi : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void namesAndRoles_data();
    void namesAndRoles();
    void userMoveIsAnnouncedOnce();
    void readingIsNeverAnnounced();
    void boxIsAnAlertWithItsText();

private:
    QString writeFile(const QString& name, const QByteArray& text);
    std::unique_ptr<ProgramRun> start(const QStringList& arguments,
                                      const QStringList& environment = {});

    SoundServer sound_;
    std::unique_ptr<testsupport::SinkMonitor> monitor_;
    ScreenReaderDesktop desktop_;
    QTemporaryDir directory_;
    QString tenLines_;
    QStringList tenLinesText_;
};

void TestAtspi::initTestCase()
{
    QVERIFY(sound_.start());
    qputenv("PULSE_SERVER", sound_.address().toUtf8());
    // Listening from before any speech keeps the null sink playing in real time.
    const QString failure = testsupport::startListening(monitor_);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(desktop_.start(),
             "Xvfb (and sway on Wayland), dbus-daemon and at-spi-bus-launcher must be installed");
    for (int line = 1; line <= 10; ++line)
        tenLinesText_ << QStringLiteral("Esta e a linha numero %1 do texto.").arg(line);
    tenLines_ = writeFile("dez.txt", tenLinesText_.join(u'\n').toUtf8() + '\n');
}

QString TestAtspi::writeFile(const QString& name, const QByteArray& text)
{
    QFile file(directory_.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

std::unique_ptr<ProgramRun> TestAtspi::start(const QStringList& arguments,
                                             const QStringList& environment)
{
    auto program = std::make_unique<ProgramRun>(
        arguments, ProgramRun::Setup{.environment = desktop_.programEnvironment() +
                                                    QStringList{"QT_LOGGING_RULES=" +
                                                                testsupport::speechLogRule()} +
                                                    environment});
    if (!program->waitForReport("window"))
        qWarning() << "no window:" << program->errorLines();
    return program;
}

void TestAtspi::namesAndRoles_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("ten lines") << 10 << "Esta e a linha numero 1 do texto.";
    // No answer may depend on the number of lines: a screen reader that counted them one by
    // one would not answer here in the test's time.
    QTest::newRow("ten million lines") << 10'000'000 << "a";
}

void TestAtspi::namesAndRoles()
{
    QFETCH(int, lines);
    QFETCH(QString, firstLine);
    const QString file =
        lines == 10 ? tenLines_ : writeFile("muitas.txt", QByteArray("a\n").repeated(lines));
    const auto program = start({file});

    const QJsonObject tree = desktop_.describe(Application);
    const QJsonArray windows = tree["windows"].toArray();
    QCOMPARE(windows.size(), 1);
    QCOMPARE(windows[0]["name"].toString(), "Lorvik SAPI");
    QCOMPARE(windows[0]["role"].toString(), "frame");
    QVERIFY(windows[0]["states"].toArray().contains("active"));

    const QJsonObject list = tree["list"].toObject();
    QCOMPARE(list["name"].toString(), QFileInfo(file).fileName());
    QCOMPARE(list["role"].toString(), "list");
    QCOMPARE(list["childCount"].toInt(), 1);
    QVERIFY(list["states"].toArray().contains("focused"));

    const QJsonObject line = tree["line"].toObject();
    QCOMPARE(line["role"].toString(), "list item");
    QCOMPARE(line["name"].toString(), firstLine);
    // The numbers as the program's locale writes them, which is the test's.
    QCOMPARE(line["description"].toString(), "linha 1 de " + QLocale().toString(lines));
}

void TestAtspi::userMoveIsAnnouncedOnce()
{
    const auto program = start({tenLines_});
    // Once a client has asked, the window has opened for screen readers: what comes next
    // is the user's.
    QVERIFY(!desktop_.describe(Application).isEmpty());

    const auto listening = desktop_.listen(Application, 1.5, {"Down"});
    QVERIFY(listening);
    const auto heard = listening->events();
    QVERIFY(heard);
    const QList<QJsonObject>& events = *heard;
    const QList<QJsonObject> focused = ofType(events, "object:state-changed:focused");
    QCOMPARE(focused.size(), 1);
    QCOMPARE(focused[0]["role"].toString(), "list item");
    QCOMPARE(focused[0]["name"].toString(), tenLinesText_[1]);
    QCOMPARE(focused[0]["description"].toString(), "linha 2 de 10");
    QVERIFY(ofType(events, "object:state-changed:selected").isEmpty());
    QVERIFY(ofType(events, "object:selection-changed").isEmpty());
}

// The mark follows the reading down the list, a page at a time, while the line the user moved
// to stays current and selected, and a screen reader hears nothing of it.
void TestAtspi::readingIsNeverAnnounced()
{
    QStringList lines;
    for (int line = 1; line <= 300; ++line)
        lines << QStringLiteral("Linha %1.").arg(line);
    const QString file = writeFile("leitura.txt", lines.join(u'\n').toUtf8());
    const auto program = start({file, "99"});
    QVERIFY(!desktop_.describe(Application).isEmpty()); // the window has opened for it
    QVERIFY(desktop_.type({"Down"}));
    QVERIFY(QTest::qWaitFor([&] {
        const auto list = listState(*program);
        return list && list->current == 1;
    }));
    const auto before = listState(*program);
    QVERIFY(before);

    const auto listening = desktop_.listen(Application, 3.0);
    QVERIFY(listening);
    const auto spokenLines = [&] {
        return program->speechLog().filter(QRegularExpression("^Speak ")).size();
    };
    const qsizetype linesBefore = spokenLines();
    const auto heard = listening->events();
    QVERIFY(heard);
    const QList<QJsonObject>& events = *heard;
    // The reading went on all the while. What the program logged meanwhile waits in its pipe
    // until the event loop reads it.
    QVERIFY2(QTest::qWaitFor([&] { return spokenLines() > linesBefore; }),
             qPrintable(program->speechLog().join(u'\n')));
    QVERIFY2(events.isEmpty(), qPrintable(QString::number(events.size()) + " events"));

    const auto after = listState(*program);
    QVERIFY(after);
    QCOMPARE(after->current, 1);
    QCOMPARE(after->selected, QStringLiteral("1"));
    const QString mark = QStringLiteral("mark %1 -> %2, rows %3 to %4 in view")
                             .arg(before->marked)
                             .arg(after->marked)
                             .arg(after->top)
                             .arg(after->bottom);
    QVERIFY2(after->marked > before->marked, qPrintable(mark));
    QVERIFY2(after->top <= after->marked && after->marked <= after->bottom, qPrintable(mark));
    // Past the first page: the view followed it.
    QVERIFY2(after->top > 0, qPrintable(mark));
}

void TestAtspi::boxIsAnAlertWithItsText()
{
    const auto program = start({}, {"LORVIK_PROBE_BOXES=hold"});
    QVERIFY(program->waitForReport("box"));
    const QJsonObject tree = desktop_.describe(Application);
    const QJsonArray windows = tree["windows"].toArray();
    QVERIFY(std::any_of(windows.begin(), windows.end(), [](const QJsonValue& window) {
        return window["role"].toString() == "alert" && window["name"].toString() == "lorvik" &&
               window["description"].toString() == UsageText;
    }));
    QVERIFY(program->type("return"));
    QVERIFY(program->waitForEnd());
}

QTEST_GUILESS_MAIN(TestAtspi)
#include "tst_atspi.moc"
