// The places of texts when the state folder, or the text, is not as the program left it: odd
// entries at a record's name, a folder open to others or not the user's, a text whose name is
// not UTF-8 or that is replaced as it is opened, and the bound on the records kept.

#include "placetesting.h"
#include "textfiles.h"

#include "places/placekeeper.h"
#include "places/placestore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using places::PlaceKeeper;
using places::PlaceRecord;
using places::PlaceStore;
using places::Recalled;

namespace {

mode_t typeAt(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

mode_t modeOf(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

uid_t nobody()
{
    const passwd* user = ::getpwnam("nobody");
    return user ? user->pw_uid : uid_t(65534);
}

void writeRecordFile(const QString& path, const PlaceRecord& record, const QDateTime& written)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(record.encoded()) < 0 ||
        !file.setFileTime(written, QFileDevice::FileModificationTime))
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

class TestStateFolder : public QObject {
    Q_OBJECT

private slots:
    void oddEntryAtARecordsNameIsLeftAlone_data();
    void oddEntryAtARecordsNameIsLeftAlone();
    void folderIsUsedOnlyAsTheUsersAlone_data();
    void folderIsUsedOnlyAsTheUsersAlone();
    void nameThatIsNotUtf8KeepsItsPlace();
    void placeIsOfTheFileThatWasRead();
    void mostRememberedHoldsWithTheTextsOwn_data();
    void mostRememberedHoldsWithTheTextsOwn();

private:
    TextFiles files_;
};

void TestStateFolder::oddEntryAtARecordsNameIsLeftAlone_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("named pipe") << "fifo";
    QTest::newRow("link to a file of the user's") << "link to file";
    QTest::newRow("link to a folder") << "link to folder";
    QTest::newRow("link to nothing") << "dangling link";
    QTest::newRow("folder") << "folder";
    QTest::newRow("device") << "device";
    QTest::newRow("another user's file") << "foreign file";
}

// Nothing there is opened through a link, waited on, or replaced: reading the text recalls
// nothing, keeps nothing, and says why in the log, within a bounded time.
void TestStateFolder::oddEntryAtARecordsNameIsLeftAlone()
{
    QFETCH(QString, entry);
    const QString path = files_.write("um\ndois\ntres\n");
    const places::Settings settings{.remembering = true, .folder = files_.pathOf("state-" + entry)};
    QVERIFY(makeStateFolder(settings.folder));
    const QString at = settings.folder + u'/' + keyOf(path);
    const QByteArray atName = QFile::encodeName(at);
    const QString userFile = files_.write("the user's own words\n");
    const QString userFolder = files_.pathOf("folder-of-" + entry);
    QVERIFY(QDir().mkpath(userFolder));
    const QByteArray ownRecord = PlaceRecord{places::fingerprintOf(path), 2}.encoded();
    if (entry == "fifo")
        QCOMPARE(::mkfifo(atName.constData(), 0600), 0);
    if (entry == "link to file")
        QVERIFY(QFile::link(userFile, at));
    if (entry == "link to folder")
        QVERIFY(QFile::link(userFolder, at));
    if (entry == "dangling link")
        QVERIFY(QFile::link(userFolder + "/none", at));
    if (entry == "folder")
        QVERIFY(QDir().mkdir(at));
    if (entry == "device" || entry == "foreign file") {
        if (::geteuid() != 0)
            QSKIP("making a device or another user's file needs root");
        if (entry == "device")
            QCOMPARE(::mknod(atName.constData(), S_IFCHR | 0600, makedev(1, 3)), 0); // null
        if (entry == "foreign file") {
            QFile foreign(at);
            QVERIFY(foreign.open(QIODevice::WriteOnly));
            foreign.write(ownRecord); // a record, but not the user's to trust
            foreign.close();
            QCOMPARE(::chown(atName.constData(), nobody(), gid_t(-1)), 0);
        }
    }
    const mode_t type = typeAt(at);
    const PlaceStore store(settings.folder);
    const Deadline deadline(20);

    QVERIFY_THROWS_EXCEPTION(std::runtime_error, store.recall(keyOf(path)));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             store.store(keyOf(path), {QByteArray(32, 'f'), 1}));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, store.forget(keyOf(path)));
    {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^the remembered place is not read: .*alone$"));
        PlaceKeeper keeper = readingOf(path, settings);
        QCOMPARE(keeper.recalled().kind, Recalled::Kind::Nothing);
        keeper.at(0);
        keeper.at(1);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^the place is not remembered: .*alone$"));
        keeper.keepNow();
    }
    store.prune(0);

    QCOMPARE(typeAt(at), type);
    QCOMPARE(entriesOf(settings.folder), QStringList{keyOf(path)}); // nothing left beside it
    QCOMPARE(contentOf(userFile), QByteArray("the user's own words\n"));
    QCOMPARE(entriesOf(userFolder), QStringList());
    if (entry == "foreign file")
        QCOMPARE(contentOf(at), ownRecord);
}

