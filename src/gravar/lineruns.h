#pragma once

#include <QtGlobal>

#include <span>
#include <vector>

namespace text {
class TextLines;
}

namespace gravar {

// A run of consecutive lines, [first, end), synthesised by one worker from espeak-ng's
// starting state. espeak-ng carries a little state from one text to the next (a line sounds
// a few samples different after another line), so the runs are cut from the text alone,
// never by the number of workers: the audio is then the same however many workers make it.
struct LineRun {
    qint32 first = 0;
    qint32 end = 0;
};

// About this many bytes of text to a run: about four minutes of speech at the normal rate
// (about 10 MB of sound), short enough to keep every worker busy to the end. Each run costs
// its worker a fork and copies of the pages espeak-ng writes, a few hundred page faults: at
// 1,000 bytes this was a tenth of the export's time in the kernel (perf, 5,000 lines of 37
// bytes: 48,000 page faults against espeak-ng's own 700), at 2,000 half that.
inline constexpr qint64 RunBytes = 2000;

// The text cut into runs at the first line end after runBytes bytes, and before each of the
// lines in `starts` (ascending: a book's chapters, each of which begins a run of its own); a
// line is never cut.
std::vector<LineRun> cutIntoRuns(const text::TextLines& lines, qint64 runBytes = RunBytes,
                                 std::span<const qint32> starts = {});

// How much of the text a line stands for: its bytes and its end, so that empty lines count.
qint64 lineWeight(const text::TextLines& lines, qint32 line);

} // namespace gravar
