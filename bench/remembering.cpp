#include "figures.h"
#include "texts.h"

#include "places/fingerprint.h"
#include "places/placestore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <stdexcept>

namespace bench {

namespace {

constexpr double openingGoal = 1.1; // times the same opening without remembering
constexpr double stallGoal = 1.2;   // times the longest stall reading without remembering
constexpr qint64 openedLines = 10'000'000;
constexpr int otherTextsRemembered = 2000;
constexpr auto stallWindow = 10s;
constexpr auto settling = 1s;

// A state folder holding the places of many other texts, and one for `text`.
QStringList rememberingIn(const QString& home)
{
    return {QStringLiteral("LORVIK_LEMBRAR=1"), "XDG_STATE_HOME=" + home};
}

void fillStateFolder(const QString& home, const QString& text)
{
    const places::PlaceStore store(home + QStringLiteral("/lorvik"));
    for (int i = 0; i < otherTextsRemembered; ++i) {
        const QString key = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha256).toHex());
        store.store(key, {QByteArray(32, char(i)), i});
    }
    store.store(places::storageKeyOf(QFile::encodeName(text)), {places::fingerprintOf(text), 1234});
}

double openOnce(const QString& file, const QStringList& environment)
{
    LorvikRun lorvik({file}, environment);
    const Report speak = lorvik.expect("speech Speak");
    lorvik.expect("window");
    lorvik.close();
    return milliseconds(speak.time - lorvik.launched());
}

double askLongestStall(LorvikRun& lorvik)
{
    const size_t from = lorvik.reportCount();
    lorvik.send(QStringLiteral("longest-stall"));
    return lorvik.expect({"longest-stall"}, from).text.split(u' ').value(1).toDouble() / 1e6;
}

} // namespace

void measureRememberedOpening(Bench& bench)
{
    const QString oneLine =
        linesFile(bench.options().scratch, QStringLiteral("one-line.txt"), {sentences().first()});
    const QString file = generatedLinesFile(bench.options().scratch, openedLines);
    // Absolute: Lorvik ignores a relative XDG_STATE_HOME.
    const QString home =
        QDir(bench.options().scratch).absoluteFilePath(QStringLiteral("state-home"));
    QDir(home).removeRecursively();
    fillStateFolder(home, file);
    fillStateFolder(home, oneLine);

    // Each run opens the one-line file and then the large one, with and without remembering,
    // which of the two goes first taking turns from run to run, so that both see the same load
    // on the machine and neither always follows the other.
    std::vector<double> rememberingExtra;
    std::vector<double> plainExtra;
    const auto extraOf = [&](const QStringList& environment) {
        const double small = openOnce(oneLine, environment);
        return openOnce(file, environment) - small;
    };
    openOnce(file, {}); // the file into the page cache, for both
    for (int run = 0; run < bench.options().runs; ++run) {
        if (run % 2 == 0) {
            plainExtra.push_back(extraOf({}));
            rememberingExtra.push_back(extraOf(rememberingIn(home)));
        } else {
            rememberingExtra.push_back(extraOf(rememberingIn(home)));
            plainExtra.push_back(extraOf({}));
        }
    }
    const Summary remembering = summarize(rememberingExtra);
    const Summary plain = summarize(plainExtra);
    const double ratio = remembering.median / plain.median;
    bench.table().add({QStringLiteral("opening 10M lines with a remembered place among %1: time "
                                      "beyond a one-line file")
                           .arg(otherTextsRemembered),
                       inMilliseconds(remembering),
                       "without remembering " + inMilliseconds(plain.median), asRatio(ratio),
                       QStringLiteral("<= %1").arg(openingGoal), ratio <= openingGoal});
}

void measureSavingStall(Bench& bench)
{
    // More lines than a minute at the fastest speed reads: the end, which forgets the place, is
    // never reached.
    QStringList lines;
    for (int line = 0; line < 3000; ++line)
        lines << sentences()[line % sentences().size()];
    const QString file =
        linesFile(bench.options().scratch, QStringLiteral("more-lines.txt"), lines);
    const QString home =
        QDir(bench.options().scratch).absoluteFilePath(QStringLiteral("state-home-stall"));
    QDir(home).removeRecursively();

    bench.waitForSilence();
    // Both read the same text at the fastest speed at the same time, under the same load; one
    // keeps its place every few seconds.
    LorvikRun plain({file, QStringLiteral("99")});
    LorvikRun remembering({file, QStringLiteral("99")}, rememberingIn(home));
    plain.expect("window");
    remembering.expect("window");
    QThread::sleep(std::chrono::seconds(settling).count());
    askLongestStall(plain);
    askLongestStall(remembering);
    std::vector<double> plainLongest;
    std::vector<double> rememberingLongest;
    const auto windows = std::max<qint64>(1, bench.options().stallSeconds / 10);
    for (qint64 count = 0; count < windows; ++count) {
        QThread::msleep(std::chrono::milliseconds(stallWindow).count());
        rememberingLongest.push_back(askLongestStall(remembering));
        plainLongest.push_back(askLongestStall(plain));
    }
    remembering.close();
    plain.close();
    if (QDir(home + QStringLiteral("/lorvik")).isEmpty())
        throw std::runtime_error("the reading that remembers its place wrote none");

    const Summary withPlaces = summarize(rememberingLongest);
    const Summary without = summarize(plainLongest);
    const double ratio = withPlaces.highest / without.highest;
    bench.table().add(
        {QStringLiteral("longest GUI stall over %1 s at top speed, keeping the place")
             .arg(windows * 10),
         QStringLiteral("each 10 s: %1").arg(inMilliseconds(withPlaces)),
         QStringLiteral("without remembering, each 10 s: %1").arg(inMilliseconds(without)),
         asRatio(ratio), QStringLiteral("<= %1").arg(stallGoal), ratio <= stallGoal});
}

} // namespace bench
