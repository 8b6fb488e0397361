#pragma once

#include <QString>
#include <QtGlobal>

namespace gravar {

// How far an export has come.
struct ExportProgress {
    double textDone = 0;            // the share of the text whose sound is written, 0 to 1
    qint64 audioMilliseconds = 0;   // the sound written
    qint64 elapsedMilliseconds = 0; // since the export started
};

// "42% do texto  áudio 0:12:34  decorrido 0:00:21  restante 0:00:29": the remaining time
// reckoned from the pace so far, "--:--:--" until there is a pace.
QString progressText(const ExportProgress& progress);

// The progress line on standard error, rewritten in place, shown only when standard error is
// a terminal: redirected to a file or a pipe, it would only fill it.
class ProgressLine {
public:
    ProgressLine();

    void show(const ExportProgress& progress);
    // Ends the line, so that what follows starts on a line of its own.
    void end();

private:
    bool terminal_ = false;
    bool open_ = false;
};

} // namespace gravar
