/*
 * Maps class ids to factories in one process-wide table; creating a component looks up its factory
 * and runs it.
 */
#include "registry.h"

#include <QHash>

namespace components {

namespace {

QHash<QUuid, ComponentFactory>& registeredClasses()
{
    // Built on first use, so registering works even during static initialisation elsewhere.
    static QHash<QUuid, ComponentFactory> classes;
    return classes;
}

} // namespace

void registerComponentClass(const QUuid& classId, ComponentFactory factory)
{
    registeredClasses().insert(classId, std::move(factory));
}

std::unique_ptr<Component> createComponent(const QUuid& classId)
{
    const auto found = registeredClasses().constFind(classId);
    if (found == registeredClasses().cend())
        throw ComponentError("Class not registered: " + classId.toString().toStdString());
    std::unique_ptr<Component> component = (*found)();
    // A null from the factory throws, so callers never receive null.
    if (!component)
        throw ComponentError("Class could not be created: " + classId.toString().toStdString());
    return component;
}

} // namespace components
