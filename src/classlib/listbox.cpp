#include "classlib/listbox.h"

#include "classlib/guard.h"
#include "classlib/linelistmodel.h"
#include "classlib/linesearch.h"
#include "documents/block.h"
#include "documents/format.h"
#include "text/codepage.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <fcntl.h>
#include <sys/stat.h>

namespace classlib {

namespace {

// The font at the size of the desktop's own font, which a listener with low vision may have
// made large; the rows' height follows it.
QFont desktopSized(QFont font)
{
    const QFont desktop = QApplication::font();
    if (desktop.pointSizeF() > 0)
        font.setPointSizeF(desktop.pointSizeF());
    else
        font.setPixelSize(desktop.pixelSize());
    return font;
}

// LORVIK_LIVRO=1: a text file is read as a book, its lines joined into paragraphs and cut
// into sentences.
bool textsReadAsBooks()
{
    return qEnvironmentVariable("LORVIK_LIVRO").trimmed() == QLatin1String("1");
}

// The file at path open, when it is a book to convert; none for a text file to read as one
// (or one that cannot be opened, which the text's reading reports). Opened once, so that what
// is told apart is the very file converted.
std::optional<posix::FileDescriptor> openBook(const QByteArray& path, QStringList& arguments)
{
    // Only a regular file can be a book. Anything else is not even opened here: opening a
    // named pipe would let its writer in, and closing it again would end that writer's text.
    struct stat status {};
    if (::stat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // Not blocking, should a named pipe have taken the file's place since.
    posix::FileDescriptor file(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    const QByteArray opened = "/proc/self/fd/" + QByteArray::number(file.get());
    if (documents::detectFormat(opened) != documents::Format::PlainText)
        return file;
    // A name that says a book whose content is none (a damaged download, a file renamed) is
    // not read as text: its bytes would be noise.
    static const QList<QByteArray> bookSuffixes{".epub", ".pdf", ".docx", ".odt", ".fb2"};
    const QByteArray lowerPath = path.toLower();
    for (const QByteArray& suffix : bookSuffixes)
        if (lowerPath.endsWith(suffix))
            throw documents::DocumentError("named as a book (" + suffix.toStdString() +
                                           ") but is none");
    if (!textsReadAsBooks())
        return std::nullopt;
    arguments = {QStringLiteral("--texto-como-livro")};
    return file;
}

} // namespace

ListBox::ListBox(QWidget* parent, const ListBoxDefinition& definition)
    : LineListView(parent)
    , model_(new LineListModel(this))
{
    // Placed where the definition says and not in a layout: it keeps its place and size
    // when the window is resized.
    const Bounds& bounds = definition.bounds;
    setGeometry(bounds.left, bounds.top, bounds.width, bounds.height);
    setFont(desktopSized(font()));
    setFocusPolicy(Qt::StrongFocus);
    setModel(model_);
    connect(model_, &LineListModel::linesAdded, this, &ListBox::linesAdded);
    connect(model_, &LineListModel::linesEnded, this, &ListBox::linesEnded);
    // A child of the model: it goes with the lines it reads, once the model has cleared them.
    setSearch(new LineSearch(*model_, model_));
}

ListBox::~ListBox() = default;

const text::TextLines& ListBox::items() const
{
    return model_->lines();
}

const posix::FileDescriptor& ListBox::loadedFile() const
{
    return model_->lines().loadedFile();
}

void ListBox::loadFromFile(const QByteArray& path)
{
    // Emptied first, so that a failure leaves the list empty and the old text is gone
    // before the new one is read.
    model_->clear();
    setAccessibleName({});
    QStringList arguments;
    if (std::optional<posix::FileDescriptor> book = openBook(path, arguments))
        model_->readBook(std::move(*book), arguments);
    else
        model_->readFile(path);
    setAccessibleName(QFileInfo(QFile::decodeName(path)).fileName());
}

bool ListBox::growing() const
{
    return model_->growing();
}

const std::optional<QString>& ListBox::cutShort() const
{
    return model_->cutShort();
}

const documents::BookLines& ListBox::shape() const
{
    return model_->shape();
}

const TextShape& ListBox::textShape()
{
    return model_->textShape();
}

std::optional<qint32> ListBox::currentLine() const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return std::nullopt;
    return current.row();
}

const QByteArray& ListBox::reading() const
{
    return model_->reading();
}

void ListBox::keyPressEvent(QKeyEvent* event)
{
    if (const std::optional<ReaderCommand> command =
            readerCommandOf(event->key(), event->modifiers())) {
        event->accept();
        runCommand(*command);
        return;
    }
    // A handler may close the window and with it the list.
    const QPointer<ListBox> self(this);
    bool takenByHandler = false;
    for (const QChar character : event->text()) {
        char key = text::CodePage::system().toChar(character);
        runGuarded([&] {
            if (OnKeyPress)
                OnKeyPress(this, key);
        });
        if (!self)
            return;
        takenByHandler = takenByHandler || key == 0;
    }
    if (takenByHandler) {
        event->accept();
        return;
    }
    LineListView::keyPressEvent(event);
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The press before has made the clicked line current.
    const bool onLine = indexAt(event->position().toPoint()).isValid();
    const QPointer<ListBox> self(this);
    LineListView::mouseDoubleClickEvent(event);
    if (self && onLine)
        runCommand(ReaderCommand::ReadFromChosen);
}

void ListBox::runCommand(ReaderCommand command)
{
    runGuarded([&] {
        if (OnCommand)
            OnCommand(this, command);
    });
}

void ListBox::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    LineListView::currentChanged(current, previous);
    // Only the user moves the current line (arrows, pages, Home, End, type-ahead); the
    // reading never does, so a screen reader hears the user's moves and never the reading.
    emit currentLineToAnnounce();
}

void ListBox::focusInEvent(QFocusEvent* event)
{
    LineListView::focusInEvent(event);
    // Qt tells a screen reader that the list has the focus once this returns; the current
    // line is told after it, so that the screen reader ends on the line.
    QMetaObject::invokeMethod(
        this, [this] { emit currentLineToAnnounce(); }, Qt::QueuedConnection);
}

} // namespace classlib
