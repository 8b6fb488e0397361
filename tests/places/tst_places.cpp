// The places of texts in a state folder of the test's own: what is stored, how it is told from
// another text's and from a damaged file, and what a failing disk leaves.

#include "placetesting.h"
#include "textfiles.h"

#include "places/fingerprint.h"
#include "places/placekeeper.h"
#include "places/placestore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using places::PlaceKeeper;
using places::PlaceRecord;
using places::PlaceStore;
using places::Recalled;

namespace {

// A file size limit for this process while it lives (the disk is full for every write past
// it); writes past it fail with EFBIG instead of ending the process.
class FileSizeLimit {
public:
    // Only the soft limit is lowered. The hard limit in before_ stays as it was, so the destructor
    // may raise the soft one again without any privilege.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &before_);
        // Ignored before the limit is set: the default action of SIGXFSZ ends the process at the
        // first write past the limit, whereas with the signal ignored the write returns an error
        // the code under test can handle.
        formerHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the handler. The other way round, a write between the two
        // calls could still meet the low limit with the default action in place.
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, formerHandler_);
    }
    // A copy would put the old limit back when it is destroyed, while the original still counts on
    // the low one.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    void (*formerHandler_)(int) = nullptr;
};

} // namespace

class TestPlaces : public QObject {
    Q_OBJECT

private slots:
    void recordsReadBackOnlyWhenWhole_data();
    void recordsReadBackOnlyWhenWhole();
    void fingerprintSeesSizeAndSampledBlocks_data();
    void fingerprintSeesSizeAndSampledBlocks();
    void keyHidesThePathAndFollowsLinks();
    void folderIsMadeForItsOwnerAlone();
    void fullDiskLeavesTheRecordBefore();
    void unwritableFolderFailsWithTheReason();
    void pruneRemovesTheOldestOfOursOnly();
    void keeperWritesWhenThePlaceLeavesTheStart();
    void keeperOffReadsAndWritesNothing();
    void keeperSurvivesAFailingDisk();
    void lastKeepWritesWhatAFailedWriteLost();
    void pipesAndDevicesHaveNoPlace_data();
    void pipesAndDevicesHaveNoPlace();
    void secondReadingOfATextLeavesTheWritingToTheFirst();

private:
    // One object runs all the tests and their rows, so files made here stay for the tests that
    // follow. This is why each test that needs a state folder picks a name no other test uses.
    TextFiles files_;
};

void TestPlaces::recordsReadBackOnlyWhenWhole_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("whole");

    // 32 bytes become 64 hex digits, the length the rows below cut or spoil one at a time.
    const QByteArray fingerprint = QByteArray(32, '\x5a').toHex();
    QTest::newRow("whole") << "lorvik-lugar 1\n" + fingerprint + "\n42\n" << true;
    QTest::newRow("cut short") << "lorvik-lugar 1\n" + fingerprint + "\n4" << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("another version") << "lorvik-lugar 2\n" + fingerprint + "\n42\n" << false;
    QTest::newRow("another program's") << QByteArray("[General]\nline=42\n") << false;
    QTest::newRow("fingerprint too short") << "lorvik-lugar 1\n" + fingerprint.left(62) + "\n42\n"
                                           << false;
    // The length is right, 63 digits and a g, so a check of the length alone would let this one
    // through.
    QTest::newRow("fingerprint not hex") << "lorvik-lugar 1\n" + fingerprint.left(63) + "g\n42\n"
                                         << false;
    QTest::newRow("negative line") << "lorvik-lugar 1\n" + fingerprint + "\n-1\n" << false;
    QTest::newRow("line with more") << "lorvik-lugar 1\n" + fingerprint + "\n42x\n" << false;
    QTest::newRow("a line more") << "lorvik-lugar 1\n" + fingerprint + "\n42\n\n" << false;
    QTest::newRow("large") << "lorvik-lugar 1\n" + fingerprint + "\n42\n" + QByteArray(4096, '\n')
                           << false;
}

void TestPlaces::recordsReadBackOnlyWhenWhole()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, whole);
    const QString key = keyOf(files_.write("um\n"));
    const PlaceStore store(files_.pathOf("state"));
    QVERIFY(makeStateFolder(store.folder()));
    QFile file(store.folder() + u'/' + key);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    if (!whole) {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, store.recall(key));
        return;
    }
    const std::optional<PlaceRecord> record = store.recall(key);
    QVERIFY(record);
    QCOMPARE(record->line, 42);
    QCOMPARE(record->fingerprint, QByteArray(32, '\x5a'));
    QCOMPARE(record->encoded(), content);
}

