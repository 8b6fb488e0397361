#include "classlib/listbox.h"

#include "classlib/guard.h"
#include "classlib/linelistmodel.h"
#include "classlib/linesearch.h"
#include "documents/conversion/bookopening.h"
#include "text/codepage.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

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
    if (std::optional<documents::BookToConvert> book = documents::openBook(path))
        model_->readBook(std::move(book->file), book->arguments);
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
