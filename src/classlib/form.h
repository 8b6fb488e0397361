#pragma once

#include "definitions.h"

#include <QWidget>

#include <functional>

namespace classlib {

// A top-level window built from its window definition: caption, place, size, colours and
// font. Subclasses create their children from the same definition in their constructor.
class Form : public QWidget {
    Q_OBJECT

public:
    explicit Form(const FormDefinition& definition);

    // Runs once the window and its children exist, before the window is first shown.
    std::function<void(QObject* sender)> OnCreate;
};

} // namespace classlib
