#include "usapi.h"

#include "classlib/application.h"
#include "documents/block.h"
#include "logging/categories.h"
#include "messages/messages.h"
#include "places/placekeeper.h"
#include "speech/speedlevels.h"
#include "text/codepage.h"
#include "text/spokenlines.h"
#include "text/toint32.h"

#include <QGuiApplication>
#include <QLoggingCategory>

#include <array>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcReader, logging::reader)

constexpr char EnterKey = 13;
constexpr char EscKey = 27;
constexpr char SpaceKey = 32;
const QString UsageText = messages::shown(messages::Id::Usage);
const QString InvalidFileText = messages::shown(messages::Id::InvalidFile);
const QString NoPlaceText = messages::shown(messages::Id::NoPlace);
const QString ChangedFileText = messages::shown(messages::Id::FileChanged);
const QString ProtectedBookText = messages::shown(messages::Id::ProtectedBook);
const QString BookCutShortText = messages::shown(messages::Id::BookCutShort);

// How often the place is kept while reading: what a crash or a power cut can lose at most.
constexpr int PlaceKeepingMilliseconds = 5000;

// The window definition: places and sizes in pixels at 96 pixels per inch.
const classlib::FormDefinition Form1Definition{
    .caption = QStringLiteral("Lorvik SAPI"),
    .bounds = {.left = 311, .top = 146, .width = 306, .height = 222},
    .background = QPalette::Button,
    .textColor = QPalette::WindowText,
    .font = {.family = QStringLiteral("MS Sans Serif"), .height = -11},
    .pixelsPerInch = 96,
};

const classlib::ListBoxDefinition ListBox1Definition{
    .bounds = {.left = 0, .top = 0, .width = 297, .height = 193},
};

// The speech component's own saved state, as it stored it: a header word, its extent in
// hundredths of a millimetre, and thirteen 16-bit values, each tagged with its variant type.
QByteArray directSS1ControlData()
{
    constexpr std::array<quint8, 64> bytes{
        0x02, 0x02, 0x00, 0x00, // header word 514
        0x10, 0x05, 0x00, 0x00, // extent width 1296
        0xE4, 0x05, 0x00, 0x00, // extent height 1508
        0x02, 0x00, 0,    0,    0x02, 0x00, 0,    0,    0x02, 0x00, 180,  0,    0x02,
        0x00, 130,  0,    0x02, 0x00, 0,    0,    0x02, 0x00, 50,   0,    0x02, 0x00,
        230,  0,    0x02, 0x00, 240,  0,    0x02, 0x00, 0,    0,    0x02, 0x00, 1,
        0,    0x02, 0x00, 1,    0,    0x02, 0x00, 1,    0,    0x02, 0x00, 0,    0,
    };
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

const classlib::ControlDefinition DirectSS1Definition{
    .bounds = {.left = 176, .top = 32, .width = 49, .height = 57},
    .visible = false,
    .controlData = directSS1ControlData(),
};

// Tells the user why the program ends, in a box (its text also on the terminal), and ends it.
[[noreturn]] void endWithMessage(const QString& text)
{
    classlib::Application* application = classlib::Application::instance();
    application->showMessage(text);
    application->terminate();
}

} // namespace

TForm1::TForm1()
    : classlib::Form(Form1Definition)
    , ListBox1(new classlib::ListBox(this, ListBox1Definition))
    , DirectSS1(new ACTIVEVOICEPROJECTLib::TDirectSS(this, DirectSS1Definition))
{
    ListBox1->setFocus(Qt::OtherFocusReason);
    OnCreate = [this](QObject* sender) { FormCreate(sender); };
    ListBox1->OnKeyPress = [this](QObject* sender, char& key) { ListBox1KeyPress(sender, key); };
    ListBox1->OnCommand = [this](QObject* sender, classlib::ReaderCommand command) {
        ListBox1Command(sender, command);
    };
    DirectSS1->OnTextDataDone = [this](QObject* sender, qint32 hi, qint32 lo, qint32 flags) {
        if (SleepDue)
            lineDone();
        else
            DirectSS1TextDataDone(sender, hi, lo, flags);
    };
    SleepTimer.setSingleShot(true);
    QObject::connect(&SleepTimer, &QTimer::timeout, this, &TForm1::sleepTimeUp);
    DirectSS1->OnError = [this](QObject* sender, const QString& description, qint32 textsLost) {
        DirectSS1Error(sender, description, textsLost);
    };
    QObject::connect(ListBox1, &classlib::ListBox::linesAdded, this, &TForm1::bookLinesAdded);
    QObject::connect(ListBox1, &classlib::ListBox::linesEnded, this, &TForm1::bookLinesEnded);
    // A listener who cannot see the screen hears every box in the reader's own voice.
    classlib::Application::instance()->setMessageVoice(DirectSS1);
    PlaceTimer.setInterval(PlaceKeepingMilliseconds);
    QObject::connect(&PlaceTimer, &QTimer::timeout, this, [this] { Places->keep(); });
    // The place is also kept as the program ends without the window closing: the desktop
    // session ending, say.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, this, &TForm1::keepPlaceNow);
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, this, &TForm1::keepPlaceNow);
}