void TestStateFolder::folderIsUsedOnlyAsTheUsersAlone_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("used");
    QTest::newRow("the user's, 0700") << "0700" << true;
    QTest::newRow("the user's, world-writable") << "0777" << true;
    QTest::newRow("the user's, group-readable") << "0750" << true;
    QTest::newRow("another user's") << "nobody's" << false;
    QTest::newRow("a link to a folder of the user's") << "link" << false;
}

// A folder of the user's is made theirs alone, with a line in the log; another user's, or a link
// in the folder's place, is neither read nor written.
void TestStateFolder::folderIsUsedOnlyAsTheUsersAlone()
{
    QFETCH(QString, folder);
    QFETCH(bool, used);
    const QString path = files_.write("um\ndois\ntres\n");
    const QString real = files_.pathOf("real-" + folder);
    const places::Settings settings{.remembering = true, .folder = files_.pathOf(folder)};
    QVERIFY(makeStateFolder(real));
    // What is at the folder's name: there before the text is read, as another may have left it.
    writeRecordFile(real + u'/' + keyOf(path), {places::fingerprintOf(path), 2},
                    QDateTime::currentDateTime());
    const QByteArray realName = QFile::encodeName(real);
    if (folder == "link") {
        QVERIFY(QFile::link(real, settings.folder));
    } else {
        QVERIFY(QFile::rename(real, settings.folder));
        if (folder == "nobody's") {
            if (::geteuid() != 0)
                QSKIP("giving a folder to another user needs root");
            QCOMPARE(::chown(QFile::encodeName(settings.folder).constData(), nobody(), gid_t(-1)),
                     0);
        }
        QCOMPARE(::chmod(QFile::encodeName(settings.folder).constData(),
                         folder.startsWith(u'0') ? folder.toUInt(nullptr, 8) : 0777),
                 0);
    }
    const mode_t modeBefore = modeOf(settings.folder);
    const QString record = settings.folder + u'/' + keyOf(path);
    const QByteArray before = contentOf(record);

    if (used && (modeBefore & 077) != 0)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".* was open to other users .*"));
    if (!used) {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^the remembered place is not read: .*"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^old places are not forgotten: .*"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^the place is not remembered: .*"));
    }
    {
        PlaceKeeper keeper = readingOf(path, settings);
        QCOMPARE(keeper.recalled().kind, used ? Recalled::Kind::Line : Recalled::Kind::Nothing);
        keeper.at(0);
        keeper.at(1);
        keeper.keepNow();
    }
    if (used) {
        QCOMPARE(modeOf(settings.folder), mode_t(0700));
        QCOMPARE(PlaceStore(settings.folder).recall(keyOf(path))->line, 1);
    } else {
        QCOMPARE(modeOf(settings.folder), modeBefore);
        QCOMPARE(contentOf(record), before);
        QCOMPARE(typeAt(settings.folder), folder == "link" ? mode_t(S_IFLNK) : mode_t(S_IFDIR));
    }
}

