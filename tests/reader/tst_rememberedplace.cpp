// The remembered place and its key, typed into the real window against the recording speech
// component, with a state folder of the test's own: what the key does with each record found,
// and the place kept from one run to the next.

#include "keysequences.h"
#include "readerfixture.h"

#include "places/fingerprint.h"
#include "places/placestore.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace keysequences;

namespace {

// A state folder of the test's own, with remembering on, for as long as this lives.
class StateFolder {
public:
    StateFolder()
    {
        qputenv("XDG_STATE_HOME", QFile::encodeName(home_.path()));
        qputenv("LORVIK_LEMBRAR", "1");
    }
    ~StateFolder()
    {
        qunsetenv("XDG_STATE_HOME");
        qputenv("LORVIK_LEMBRAR", remembering_);
    }
    StateFolder(const StateFolder&) = delete;
    StateFolder& operator=(const StateFolder&) = delete;

    places::PlaceStore store() const { return places::PlaceStore(home_.filePath("lorvik")); }

private:
    QTemporaryDir home_;
    QByteArray remembering_ = qgetenv("LORVIK_LEMBRAR");
};

// What a state folder holds for the text before the reader opens it.
enum class Stored { Nothing, PlaceFive, PlaceOfOtherContent, Damaged, PlaceFiveButOff };

void storeBefore(const StateFolder& state, const QString& textPath, Stored stored)
{
    const places::PlaceStore store = state.store();
    const QString key = places::storageKeyOf(QFile::encodeName(textPath));
    switch (stored) {
    case Stored::Nothing:
        return;
    case Stored::PlaceFive:
    case Stored::PlaceFiveButOff:
        store.store(key, {places::fingerprintOf(textPath), 5});
        break;
    case Stored::PlaceOfOtherContent:
        store.store(key, {QByteArray(32, 'x'), 5});
        break;
    case Stored::Damaged: {
        store.store(key, {places::fingerprintOf(textPath), 5});
        QFile file(store.folder() + u'/' + key);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("lorvik-lugar 1\n\xff\xfe");
        break;
    }
    }
    if (stored == Stored::PlaceFiveButOff)
        qputenv("LORVIK_LEMBRAR", "0");
}

} // namespace

Q_DECLARE_METATYPE(Stored)

class TestRememberedPlace : public QObject {
    Q_OBJECT

private slots:
    void rememberedPlaceKey_data();
    void rememberedPlaceKey();
    void placeKeptFromOneRunToTheNext_data();
    void placeKeptFromOneRunToTheNext();
};

// The decimal key goes to the remembered line, paused, whichever character the layout gives it;
// where there is none to go to, nothing moves and the voice says why (the next key silences it).
void TestRememberedPlace::rememberedPlaceKey_data()
{
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("nextLine");
    QTest::addColumn<bool>("reading");

    const QString stop = QStringLiteral("StopSpeech");
    const QStringList noPlace{"SpeakMessage Nenhum ponto lembrado", "StopMessage", stop};
    QTest::newRow("keypad .: paused there, Enter reads it")
        << Stored::PlaceFive << "PE" << QStringList{stop, stop, "Speak cinco"} << 6 << true;
    QTest::newRow("keypad ,") << Stored::PlaceFive << ",E" << QStringList{stop, stop, "Speak cinco"}
                              << 6 << true;
    QTest::newRow("main keyboard .")
        << Stored::PlaceFive << ".E" << QStringList{stop, stop, "Speak cinco"} << 6 << true;
    QTest::newRow("again while paused there changes nothing")
        << Stored::PlaceFive << "PP" << QStringList{stop, stop} << 5 << false;
    QTest::newRow("nothing remembered: the next key silences the message, then does its work")
        << Stored::Nothing << "P " << noPlace << 1 << false;
    QTest::newRow("a damaged record counts as none")
        << Stored::Damaged << "P " << noPlace << 1 << false;
    QTest::newRow("remembering off: none")
        << Stored::PlaceFiveButOff << "P " << noPlace << 1 << false;
    QTest::newRow("the file changed since")
        << Stored::PlaceOfOtherContent << "P "
        << QStringList{"SpeakMessage O arquivo mudou desde a última leitura", "StopMessage", stop}
        << 1 << false;
}

void TestRememberedPlace::rememberedPlaceKey()
{
    QFETCH(Stored, stored);
    QFETCH(QString, keys);
    QFETCH(QStringList, calls);
    QFETCH(int, nextLine);
    QFETCH(bool, reading);
    const StateFolder state;
    TextFiles files;
    const QString path = files.write(Text);
    storeBefore(state, path, stored);
    if (stored == Stored::Damaged)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("the remembered place is not read: .*not a place"));

    ReaderFixture reader({path});
    reader.speech().calls.clear();
    QVERIFY(play(reader, keys));

    QCOMPARE(reader.speech().calls, calls);
    QCOMPARE(reader.form().NextLine, nextLine);
    QCOMPARE(reader.form().Reading, reading);
    QVERIFY(reader.boxes().isEmpty());
}

// The place kept as the window closes is the line a resume would read: one cut short is heard
// again from its start; after a pause it is the line Enter would have read. Line 6 ("seis") is
// remembered before the first run.
void TestRememberedPlace::placeKeptFromOneRunToTheNext_data()
{
    QTest::addColumn<QString>("firstRun");
    QTest::addColumn<QStringList>("secondRun");

    const QString stop = QStringLiteral("StopSpeech");
    const auto readsFrom = [&](const QString& text) {
        return QStringList{stop, stop, "Speak " + text};
    };
    QTest::newRow("opened and closed at once: the place stored stays") << "C" << readsFrom("seis");
    QTest::newRow("on and back to the first line: the first line") << "FF*EC" << readsFrom("um");
    QTest::newRow("cut short while reading: from its start") << "FC" << readsFrom("dois");
    QTest::newRow("moved while paused: the line moved to") << "+++C" << readsFrom("quatro");
    QTest::newRow("paused with Space: the line Enter would read next, not the one cut short")
        << "F C" << readsFrom("tres");
    QTest::newRow("back to the top, paused") << "FFF*C" << readsFrom("um");
    QTest::newRow("lost to the sound: the line lost") << "FFXC" << readsFrom("tres");
    QTest::newRow("the end reached forgets the place")
        << "FFFFFFFC" << QStringList{"SpeakMessage Nenhum ponto lembrado", "StopMessage", stop};
}

void TestRememberedPlace::placeKeptFromOneRunToTheNext()
{
    QFETCH(QString, firstRun);
    QFETCH(QStringList, secondRun);
    const StateFolder state;
    TextFiles files;
    const QString path = files.write(Text);
    state.store().store(places::storageKeyOf(QFile::encodeName(path)),
                        {places::fingerprintOf(path), 6});
    {
        ReaderFixture reader({path});
        QVERIFY(play(reader, firstRun));
    }

    ReaderFixture reader({path});
    reader.speech().calls.clear();
    QVERIFY(play(reader, "PE"));
    QCOMPARE(reader.speech().calls, secondRun);
}

QTEST_MAIN(TestRememberedPlace)
#include "tst_rememberedplace.moc"