TForm1::~TForm1()
{
    classlib::Application* application = classlib::Application::instance();
    if (application && application->messageVoice() == DirectSS1)
        application->setMessageVoice(nullptr);
}

void TForm1::FormCreate(QObject* /*Sender*/)
{
    const classlib::Application& application = *classlib::Application::instance();
    if (application.paramCount() < 1)
        endWithMessage(UsageText);
    DirectSS1->SetSpeedLevel(application.paramCount() >= 2
                                 ? speech::speedlevel::fromArgument(application.paramStr(2))
                                 : speech::speedlevel::normal);
    try {
        ListBox1->loadFromFile(application.paramStr(1));
    } catch (const documents::DocumentError& failure) {
        qCWarning(lcReader).noquote() << QString::fromUtf8(failure.what());
        endWithMessage(failure.protectedContent() ? ProtectedBookText : InvalidFileText);
    } catch (const std::exception& failure) {
        qCWarning(lcReader).noquote() << QString::fromUtf8(failure.what());
        endWithMessage(InvalidFileText);
    }
    // The place is the loaded file's, under the name the user gave it, byte for byte, and as
    // its lines were cut (a book's conversion).
    Places = std::make_unique<places::PlaceKeeper>(ListBox1->loadedFile(), application.paramStr(1),
                                                   places::Settings::fromEnvironment(),
                                                   ListBox1->reading());
    PlaceTimer.start();
    NextLine = 0;
    Reading = true;
    DirectSS1TextDataDone(this, 0, 0, 0);
    FirstDigitPending = true;
}

void TForm1::DirectSS1TextDataDone(QObject* /*Sender*/, qint32 /*hi*/, qint32 /*lo*/,
                                   qint32 /*Flags*/)
{
    const text::TextLines& lines = ListBox1->items();
    while (NextLine < lines.count() - 1 && !text::isSpoken(lines.at(NextLine)))
        ++NextLine;
    EndReached = !(NextLine < lines.count() && text::isSpoken(lines.at(NextLine)));
    if (!EndReached) {
        DirectSS1->Speak(text::CodePage::system().toUnicode(lines.at(NextLine)));
        ListBox1->setMarkedRow(NextLine);
    }
    ++NextLine;
    notePlace();
    if (EndReached)
        tellBookCutShort();
}

// A book's lines come in while it is read: a reading that ran out of them goes on with the
// first that came, as though it had been there all along.
void TForm1::bookLinesAdded(qint32 firstAdded)
{
    if (!(Reading && EndReached) || DirectSS1->HasTextsPending())
        return;
    NextLine = firstAdded;
    DirectSS1TextDataDone(this, 0, 0, 0);
}

// No more of the book will come: a reading that ran out of lines has reached the end, and
// hears now why, if the rest of the book was lost.
void TForm1::bookLinesEnded()
{
    notePlace();
    if (Reading && EndReached)
        tellBookCutShort();
}

// Once, when the reading has read all that came of a book whose rest could not be read.
void TForm1::tellBookCutShort()
{
    if (ListBox1->growing() || !ListBox1->cutShort() || BookCutShortTold)
        return;
    BookCutShortTold = true;
    qCWarning(lcReader).noquote() << "the rest of the book cannot be read:"
                                  << *ListBox1->cutShort();
    classlib::Application::instance()->showMessage(BookCutShortText);
}

void TForm1::DirectSS1Error(QObject* /*Sender*/, const QString& Description, qint32 TextsLost)
{
    Reading = false;
    // At most one line is with the component at a time, and NextLine is one past it.
    if (TextsLost > 0)
        --NextLine;
    notePlace();
    throw components::ComponentError(Description.toStdString());
}

