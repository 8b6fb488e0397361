#pragma once

#include "component.h"

#include <QUuid>

#include <functional>
#include <memory>

namespace components {

using ComponentFactory = std::function<std::unique_ptr<Component>()>;

// Components are created by class id. The program registers its implementations at start;
// a later registration under the same id replaces the earlier one.
void registerComponentClass(const QUuid& classId, ComponentFactory factory);

// Creates the component registered under classId; throws ComponentError when there is none.
std::unique_ptr<Component> createComponent(const QUuid& classId);

} // namespace components
