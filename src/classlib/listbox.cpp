#include "classlib/listbox.h"

#include "classlib/guard.h"
#include "classlib/linelistmodel.h"
#include "classlib/linesearch.h"
#include "classlib/text/codepage.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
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
    // A child of the model: it goes with the lines it reads, once the model has cleared them.
    setSearch(new LineSearch(*model_, model_));
}

ListBox::~ListBox() = default;

const TextLines& ListBox::items() const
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
    model_->readFile(path);
    setAccessibleName(QFileInfo(QFile::decodeName(path)).fileName());
}

void ListBox::keyPressEvent(QKeyEvent* event)
{
    // A handler may close the window and with it the list.
    const QPointer<ListBox> self(this);
    bool takenByHandler = false;
    for (const QChar character : event->text()) {
        char key = CodePage::system().toChar(character);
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
