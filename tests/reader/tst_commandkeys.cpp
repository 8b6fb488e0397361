// The listener's keys that type no character (by paragraph and chapter, from the chosen line,
// where am I, the sleep timer, the spoken help), typed into the real window, against the
// recording speech component, on a book and on text files.

#include "readerfixture.h"

#include "messages/messages.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>

namespace {

// A short story with two chapters. As a text file its lines are these; as a book (LORVIK_LIVRO=1)
// a heading or a sentence to a line: 0 "Capítulo 1", 1 "Era uma vez um gato.", 2 "Ele miava
// baixo.", 3 "Um dia saiu.", 4 "Capítulo 2", 5 "O cão latia.", 6 "Muito alto.".
const QByteArray Story("Capítulo 1\n"
                       "\n"
                       "Era uma vez um gato. Ele miava baixo.\n"
                       "\n"
                       "Um dia saiu.\n"
                       "\n"
                       "Capítulo 2\n"
                       "\n"
                       "O cão latia. Muito alto.\n");
// No empty line: a paragraph to each line, and a chapter title is a line of its own.
const QByteArray Verses("Parte I\n"
                        "rosa\n"
                        "cravo\n"
                        "Parte II\n"
                        "lirio\n");
// Paragraphs and no chapter.
const QByteArray Notes("um\n"
                       "dois\n"
                       "\n"
                       "tres\n"
                       "quatro\n");

enum class Opened { StoryAsText, StoryAsBook, Verses, Notes };

QByteArray contentOf(Opened opened)
{
    switch (opened) {
    case Opened::StoryAsText:
    case Opened::StoryAsBook:
        return Story;
    case Opened::Verses:
        return Verses;
    case Opened::Notes:
        return Notes;
    }
    return {};
}

// Reads a book as a text read as a book is, for as long as this lives.
class BookReading {
public:
    explicit BookReading(bool on)
        : on_(on)
    {
        if (on_)
            qputenv("LORVIK_LIVRO", "1");
    }
    ~BookReading()
    {
        if (on_)
            qunsetenv("LORVIK_LIVRO");
    }
    BookReading(const BookReading&) = delete;
    BookReading& operator=(const BookReading&) = delete;

private:
    bool on_;
};

// Types a sequence: "h" F1, "w" F2, "r" F3, "p" F5, "n" F6, "c" F7, "k" F8, "t" F9; "U", "D", "G"
// and "H" Ctrl with Up, Down, Page Up and Page Down; "E" the keypad's Enter, " " Space, "+" and
// "-" the keypad's; "F" no key but the component finishing the text it speaks.
bool play(ReaderFixture& reader, const QString& sequence)
{
    QWidget* list = reader.form().ListBox1;
    for (const QChar step : sequence) {
        switch (step.unicode()) {
        case 'F':
            if (!reader.finishText())
                return false;
            break;
        case 'h':
            QTest::keyClick(list, Qt::Key_F1);
            break;
        case 'w':
            QTest::keyClick(list, Qt::Key_F2);
            break;
        case 'r':
            QTest::keyClick(list, Qt::Key_F3);
            break;
        case 'p':
            QTest::keyClick(list, Qt::Key_F5);
            break;
        case 'n':
            QTest::keyClick(list, Qt::Key_F6);
            break;
        case 'c':
            QTest::keyClick(list, Qt::Key_F7);
            break;
        case 'k':
            QTest::keyClick(list, Qt::Key_F8);
            break;
        case 't':
            QTest::keyClick(list, Qt::Key_F9);
            break;
        case 'U':
            QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
            break;
        case 'D':
            QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
            break;
        case 'G':
            QTest::keyClick(list, Qt::Key_PageUp, Qt::ControlModifier);
            break;
        case 'H':
            QTest::keyClick(list, Qt::Key_PageDown, Qt::ControlModifier);
            break;
        case 'E':
            QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
            break;
        default:
            QTest::keyClick(list, step.toLatin1(), Qt::KeypadModifier);
            break;
        }
    }
    return true;
}

// The reader on the content, once all its lines are in.
std::unique_ptr<ReaderFixture> openReader(Opened opened)
{
    const BookReading book(opened == Opened::StoryAsBook);
    auto reader = std::make_unique<ReaderFixture>(contentOf(opened));
    if (!QTest::qWaitFor([&] { return !reader->form().ListBox1->growing(); }, 10000))
        return nullptr;
    return reader;
}

} // namespace

Q_DECLARE_METATYPE(Opened)

