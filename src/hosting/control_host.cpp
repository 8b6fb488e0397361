#include "control_host.h"

#include "classlib/guard.h"
#include "registry.h"

namespace hosting {

ControlHost::ControlHost(QWidget* parent, const QUuid& classId,
                         const classlib::ControlDefinition& definition)
    : QWidget(parent)
    , component_(createComponent(classId))
{
    const classlib::Bounds& bounds = definition.bounds;
    setGeometry(bounds.left, bounds.top, bounds.width, bounds.height);
    setHidden(!definition.visible);
    component_->loadState(definition.controlData);
    connect(component_.get(), &Component::eventRaised, this,
            [this](DispId id, const QList<QVariant>& arguments) {
                classlib::runGuarded([&] { invokeEvent(id, arguments); });
            });
}

ControlHost::~ControlHost() = default;

Interface& ControlHost::interfaceFor(const QUuid& interfaceId)
{
    if (keptInterface_ && keptInterfaceId_ == interfaceId)
        return *keptInterface_;
    Interface* found = component_->queryInterface(interfaceId);
    if (!found)
        throw ComponentError("Interface not supported");
    keptInterfaceId_ = interfaceId;
    keptInterface_ = found;
    return *found;
}

QVariant ControlHost::getProperty(DispId id)
{
    return component_->getProperty(id);
}

void ControlHost::putProperty(DispId id, const QVariant& value)
{
    component_->putProperty(id, value);
}

} // namespace hosting