void TestPlaces::fingerprintSeesSizeAndSampledBlocks_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("same");

    const QByteArray big = QByteArray(1 << 20, 'a');
    // The write through the index detaches the copy, so big keeps its bytes for the rows that
    // follow.
    const auto changedAt = [&](qsizetype at) {
        QByteArray changed = big;
        changed[at] = 'b';
        return changed;
    };
    QTest::newRow("the same content") << big << big << true;
    QTest::newRow("first byte") << big << changedAt(0) << false;
    QTest::newRow("last byte") << big << changedAt(big.size() - 1) << false;
    // (1048576 - 4096) * 3 / 7 is offset 447634, which has to lie in a block the fingerprint
    // samples. If the sampling changes, this offset must move with it.
    QTest::newRow("in the middle block") << big << changedAt((big.size() - 4096) * 3 / 7) << false;
    // Both contents are nothing but the letter a, so any block sampled from one equals a block of
    // the same length from the other. Only the size can tell them apart.
    QTest::newRow("one byte more") << big << big + 'a' << false;
    QTest::newRow("small file, any byte")
        << QByteArray("um\ndois\n") << QByteArray("um\ndoiz\n") << false;
    QTest::newRow("empty and one byte") << QByteArray() << QByteArray("\n") << false;
}

void TestPlaces::fingerprintSeesSizeAndSampledBlocks()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(bool, same);

    const QByteArray first = places::fingerprintOf(files_.write(before));
    const QByteArray second = places::fingerprintOf(files_.write(after));
    QCOMPARE(first.size(), 32);
    QCOMPARE(first == second, same);
}

void TestPlaces::keyHidesThePathAndFollowsLinks()
{
    const QString path = files_.write("um\n", QStringLiteral("livro-secreto.txt"));
    const QString link = files_.pathOf("atalho.txt");
    QVERIFY(QFile::link(path, link));

    const QString key = keyOf(path);
    QCOMPARE(keyOf(link), key);
    QCOMPARE(keyOf(files_.folder() + "/./livro-secreto.txt"), key);
    QVERIFY(key != keyOf(files_.write("um\n")));
    QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(key).hasMatch());
    // Named as the places of earlier versions were, from the canonical path as Qt spells it,
    // so that those are still found.
    const QString accented = files_.write("um\n", QStringLiteral("ação.txt"));
    const auto earlierKeyOf = [](const QString& path) {
        return QString::fromLatin1(
            QCryptographicHash::hash(QFile::encodeName(QFileInfo(path).canonicalFilePath()),
                                     QCryptographicHash::Sha256)
                .toHex());
    };
    QCOMPARE(key, earlierKeyOf(link));
    QCOMPARE(keyOf(files_.folder() + "/../" + QFileInfo(files_.folder()).fileName() + "/ação.txt"),
             earlierKeyOf(accented));

    const PlaceStore store(files_.pathOf("state-key"));
    store.store(key, {places::fingerprintOf(path), 3});
    for (const QString& name : entriesOf(store.folder()))
        QVERIFY(!contentOf(store.folder() + u'/' + name).contains("livro"));
    QCOMPARE(entriesOf(store.folder()), QStringList{key});
}

void TestPlaces::folderIsMadeForItsOwnerAlone()
{
    const PlaceStore store(files_.pathOf("made/state/lorvik"));
    store.store(keyOf(files_.write("um\n")), {QByteArray(32, 'f'), 1});
    QCOMPARE(QFile::permissions(store.folder()) & 0x0077, QFileDevice::Permissions());
}

// Every write past the limit fails as on a full disk: the record before stays whole, and no
// half-written file is left beside it.
void TestPlaces::fullDiskLeavesTheRecordBefore()
{
    const QString key = keyOf(files_.write("um\n"));
    const PlaceStore store(files_.pathOf("state-full"));
    store.store(key, {QByteArray(32, 'f'), 7});
    const QByteArray before = contentOf(store.folder() + u'/' + key);
    {
        const FileSizeLimit full(16);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, store.store(key, {QByteArray(32, 'f'), 8}));
    }
    QCOMPARE(contentOf(store.folder() + u'/' + key), before);
    QCOMPARE(entriesOf(store.folder()), QStringList{key});
    QCOMPARE(store.recall(key)->line, 7);
}

void TestPlaces::unwritableFolderFailsWithTheReason()
{
    // A file where the folder's parent should be: no one, root included, can make it.
    const PlaceStore store(files_.write("not a folder\n") + QStringLiteral("/lorvik"));
    // Caught by hand because the message matters too: it has to name the path that is in the way,
    // not merely report a failure.
    try {
        store.store(QString(64, u'a'), {QByteArray(32, 'f'), 1});
        QFAIL("the store wrote into a folder that cannot exist");
    } catch (const std::runtime_error& failure) {
        // section() drops the last part, "/lorvik", and leaves the path of the plain file that
        // stands where a folder is needed.
        QVERIFY2(QString::fromUtf8(failure.what()).contains(store.folder().section(u'/', 0, -2)),
                 failure.what());
    }
    // Reading from a folder that cannot exist is no error; it simply finds no record.
    QVERIFY(!store.recall(QString(64, u'a')));
}

