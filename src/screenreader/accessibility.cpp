#include "screenreader/accessibility.h"

#include "classlib/form.h"
#include "classlib/linelistview.h"
#include "logging/categories.h"
#include "screenreader/linelistaccessible.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QMessageBox>

namespace screenreader {

Q_LOGGING_CATEGORY(lcAccessibility, logging::app::accessibility, QtInfoMsg)

namespace {

// A message box as an alert whose description is its text: a screen reader says that an alert
// opened, its caption and its text. Qt 6.4 shows a box as a plain dialog.
class MessageBoxAccessible : public QAccessibleWidget {
public:
    explicit MessageBoxAccessible(QMessageBox* box)
        : QAccessibleWidget(box, QAccessible::AlertMessage)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description)
            return static_cast<QMessageBox*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* accessibleInterfaceFor(const QString& /*className*/, QObject* object)
{
    // Asked with each class name of the object's class chain in turn, most derived first.
    if (auto* view = qobject_cast<classlib::LineListView*>(object))
        return new LineListAccessible(view);
    if (auto* box = qobject_cast<QMessageBox*>(object))
        return new MessageBoxAccessible(box);
    // A plain QWidget is a "filler" to a screen reader, which then never names the window.
    if (auto* form = qobject_cast<classlib::Form*>(object))
        return new QAccessibleWidget(form, QAccessible::Window);
    return nullptr;
}

// Tells a screen reader which window is active and where the focus is, as the window
// system's events would have.
void announceActiveWindow()
{
    QWidget* window = QApplication::activeWindow();
    if (!window || !QAccessible::isActive())
        return;
    QAccessible::State active;
    active.active = true;
    QAccessibleStateChangeEvent activated(window, active);
    QAccessible::updateAccessibility(&activated);
    QWidget* focus = QApplication::focusWidget();
    if (auto* list = qobject_cast<classlib::LineListView*>(focus)) {
        LineListAccessible::announceCurrentLine(list);
    } else if (focus) {
        QAccessibleEvent focused(focus, QAccessible::Focus);
        QAccessible::updateAccessibility(&focused);
    }
}

// Qt's bridge to the screen reader switches on a moment after the program starts, once it
// has found the accessibility bus: often after the window has opened and taken the focus,
// whose events then reached no screen reader, and Orca stayed silent. They are told again.
class BridgeWatch : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override
    {
        if (active && qApp)
            QMetaObject::invokeMethod(qApp, announceActiveWindow, Qt::QueuedConnection);
    }
};

} // namespace

void prepareForScreenReaders()
{
    QAccessible::installFactory(accessibleInterfaceFor);
    static BridgeWatch bridgeWatch;
    QAccessible::installActivationObserver(&bridgeWatch);
}

} // namespace screenreader