// A name in another encoding (Latin-1 here) is used as the bytes it is: its place is kept and
// comes back, under a name of its own.
void TestStateFolder::nameThatIsNotUtf8KeepsItsPlace()
{
    const QByteArray path = QFile::encodeName(files_.folder()) + "/a\xe7\xe3o.txt";
    {
        QFile text;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        QVERIFY(text.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        text.write("um\ndois\ntres\n");
    }
    const places::Settings settings{.remembering = true, .folder = files_.pathOf("state-latin1")};
    QVERIFY(places::storageKeyOf(path) !=
            places::storageKeyOf(QFile::encodeName(QFile::decodeName(path)))); // not the lossy name
    {
        PlaceKeeper keeper(openText(path), path, settings);
        keeper.at(0);
        keeper.at(2);
        keeper.keepNow();
    }
    PlaceKeeper keeper(openText(path), path, settings);
    QCOMPARE(keeper.recalled().kind, Recalled::Kind::Line);
    QCOMPARE(keeper.recalled().line, 2);
    QCOMPARE(entriesOf(settings.folder), QStringList{places::storageKeyOf(path)});
    QCOMPARE(::unlink(path.constData()), 0); // a name QTemporaryDir cannot remove
}

// The text is replaced at its name (an editor's save) after it was opened and read: the place
// is kept with the fingerprint of what was read, so that the new text is told apart from it.
void TestStateFolder::placeIsOfTheFileThatWasRead()
{
    const QString path = files_.write("um\ndois\ntres\n", QStringLiteral("editado.txt"));
    const places::Settings settings{.remembering = true, .folder = files_.pathOf("state-edited")};
    const posix::FileDescriptor read = openText(QFile::encodeName(path));
    QVERIFY(read);
    const QString saved = files_.write("um\ndois\ntres\nquatro\n");
    QVERIFY(::rename(QFile::encodeName(saved).constData(), QFile::encodeName(path).constData()) ==
            0);
    {
        PlaceKeeper keeper(read, QFile::encodeName(path), settings);
        keeper.at(0);
        keeper.at(2);
        keeper.keepNow();
    }
    const std::optional<PlaceRecord> record = PlaceStore(settings.folder).recall(keyOf(path));
    QVERIFY(record);
    QCOMPARE(record->fingerprint, places::fingerprintOf(read));
    QVERIFY(record->fingerprint != places::fingerprintOf(path));
    QCOMPARE(readingOf(path, settings).recalled().kind, Recalled::Kind::Changed);
}

void TestStateFolder::mostRememberedHoldsWithTheTextsOwn_data()
{
    QTest::addColumn<bool>("ownStored");
    QTest::newRow("the text has no record yet") << false;
    QTest::newRow("the text's own record the oldest") << true;
}

// The folder full, and a text read: once its place is written, no more than the most are
// kept, its own among them, and those written longest ago are gone.
void TestStateFolder::mostRememberedHoldsWithTheTextsOwn()
{
    QFETCH(bool, ownStored);
    const QString path = files_.write("um\ndois\ntres\n");
    const places::Settings settings{.remembering = true,
                                    .folder = files_.pathOf(ownStored ? "full-own" : "full")};
    QVERIFY(makeStateFolder(settings.folder));
    const QDateTime now = QDateTime::currentDateTime();
    QStringList others;
    for (int i = 0; i < PlaceKeeper::MostRemembered; ++i) {
        others << QString::number(i).rightJustified(64, u'0');
        // Written a second apart, the first the oldest.
        writeRecordFile(settings.folder + u'/' + others.last(), {QByteArray(32, 'f'), i},
                        now.addSecs(i - PlaceKeeper::MostRemembered));
    }
    if (ownStored)
        writeRecordFile(settings.folder + u'/' + keyOf(path), {places::fingerprintOf(path), 1},
                        now.addDays(-1));
    {
        PlaceKeeper keeper = readingOf(path, settings);
        QCOMPARE(keeper.recalled().kind,
                 ownStored ? Recalled::Kind::Line : Recalled::Kind::Nothing);
        keeper.at(1);
        keeper.at(2);
        keeper.keepNow();
    }
    const QStringList kept = entriesOf(settings.folder);
    QCOMPARE(kept.size(), PlaceKeeper::MostRemembered);
    QVERIFY(kept.contains(keyOf(path)));
    QVERIFY(!kept.contains(others.first()));
    QVERIFY(kept.contains(others.last()));
    QCOMPARE(PlaceStore(settings.folder).recall(keyOf(path))->line, 2);
}

QTEST_GUILESS_MAIN(TestStateFolder)
#include "tst_statefolder.moc"
