/*
 * Cuts a text into consecutive runs that cover every line once, in one pass that adds up line
 * weights and closes a run when it is full or a given start comes next.
 */
#include "lineruns.h"

#include "text/textlines.h"

namespace gravar {

qint64 lineWeight(const text::TextLines& lines, qint32 line)
{
    return lines.at(line).size() + 1;
}

std::vector<LineRun> cutIntoRuns(const text::TextLines& lines, qint64 runBytes,
                                 std::span<const qint32> starts)
{
    std::vector<LineRun> runs;
    LineRun run;
    qint64 bytes = 0;
    auto nextStart = starts.begin();
    for (qint32 line = 0; line < lines.count(); ++line) {
        while (nextStart != starts.end() && *nextStart <= line)
            ++nextStart;
        bytes += lineWeight(lines, line);
        const bool startFollows = nextStart != starts.end() && *nextStart == line + 1;
        if (bytes >= runBytes || startFollows) {
            run.end = line + 1;
            runs.push_back(run);
            run.first = run.end;
            bytes = 0;
        }
    }
    if (run.first < lines.count())
        runs.push_back({run.first, lines.count()});
    return runs;
}

} // namespace gravar