void TForm1::ListBox1KeyPress(QObject* /*Sender*/, char& Key)
{
    // A command is the reader's alone: the list's type-ahead would move its current line to
    // one that starts with the key, and a screen reader would announce that line over the
    // reading. Other characters are left to the list.
    const char typed = std::exchange(Key, '\0');
    SleepDue = false; // a listener who types is awake
    switch (typed) {
    case EnterKey:
    case SpaceKey:
        DirectSS1->StopSpeech();
        Reading = !Reading;
        if (Reading)
            DirectSS1TextDataDone(this, 0, 0, 0);
        break;
    case EscKey:
        close(); // speech goes with the window
        break;
    case '*':
        pauseAt(0);
        break;
    case '+':
        pauseAt(NextLine + 1);
        break;
    case '-':
        pauseAt(NextLine - 1);
        break;
    case '/':
        toggleMaximumSpeed();
        break;
    // The keypad's decimal key types either, as the keyboard layout has it.
    case '.':
    case ',':
        goToRememberedPlace();
        break;
    default:
        if (typed >= '0' && typed <= '9')
            enterSpeedDigit(typed);
        else
            Key = typed;
        break;
    }
    notePlace();
}

void TForm1::pauseAt(qint32 line)
{
    DirectSS1->StopSpeech();
    Reading = false;
    NextLine = line;
    LastMoveTo = line;
}

// Pauses at the line where the last reading of this file stopped; where there is none to go
// to, nothing moves and the listener hears why.
void TForm1::goToRememberedPlace()
{
    // No file was loaded when the window's creation failed before it.
    const places::Recalled recalled = Places ? Places->recalled() : places::Recalled{};
    switch (recalled.kind) {
    case places::Recalled::Kind::Line:
        pauseAt(qint32(qMin<qint64>(recalled.line, ListBox1->items().count())));
        break;
    case places::Recalled::Kind::Changed:
        classlib::Application::instance()->announce(ChangedFileText);
        break;
    case places::Recalled::Kind::Nothing:
        classlib::Application::instance()->announce(NoPlaceText);
        break;
    }
}

// The line a reading resumed now would begin with, as Enter would resume it: while reading,
// the line with the component (one cut short is heard again from its start); while paused,
// NextLine. Nothing once the reading has run past the last line: the place is forgotten.
std::optional<qint64> TForm1::placeToRemember() const
{
    const qint64 line = currentLine();
    const qint32 count = ListBox1->items().count();
    // Past the lines of a book still coming in, the place is the first line still to come.
    if ((Reading && EndReached) || line >= count)
        return ListBox1->growing() ? std::optional<qint64>(count) : std::nullopt;
    return qMax<qint64>(line, 0);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    keepPlaceNow();
    classlib::Form::closeEvent(event);
}

// The place is noted as it moves, and written every few seconds and as the program ends.
void TForm1::notePlace()
{
    if (Places)
        Places->at(placeToRemember());
}

void TForm1::keepPlaceNow()
{
    notePlace();
    if (Places)
        Places->keepNow();
}

// Switches between the component's maximum speed and the speed it had before, and pauses;
// every read and write is its own call on the component.
void TForm1::toggleMaximumSpeed()
{
    DirectSS1->StopSpeech();
    Reading = false;
    const qint32 speed = DirectSS1->Speed();
    const qint32 maxSpeed = DirectSS1->MaxSpeed();
    if (speed == maxSpeed) {
        DirectSS1->SetSpeed(SavedSpeed);
    } else {
        SavedSpeed = DirectSS1->Speed();
        DirectSS1->SetSpeed(DirectSS1->MaxSpeed());
    }
}

// Two digits make a speed level from 00 to 99. The first silences the line being read; the
// second sets the level and reads on from the line after the one that was cut short. When
// Enter has resumed the reading in between, that line goes on and the next follows it: a
// second line handed over beside it would be dropped unheard by the next pause.
void TForm1::enterSpeedDigit(char digit)
{
    if (FirstDigitPending) {
        DirectSS1->StopSpeech();
        FirstDigit = digit;
        FirstDigitPending = false;
        return;
    }
    const char entry[] = {FirstDigit, digit};
    DirectSS1->SetSpeedLevel(text::toInt32(QByteArrayView(entry, 2)).value);
    Reading = true;
    if (!DirectSS1->HasTextsPending())
        DirectSS1TextDataDone(this, 0, 0, 0);
    FirstDigitPending = true;
}