void TestPlaces::pruneRemovesTheOldestOfOursOnly()
{
    const PlaceStore store(files_.pathOf("state-prune"));
    QStringList keys;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 6; ++i) {
        // The keys are 64 times a, b, c and so on up to f, all of them hex digits. A seventh key
        // would need g and would no longer look like a storage key.
        keys << QString(64, QChar(u'a' + i));
        store.store(keys.last(), {QByteArray(32, 'f'), i});
        QFile file(store.folder() + u'/' + keys.last());
        // setFileTime() needs an open file, and ReadWrite opens it without emptying it, as
        // WriteOnly would.
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Written in the order of the letters, a minute apart.
        QVERIFY(file.setFileTime(now.addSecs(60 * (i - 6)), QFileDevice::FileModificationTime));
    }
    // Far older than any record, so if prune() went by age alone this file would be the first to
    // go. Its name is not a storage key, and that has to spare it.
    QFile foreign(store.folder() + QStringLiteral("/LEIA-ME"));
    QVERIFY(foreign.open(QIODevice::WriteOnly));
    QVERIFY(foreign.setFileTime(now.addDays(-100), QFileDevice::FileModificationTime));
    foreign.close();

    store.prune(4);

    // Of the six, a is 360 seconds old and f is 60; keeping four removes a and b, which mid(2)
    // skips. LEIA-ME comes first because capitals sort before small letters.
    QCOMPARE(entriesOf(store.folder()), QStringList{"LEIA-ME"} + keys.mid(2));
}

// A text opened and closed again at once leaves its place as it was; once the reading leaves
// the line it started on, every place is written, the start line included, and the end of the
// text forgets it.
void TestPlaces::keeperWritesWhenThePlaceLeavesTheStart()
{
    const QString path = files_.write("um\ndois\ntres\n");
    const places::Settings settings{.remembering = true, .folder = files_.pathOf("state-keeper")};
    const PlaceStore store(settings.folder);
    const QString key = keyOf(path);
    store.store(key, {places::fingerprintOf(path), 2});

    const auto recalledLine = [&] {
        const PlaceKeeper keeper = readingOf(path, settings);
        return keeper.recalled().kind == Recalled::Kind::Line ? keeper.recalled().line : -1;
    };
    {
        PlaceKeeper keeper = readingOf(path, settings);
        QCOMPARE(keeper.recalled().kind, Recalled::Kind::Line);
        QCOMPARE(keeper.recalled().line, 2);
        keeper.at(0);
        keeper.at(0);
        keeper.keepNow();
    }
    QCOMPARE(recalledLine(), 2);
    {
        PlaceKeeper keeper = readingOf(path, settings);
        keeper.at(0);
        keeper.at(1);
        keeper.keep(); // queued; done by the time the keeper is gone
        keeper.at(0);
        keeper.keep();
    }
    QCOMPARE(recalledLine(), 0);
    {
        PlaceKeeper keeper = readingOf(path, settings);
        keeper.at(0);
        keeper.at(std::nullopt);
        keeper.keepNow();
        QVERIFY(!QFile::exists(store.folder() + u'/' + key));
    }
    QCOMPARE(readingOf(path, settings).recalled().kind, Recalled::Kind::Nothing);

    QFile text(path);
    QVERIFY(text.open(QIODevice::Append));
    text.write("quatro\n");
    text.close();
    store.store(key, {QByteArray(32, 'f'), 1});
    QCOMPARE(readingOf(path, settings).recalled().kind, Recalled::Kind::Changed);
}

void TestPlaces::keeperOffReadsAndWritesNothing()
{
    const QString path = files_.write("um\ndois\n");
    const QString folder = files_.pathOf("state-off");
    PlaceStore(folder).store(keyOf(path), {places::fingerprintOf(path), 1});
    const QByteArray before = contentOf(folder + u'/' + keyOf(path));
    {
        PlaceKeeper keeper = readingOf(path, {.remembering = false, .folder = folder});
        QCOMPARE(keeper.recalled().kind, Recalled::Kind::Nothing);
        keeper.at(0);
        keeper.at(std::nullopt);
        keeper.keepNow();
    }
    QCOMPARE(contentOf(folder + u'/' + keyOf(path)), before);

    const QString never = files_.pathOf("state-never");
    {
        PlaceKeeper keeper = readingOf(path, {.remembering = false, .folder = never});
        keeper.at(0);
        keeper.at(1);
        keeper.keepNow();
    }
    QVERIFY(!QFileInfo::exists(never));
}

