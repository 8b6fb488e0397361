#include "modalboxes.h"

#include <QAbstractButton>
#include <QApplication>

ModalBoxes::ModalBoxes()
{
    // A box runs its own event loop, so a timer of ours still fires while it is open.
    connect(&poll_, &QTimer::timeout, this, &ModalBoxes::answerOpenBox);
    poll_.start(5);
}

void ModalBoxes::answerOpenBox()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    seen.append({box->icon(), box->windowTitle(), box->text()});
    box->button(QMessageBox::Ok)->click();
}
