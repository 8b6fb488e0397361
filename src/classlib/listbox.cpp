#include "classlib/listbox.h"

#include "classlib/guard.h"
#include "classlib/linelistmodel.h"
#include "classlib/linesearch.h"
#include "classlib/text/codepage.h"

#include <QKeyEvent>
#include <QPointer>

namespace classlib {

ListBox::ListBox(QWidget* parent, const ListBoxDefinition& definition)
    : LineListView(parent)
    , model_(new LineListModel(this))
{
    // Placed where the definition says and not in a layout: it keeps its place and size
    // when the window is resized.
    const Bounds& bounds = definition.bounds;
    setGeometry(bounds.left, bounds.top, bounds.width, bounds.height);
    setRowHeight(definition.itemHeight);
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

void ListBox::loadFromFile(const QByteArray& path)
{
    // Emptied first, so that a failure leaves the list empty and the old text is gone
    // before the new one is read.
    model_->clear();
    model_->readFile(path);
}

void ListBox::keyPressEvent(QKeyEvent* event)
{
    // A handler may close the window and with it the list.
    const QPointer<ListBox> self(this);
    for (const QChar character : event->text()) {
        runGuarded([&] {
            if (OnKeyPress)
                OnKeyPress(this, CodePage::system().toChar(character));
        });
        if (!self)
            return;
    }
    LineListView::keyPressEvent(event);
}

} // namespace classlib
