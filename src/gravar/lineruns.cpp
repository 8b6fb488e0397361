#include "lineruns.h"

#include "text/textlines.h"

namespace gravar {

qint64 lineWeight(const text::TextLines& lines, qint32 line)
{
    return lines.at(line).size() + 1;
}

std::vector<LineRun> cutIntoRuns(const text::TextLines& lines, qint64 runBytes)
{
    std::vector<LineRun> runs;
    LineRun run;
    qint64 bytes = 0;
    for (qint32 line = 0; line < lines.count(); ++line) {
        bytes += lineWeight(lines, line);
        if (bytes >= runBytes) {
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