class TestCommandKeys : public QObject {
    Q_OBJECT

private slots:
    void bookIsCutAsTheRowsSay();
    void keySequences_data();
    void keySequences();
    void readFromChosenLine_data();
    void readFromChosenLine();
    void whereAmIInALongText();
    void sleepTimerStopsAtTheEndOfTheLine();
    void sleepTimerTurnedOffReadsOn();
    void commandKeysLeaveTheListWhereItIs();
};

// The rows below count the book's lines as the story's comment says.
void TestCommandKeys::bookIsCutAsTheRowsSay()
{
    const auto reader = openReader(Opened::StoryAsBook);
    QVERIFY(reader);
    const text::TextLines& lines = reader->form().ListBox1->items();
    QStringList got;
    for (qint32 line = 0; line < lines.count(); ++line)
        got << QString::fromUtf8(lines.at(line));
    QCOMPARE(got, QStringList({"Capítulo 1", "Era uma vez um gato.", "Ele miava baixo.",
                               "Um dia saiu.", "Capítulo 2", "O cão latia.", "Muito alto."}));
}

void TestCommandKeys::keySequences_data()
{
    QTest::addColumn<Opened>("opened");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("nextLine");
    QTest::addColumn<bool>("reading");

    const QString stop = QStringLiteral("StopSpeech");
    const auto speak = [](const QString& text) { return "Speak " + text; };
    const auto message = [](const QString& text) {
        return QStringList{"SpeakMessage " + text, "StopMessage"};
    };
    const QString speed = QStringLiteral("Speed -> 175");

    // The book: paragraphs begin at 0, 1, 3, 4, 5; chapters at 0 and 4.
    QTest::newRow("book: F6 while reading the first line goes to the next paragraph, paused")
        << Opened::StoryAsBook << ""
        << "n" << QStringList{stop} << 1 << false;
    QTest::newRow("book: F6 then Enter reads the paragraph's first line")
        << Opened::StoryAsBook << "F"
        << "nE" << QStringList{stop, stop, speak("Um dia saiu.")} << 4 << true;
    QTest::newRow("book: F5 within a paragraph goes back to its start")
        << Opened::StoryAsBook << "FF"
        << "pE" << QStringList{stop, stop, speak("Era uma vez um gato.")} << 2 << true;
    QTest::newRow("book: F5 again at the start goes to the paragraph before")
        << Opened::StoryAsBook << "FFF"
        << "ppE" << QStringList{stop, stop, stop, speak("Era uma vez um gato.")} << 2 << true;
    QTest::newRow("book: Ctrl+Up and Ctrl+Down as F5 and F6")
        << Opened::StoryAsBook << "FF"
        << "UDD" << QStringList{stop, stop, stop} << 4 << false;
    QTest::newRow("book: F8 to the next chapter's heading")
        << Opened::StoryAsBook << ""
        << "kE" << QStringList{stop, stop, speak("Capítulo 2")} << 5 << true;
    QTest::newRow("book: F7 back to the heading of the chapter being read, then the one before")
        << Opened::StoryAsBook << "FFFFF"
        << "cc" << QStringList{stop, stop} << 0 << false;
    QTest::newRow("book: Ctrl+Page Down and Page Up as F8 and F7")
        << Opened::StoryAsBook << ""
        << "HG" << QStringList{stop, stop} << 0 << false;
    QTest::newRow("book: F8 in the last chapter goes to the end, where Enter reads nothing")
        << Opened::StoryAsBook << "FFFFF"
        << "kE" << QStringList{stop, stop} << 8 << true;
    QTest::newRow("book: F6 past the last paragraph, the end")
        << Opened::StoryAsBook << "FFFFF"
        << "n" << QStringList{stop} << 7 << false;
    QTest::newRow("book: F5 at the first line stays at the top")
        << Opened::StoryAsBook << ""
        << "ppE" << QStringList{stop, stop, stop, speak("Capítulo 1")} << 1 << true;
    QTest::newRow("book: a move after a pause counts from the line Enter would read")
        << Opened::StoryAsBook << "F "
        << "n" << QStringList{stop} << 3 << false;

    // The story as a text: paragraphs at 0, 2, 4, 6, 8; chapters at 0 and 6.
    QTest::newRow("text: F6 skips the empty lines to the next paragraph")
        << Opened::StoryAsText << ""
        << "nE" << QStringList{stop, stop, speak("Era uma vez um gato. Ele miava baixo.")} << 3
        << true;
    QTest::newRow("text: F8, F8, F7 by chapter headings")
        << Opened::StoryAsText << ""
        << "kkcE" << QStringList{stop, stop, stop, stop, speak("Capítulo 2")} << 7 << true;
    QTest::newRow("text: F5 from the last line back a paragraph at a time")
        << Opened::StoryAsText << "FFFF"
        << "pppE" << QStringList{stop, stop, stop, stop, speak("Um dia saiu.")} << 5 << true;
    QTest::newRow("verses: a paragraph to each line")
        << Opened::Verses << ""
        << "nnpE" << QStringList{stop, stop, stop, stop, speak("rosa")} << 2 << true;
    QTest::newRow("verses: a chapter title alone on its line")
        << Opened::Verses << ""
        << "kE" << QStringList{stop, stop, speak("Parte II")} << 4 << true;
    QTest::newRow("no chapters: F7 and F8 say so and nothing moves; the next key silences it")
        << Opened::Notes << ""
        << "ck" << message("Sem capítulos") + QStringList{"SpeakMessage Sem capítulos"} << 1
        << true;
    QTest::newRow("no chapters: F6 still moves by paragraph")
        << Opened::Notes << ""
        << "nE" << QStringList{stop, stop, speak("tres")} << 4 << true;

    // What is said: nothing moves, and the reading goes on.
    QTest::newRow("book: where am I, in the second chapter")
        << Opened::StoryAsBook << "FFFFF"
        << "w"
        << QStringList{speed, "SpeakMessage Capítulo 2. Linha 6 de 7, 85 por cento; tempo "
                              "restante: menos de um minuto"}
        << 6 << true;
    QTest::newRow("text: where am I, paused, before any chapter's line")
        << Opened::Notes << "F "
        << "w"
        << QStringList{speed, "SpeakMessage Linha 3 de 5, 60 por cento; tempo restante: menos de "
                              "um minuto"}
        << 2 << false;
    QTest::newRow("the next key silences where am I, and does what it does")
        << Opened::Notes << ""
        << "wn"
        << QStringList{speed,
                       "SpeakMessage Linha 1 de 5, 20 por cento; tempo restante: menos de "
                       "um minuto",
                       "StopMessage", stop}
        << 3 << false;
    QTest::newRow("help, silenced by the next key")
        << Opened::Notes << ""
        << "h "
        << QStringList{"SpeakMessage " + messages::shown(messages::Id::SpokenHelp), "StopMessage",
                       stop}
        << 1 << false;
    QTest::newRow("sleep timer: each press says the new setting, the ninth turns it off")
        << Opened::Notes << ""
        << "ttttttttt"
        << message("Parar em 15 minutos") + message("Parar em 30 minutos") +
               message("Parar em 45 minutos") + message("Parar em 60 minutos") +
               message("Parar em 75 minutos") + message("Parar em 90 minutos") +
               message("Parar em 105 minutos") + message("Parar em 120 minutos") +
               QStringList{"SpeakMessage Temporizador desligado"}
        << 1 << true;
}

