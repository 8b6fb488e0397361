// The reader's keys that type no character: by paragraph and chapter, from the line the
// listener chose, where am I, the sleep timer and the spoken help.

#include "usapi.h"

#include "classlib/application.h"
#include "messages/messages.h"
#include "text/codepage.h"
#include "whereami.h"

#include <QtGlobal>

namespace {

void say(const QString& text)
{
    classlib::Application::instance()->announce(text);
}

} // namespace

void TForm1::ListBox1Command(QObject* /*Sender*/, classlib::ReaderCommand Command)
{
    SleepDue = false; // a listener who types is awake
    switch (Command) {
    case classlib::ReaderCommand::Help:
        say(messages::shown(messages::Id::SpokenHelp));
        break;
    case classlib::ReaderCommand::WhereAmI:
        sayWhereAmI();
        break;
    case classlib::ReaderCommand::ReadFromChosen:
        readFromChosenLine();
        break;
    case classlib::ReaderCommand::ParagraphBack:
        moveByParagraph(false);
        break;
    case classlib::ReaderCommand::ParagraphForward:
        moveByParagraph(true);
        break;
    case classlib::ReaderCommand::ChapterBack:
        moveByChapter(false);
        break;
    case classlib::ReaderCommand::ChapterForward:
        moveByChapter(true);
        break;
    case classlib::ReaderCommand::SleepTimer:
        setSleepTimer();
        break;
    }
    notePlace();
}

// The line the listener is at: while reading, the line being read (or the last, once the
// reading has run past it); while paused, the line Enter would read.
qint32 TForm1::currentLine() const
{
    return Reading ? NextLine - 1 : NextLine;
}

// Back to the start of the paragraph being read, or of the one before when paused at a start
// (where the last press went); on to the start of the next. Past the last paragraph, the end:
// there, in a book still coming in, is the first line still to come.
void TForm1::moveByParagraph(bool forward)
{
    const qint32 count = ListBox1->items().count();
    const classlib::TextShape& shape = ListBox1->textShape();
    const qint32 line = currentLine();
    if (forward) {
        pauseAt(shape.paragraphAfter(line, count).value_or(qMax(count, NextLine)));
        return;
    }
    pauseAt(shape.paragraphAtOrBefore(Reading ? line : line - 1).value_or(0));
}

// As by paragraph, by the chapters' headings; where there is none, nothing moves and the
// listener hears why.
void TForm1::moveByChapter(bool forward)
{
    const qint32 count = ListBox1->items().count();
    const classlib::TextShape& shape = ListBox1->textShape();
    if (shape.chapters.empty()) {
        say(messages::shown(messages::Id::NoChapters));
        return;
    }
    const qint32 line = currentLine();
    if (forward) {
        pauseAt(shape.chapterAfter(line).value_or(qMax(count, NextLine)));
        return;
    }
    pauseAt(shape.chapterAtOrBefore(Reading ? line : line - 1).value_or(0));
}

// Reads at once from the line the listener chose in the list. A text terminal shows no list:
// there the reading starts where the last move went.
void TForm1::readFromChosenLine()
{
    const classlib::Application& application = *classlib::Application::instance();
    const std::optional<qint32> chosen =
        application.shownOnScreen() ? ListBox1->currentLine() : std::nullopt;
    DirectSS1->StopSpeech();
    NextLine = chosen.value_or(LastMoveTo);
    Reading = true;
    DirectSS1TextDataDone(this, 0, 0, 0);
}

// Nothing moves: a reading goes on once the message has been said.
void TForm1::sayWhereAmI()
{
    const text::TextLines& lines = ListBox1->items();
    Whereabouts place;
    place.lineCount = lines.count();
    place.line = qBound(0, currentLine(), qMax(0, place.lineCount - 1));
    if (place.lineCount > 0) {
        if (const std::optional<qint32> chapter =
                ListBox1->textShape().chapterAtOrBefore(place.line))
            place.chapter = text::CodePage::system().toUnicode(lines.at(*chapter));
        place.charactersLeft = lines.bytesFrom(place.line);
    }
    place.wordsPerMinute = DirectSS1->Speed();
    say(whereAmIText(place));
}

// Each press adds a step, up to the last, and the next turns the timer off; the listener
// hears the new setting. The time counts from the press.
void TForm1::setSleepTimer()
{
    SleepSteps = SleepSteps == MaxSleepSteps ? 0 : SleepSteps + 1;
    if (SleepSteps == 0) {
        SleepTimer.stop();
        say(messages::shown(messages::Id::SleepOff));
        return;
    }
    SleepTimer.start(SleepSteps * SleepTimerStep);
    say(messages::shown(messages::Id::SleepIn)
            .arg(QLocale().toString(SleepSteps * SleepTimerStepMinutes)));
}

// Time is up: a line being read is heard to its end, and the reading stops there; the
// listener may be asleep, so nothing is said.
void TForm1::sleepTimeUp()
{
    SleepSteps = 0;
    if (!Reading)
        return;
    if (!EndReached && DirectSS1->HasTextsPending()) {
        SleepDue = true;
        return;
    }
    Reading = false; // past the last line, nothing is being read
    keepPlaceNow();
}

// The line being read when time ran out has been heard: the reading pauses before the next,
// which Enter reads.
void TForm1::lineDone()
{
    SleepDue = false;
    Reading = false;
    keepPlaceNow();
}
