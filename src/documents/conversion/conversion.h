#pragma once

#include "documents/conversion/conversionstream.h"
#include "posix/filedescriptor.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <optional>

namespace documents {

// A book converted to lines by the conversion program, in a process of its own, so that a
// fault in a format's library (a crash, a loop, memory without end) costs the reader nothing but
// the rest of that book: the lines come in as they are converted, and what came in stays
// readable whatever happens to the process afterwards.
class Conversion : public QObject {
    Q_OBJECT

public:
    // Which way of cutting books into lines this is: raised whenever a change to a reader or
    // to the sentences would cut any book into other lines, so that a place remembered in a
    // book by an earlier way is not taken for a line of this one.
    static constexpr int LinesVersion = 1;

    // The conversion program beside the running program, where the build and the install both
    // put it: <bin>/../libexec/lorvik/lorvik-conversor.
    static QString installedProgram();

    // A conversion of the book open at `book` by `program` with `arguments`, not yet started.
    Conversion(QString program, QStringList arguments, posix::FileDescriptor book,
               QObject* parent = nullptr);
    // Ends the process if it still runs.
    ~Conversion() override;

    // Starts the process and waits until the first lines are in, or the book has ended or
    // failed: a book's reading starts as soon as it has something to read. Throws DocumentError
    // when the book cannot be read at all (it failed before any line came); a failure after
    // that is told by failed(), then or later.
    void startAndWaitForFirstLines();
    // Waits until the whole book is in; throws DocumentError if it fails first, however many
    // lines came before.
    void waitUntilEnded();

    bool running() const { return stream_.state() == conversionstream::Decoder::State::Reading; }
    const std::optional<QString>& title() const { return stream_.title(); }

signals:
    // Lines converted, in order; also emitted while the waits above run.
    void linesArrived(const documents::BookLines& lines);
    // The book came in whole.
    void ended();
    // The rest of the book cannot be read: the lines that came before stay good.
    void failed(const QString& reason, bool protectedContent);

private:
    void readOutput();
    void logDiagnostics();
    void processEnded();
    void stalled();
    void failWith(const QString& reason);
    // Waits for output at most the stall time; false when none came.
    bool waitForOutput();
    void throwIfFailed() const;

    QString program_;
    QStringList arguments_;
    posix::FileDescriptor book_;
    QProcess process_;
    QTimer stallTimer_;
    conversionstream::Decoder stream_;
    int linesIn_ = 0;
};

} // namespace documents