void TestCommandKeys::keySequences()
{
    QFETCH(Opened, opened);
    QFETCH(QString, before);
    QFETCH(QString, keys);
    QFETCH(QStringList, calls);
    QFETCH(int, nextLine);
    QFETCH(bool, reading);

    const auto reader = openReader(opened);
    QVERIFY(reader);
    QVERIFY(play(*reader, before));
    reader->speech().calls.clear();

    QVERIFY(play(*reader, keys));

    QCOMPARE(reader->speech().calls, calls);
    QCOMPARE(reader->form().NextLine, nextLine);
    QCOMPARE(reader->form().Reading, reading);
    QVERIFY(reader->boxes().isEmpty());
}

// F3 and a double click read at once from the line chosen in the list; in a text terminal,
// which shows no list, F3 reads from where the last move went.
void TestCommandKeys::readFromChosenLine_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("chosenRow"); // -1: none chosen
    QTest::addColumn<bool>("onScreen");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<QString>("spoken");
    QTest::addColumn<int>("nextLine");

    QTest::newRow("F3 while reading") << "" << 3 << true << false << "tres" << 4;
    QTest::newRow("F3 while paused") << " " << 4 << true << false << "quatro" << 5;
    QTest::newRow("F3 on an empty line reads the next") << "" << 2 << true << false << "tres" << 4;
    QTest::newRow("a double click on a line") << "" << 1 << true << true << "dois" << 2;
    QTest::newRow("nothing chosen: from the last move")
        << "n" << -1 << true << false << "tres" << 4;
    QTest::newRow("in a terminal: from the last move, whatever the list's current line")
        << "n" << 0 << false << false << "tres" << 4;
}

