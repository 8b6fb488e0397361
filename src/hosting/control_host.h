#pragma once

#include "classlib/definitions.h"
#include "components/component.h"

#include <QUuid>
#include <QWidget>

#include <memory>

namespace hosting {

// A window's place for a component created by class id. The host creates the component,
// hands it the state saved in the window definition and delivers its events to the window's
// handlers; subclasses add the typed calls.
class ControlHost : public QWidget {
    Q_OBJECT

public:
    ControlHost(QWidget* parent, const QUuid& classId,
                const classlib::ControlDefinition& definition);
    ~ControlHost() override;

protected:
    // The component's interface with this id, asked for once and kept.
    // Throws components::ComponentError("Interface not supported") when the component lacks it.
    template <class I> I& requireInterface(const QUuid& interfaceId)
    {
        auto* typed = dynamic_cast<I*>(&interfaceFor(interfaceId));
        if (!typed)
            throw components::ComponentError("Interface not supported");
        return *typed;
    }

    QVariant getProperty(components::DispId id);
    void putProperty(components::DispId id, const QVariant& value);

    // One event of the component, delivered on the GUI thread; whatever it throws goes to
    // the default error handler.
    virtual void invokeEvent(components::DispId id, const QList<QVariant>& arguments) = 0;

private:
    components::Interface& interfaceFor(const QUuid& interfaceId);

    std::unique_ptr<components::Component> component_;
    QUuid keptInterfaceId_;
    components::Interface* keptInterface_ = nullptr;
};

} // namespace hosting