// The keeper says why in the log and goes on; what it could not write it tries again with the
// next change.
void TestPlaces::keeperSurvivesAFailingDisk()
{
    const QString path = files_.write("um\ndois\ntres\n");
    const places::Settings settings{.remembering = true, .folder = files_.pathOf("state-failing")};
    {
        PlaceKeeper keeper = readingOf(path, settings);
        keeper.at(0);
        keeper.at(1);
        keeper.keepNow();
        const FileSizeLimit full(16);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^the place is not remembered: .*"));
        keeper.at(2);
        keeper.keepNow();
    }
    const PlaceKeeper keeper = readingOf(path, settings);
    QCOMPARE(keeper.recalled().line, 1);
    QCOMPARE(entriesOf(settings.folder), QStringList{keyOf(path)});
}

// A write that failed while the reading rested on a line is made again as the program ends.
void TestPlaces::lastKeepWritesWhatAFailedWriteLost()
{
    const QString path = files_.write("um\ndois\ntres\n");
    const places::Settings settings{.remembering = true, .folder = files_.pathOf("state-retry")};
    {
        PlaceKeeper keeper = readingOf(path, settings);
        keeper.at(0);
        keeper.at(1);
        keeper.keepNow();
        keeper.at(2);
        {
            const FileSizeLimit full(16);
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^the place is not remembered: .*"));
            keeper.keepNow();
        }
        keeper.keepNow(); // the disk has room again; the place has not moved
    }
    const PlaceKeeper keeper = readingOf(path, settings);
    QCOMPARE(keeper.recalled().kind, Recalled::Kind::Line);
    QCOMPARE(keeper.recalled().line, 2);
}

// A named pipe (already read to its end: no writer will come) and a device give nothing to come
// back to; the keeper says so at once and the reading goes on without it.
void TestPlaces::pipesAndDevicesHaveNoPlace_data()
{
    QTest::addColumn<QString>("path");
    const QString fifo = files_.pathOf("pipe");
    if (mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
        qFatal("mkfifo failed");
    QTest::newRow("named pipe") << fifo;
    QTest::newRow("device") << QStringLiteral("/dev/zero");
    // What the list gives for a text it read from a pipe or a device: no file.
    QTest::newRow("no file kept") << QString();
}

void TestPlaces::pipesAndDevicesHaveNoPlace()
{
    QFETCH(QString, path);
    const Deadline deadline(10);
    const posix::FileDescriptor text =
        path.isEmpty() ? posix::FileDescriptor() : openText(QFile::encodeName(path));
    QVERIFY(path.isEmpty() || text);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, places::fingerprintOf(text));
    const QString folder = files_.pathOf("state-pipe");
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^the text's place is not remembered: .*regular.*"));
    PlaceKeeper keeper(text, QFile::encodeName(path), {.remembering = true, .folder = folder});
    QCOMPARE(keeper.recalled().kind, Recalled::Kind::Nothing);
    keeper.at(0);
    keeper.at(1);
    keeper.keepNow();
    QVERIFY(entriesOf(folder).isEmpty());
}

// Two readings of the same text at once: the second recalls the place but leaves the writing to
// the first, which holds the text's lock; once the first is gone, the next reading writes again.
void TestPlaces::secondReadingOfATextLeavesTheWritingToTheFirst()
{
    const QString path = files_.write("um\ndois\ntres\n");
    const places::Settings settings{.remembering = true, .folder = files_.pathOf("state-two")};
    const PlaceStore store(settings.folder);
    const QString key = keyOf(path);
    store.store(key, {places::fingerprintOf(path), 2});
    {
        PlaceKeeper first = readingOf(path, settings);
        QTest::ignoreMessage(QtWarningMsg, "another Lorvik reads this text: its place is kept by "
                                           "that one");
        PlaceKeeper second = readingOf(path, settings);
        QCOMPARE(second.recalled().line, 2);
        first.at(0);
        second.at(0);
        second.at(1);
        second.keepNow();
        QCOMPARE(store.recall(key)->line, 2);
        first.at(1);
        first.keepNow();
    }
    QCOMPARE(store.recall(key)->line, 1);
    {
        PlaceKeeper next = readingOf(path, settings);
        next.at(0);
        next.at(2);
        next.keepNow();
    }
    QCOMPARE(store.recall(key)->line, 2);
}

QTEST_GUILESS_MAIN(TestPlaces)
#include "tst_places.moc"