void TestCommandKeys::readFromChosenLine()
{
    QFETCH(QString, before);
    QFETCH(int, chosenRow);
    QFETCH(bool, onScreen);
    QFETCH(bool, doubleClick);
    QFETCH(QString, spoken);
    QFETCH(int, nextLine);

    const auto reader = openReader(Opened::Notes);
    QVERIFY(reader);
    classlib::ListBox& list = *reader->form().ListBox1;
    classlib::Application::instance()->setShownOnScreen(onScreen);
    QVERIFY(play(*reader, before));
    if (chosenRow >= 0)
        list.setCurrentIndex(list.model()->index(chosenRow, 0));
    const int currentBefore = list.currentIndex().row();
    reader->speech().calls.clear();

    if (doubleClick) {
        classlib::Application::instance()->showMainForm();
        QVERIFY(QTest::qWaitForWindowExposed(&reader->form()));
        const QPoint onRow = list.visualRect(list.model()->index(chosenRow, 0)).center();
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, onRow);
    } else {
        QVERIFY(play(*reader, "r"));
    }

    QCOMPARE(reader->speech().calls, QStringList({"StopSpeech", "Speak " + spoken}));
    QCOMPARE(reader->form().NextLine, nextLine);
    QVERIFY(reader->form().Reading);
    QCOMPARE(list.currentIndex().row(), currentBefore);
}

// Numbers as the locale writes them, and the time the rest takes at the voice's speed: from
// line 1,234 of 1,500 lines of 60 characters, 267 lines of 61 bytes at 175 words of 6
// characters a minute is 15.5 minutes.
void TestCommandKeys::whereAmIInALongText()
{
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QByteArray text;
    for (int line = 1; line <= 1500; ++line)
        text += QByteArray::number(line).rightJustified(60, 'x') + '\n';
    ReaderFixture reader(text);
    classlib::ListBox& list = *reader.form().ListBox1;
    list.setCurrentIndex(list.model()->index(1233, 0));
    QVERIFY(play(reader, "r"));
    reader.speech().calls.clear();

    QVERIFY(play(reader, "w"));
    QLocale::setDefault(QLocale::c());
    QCOMPARE(reader.speech().calls,
             QStringList({"Speed -> 175", "SpeakMessage Linha 1.234 de 1.500, 82 por cento; tempo "
                                          "restante: 16 minutos"}));
    QVERIFY(reader.form().Reading);
    QCOMPARE(reader.speech().withComponent,
             QStringList({QByteArray::number(1234).rightJustified(60, 'x')}));
}

// On a timer of 40 ms a step: the line being read when the time is up is heard to its end, and
// the reading pauses there, the place kept; Enter reads on.
void TestCommandKeys::sleepTimerStopsAtTheEndOfTheLine()
{
    const auto reader = openReader(Opened::Notes);
    QVERIFY(reader);
    reader->form().SleepTimerStep = std::chrono::milliseconds(40);
    QVERIFY(play(*reader, "tt")); // 80 ms
    QTest::qWait(200);
    QVERIFY(reader->form().Reading);
    QCOMPARE(reader->speech().withComponent, QStringList({"um"}));
    QVERIFY(!reader->speech().calls.contains("StopSpeech"));
    reader->speech().calls.clear();

    QVERIFY(play(*reader, "F"));
    QVERIFY(reader->speech().calls.isEmpty());
    QVERIFY(!reader->form().Reading);
    QCOMPARE(reader->form().NextLine, 1);
    QCOMPARE(reader->form().SleepSteps, 0);

    QVERIFY(play(*reader, "E")); // which silences the timer's last message
    QCOMPARE(reader->speech().calls, QStringList({"StopMessage", "StopSpeech", "Speak dois"}));
}

void TestCommandKeys::sleepTimerTurnedOffReadsOn()
{
    const auto reader = openReader(Opened::Notes);
    QVERIFY(reader);
    reader->form().SleepTimerStep = std::chrono::milliseconds(40);
    QVERIFY(play(*reader, "ttttttttt"));
    QTest::qWait(400);
    reader->speech().calls.clear();

    QVERIFY(play(*reader, "F"));
    QCOMPARE(reader->speech().calls, QStringList({"Speak dois"}));
    QVERIFY(reader->form().Reading);
}

// The moves are the reader's: the list's current line and selection stay where the listener
// left them, and F3 reads from there without moving it.
void TestCommandKeys::commandKeysLeaveTheListWhereItIs()
{
    const auto reader = openReader(Opened::StoryAsBook);
    QVERIFY(reader);
    classlib::ListBox& list = *reader->form().ListBox1;
    list.setCurrentIndex(list.model()->index(2, 0));
    const QModelIndexList selected = list.selectionModel()->selectedIndexes();
    QSignalSpy moved(list.selectionModel(), &QItemSelectionModel::currentChanged);

    QVERIFY(play(*reader, "npkcUDHGwrht"));
    QCOMPARE(moved.count(), 0);
    QCOMPARE(list.currentIndex().row(), 2);
    QCOMPARE(list.selectionModel()->selectedIndexes(), selected);
}

QTEST_MAIN(TestCommandKeys)
#include "tst_commandkeys.moc"
