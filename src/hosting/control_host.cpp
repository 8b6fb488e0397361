/*
 * Hosts a component, created from its class id, inside a widget. The constructor applies the
 * definition's bounds, visibility and saved state; after that, property calls pass straight to the
 * component and its events go to invokeEvent.
 */
#include "control_host.h"

#include "classlib/guard.h"
#include "components/registry.h"

namespace hosting {

ControlHost::ControlHost(QWidget* parent, const QUuid& classId,
                         const classlib::ControlDefinition& definition)
    : QWidget(parent)
    , component_(components::createComponent(classId))
{
    const classlib::Bounds& bounds = definition.bounds;
    setGeometry(bounds.left, bounds.top, bounds.width, bounds.height);
    setHidden(!definition.visible);
    // Loaded before the connection below is made, so events raised while the state loads do not
    // reach invokeEvent.
    component_->loadState(definition.controlData);
    connect(component_.get(), &components::Component::eventRaised, this,
            [this](components::DispId id, const QList<QVariant>& arguments) {
                classlib::runGuarded([&] { invokeEvent(id, arguments); });
            });
}

ControlHost::~ControlHost() = default;

components::Interface& ControlHost::interfaceFor(const QUuid& interfaceId)
{
    // Only the last interface found is kept: asking for A, B, then A again queries the component
    // three times.
    if (keptInterface_ && keptInterfaceId_ == interfaceId)
        return *keptInterface_;
    components::Interface* found = component_->queryInterface(interfaceId);
    // Throwing before the two assignments leaves the previously kept id and pointer as a matching
    // pair.
    if (!found)
        throw components::ComponentError("Interface not supported");
    keptInterfaceId_ = interfaceId;
    keptInterface_ = found;
    return *found;
}

QVariant ControlHost::getProperty(components::DispId id)
{
    return component_->getProperty(id);
}

void ControlHost::putProperty(components::DispId id, const QVariant& value)
{
    component_->putProperty(id, value);
}

} // namespace hosting
