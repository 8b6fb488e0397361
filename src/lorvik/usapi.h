#pragma once

#include "ACTIVEVOICEPROJECTLib_TLB.h"
#include "classlib/form.h"
#include "classlib/listbox.h"

#include <QTimer>
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <optional>

namespace places {
class PlaceKeeper;
}

// The reader's window: the file's lines in a list, and the hidden speech component that
// reads them aloud one after the other while the listener steers with single keys.
class TForm1 : public classlib::Form {
    Q_OBJECT

public:
    TForm1();
    ~TForm1() override;

    classlib::ListBox* ListBox1;
    ACTIVEVOICEPROJECTLib::TDirectSS* DirectSS1;

    // Checks the command line, hands the speed level to the component, loads the file and
    // starts reading at the first non-empty line.
    void FormCreate(QObject* Sender);
    // The line advance: skips empty lines, hands the line it lands on to the component, marks
    // it in the list and moves on. The component calls it when it has finished a line; the reader
    // calls it itself to start or resume reading.
    void DirectSS1TextDataDone(QObject* Sender, qint32 hi, qint32 lo, qint32 Flags);
    // The listener's keys: pause and resume, one line back or forward, back to the top, back
    // to where the last reading of the file stopped, the speed keys, and close. A command key is
    // taken (Key := 0), so that the list does not look for a line that starts with it.
    void ListBox1KeyPress(QObject* Sender, char& Key);
    // The listener's keys that type no character: back and on by paragraph and by chapter,
    // reading from the line chosen in the list, where am I, the sleep timer and the spoken help.
    // The moves pause, as "-" and "+" do; what the others say is said in the reader's voice.
    void ListBox1Command(QObject* Sender, classlib::ReaderCommand Command);
    // The component lost the line it was reading (the sound server went away, say): the
    // reader pauses just before that line, so that resuming reads it again, and shows why.
    void DirectSS1Error(QObject* Sender, const QString& Description, qint32 TextsLost);

    // The reading state. NextLine is the index of the next line to read: one past the line
    // last handed to the component. It has no bounds of its own.
    qint32 NextLine = 0;
    bool Reading = false; // true while the reader means to go on, false while paused
    // The speed before "/" switched to the maximum.
    qint32 SavedSpeed = 0;
    // The two-digit speed entry: true while the next digit begins a new entry, and the
    // first digit of the entry in progress.
    bool FirstDigitPending = false;
    char FirstDigit = '\0';
    // Whether the last line advance found no line left to read.
    bool EndReached = false;
    // Where the last move went: F3 reads from there where the listener has no list to choose a
    // line in (a text terminal).
    qint32 LastMoveTo = 0;
    // The sleep timer: each F9 adds a step of this length (15 minutes, which the listener is
    // told), up to MaxSleepSteps, and the next turns it off.
    static constexpr int SleepTimerStepMinutes = 15; // what each press of F9 says it adds
    std::chrono::milliseconds SleepTimerStep = std::chrono::minutes(SleepTimerStepMinutes);
    static constexpr int MaxSleepSteps = 8;
    int SleepSteps = 0;

protected:
    // The place is kept as the window closes: Esc, the window manager, the terminal's Ctrl-C.
    void closeEvent(QCloseEvent* event) override;

private:
    void pauseAt(qint32 line);
    void goToRememberedPlace();
    std::optional<qint64> placeToRemember() const;
    void notePlace();
    void keepPlaceNow();

    // Where the listener stopped in this file, kept between runs.
    std::unique_ptr<places::PlaceKeeper> Places;
    QTimer PlaceTimer;
    void toggleMaximumSpeed();
    void enterSpeedDigit(char digit);

    qint32 currentLine() const;
    void moveByParagraph(bool forward);
    void moveByChapter(bool forward);
    void readFromChosenLine();
    void sayWhereAmI();
    void setSleepTimer();
    void sleepTimeUp();
    void lineDone();
    // The sleep timer ran out while a line was being read: the reading stops as it ends.
    bool SleepDue = false;
    QTimer SleepTimer;

    void bookLinesAdded(qint32 firstAdded);
    void bookLinesEnded();
    void tellBookCutShort();
    // Whether the listener was told that the rest of the book could not be read.
    bool BookCutShortTold = false;
};
