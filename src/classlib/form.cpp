#include "form.h"

#include <QFont>

#include <cstdlib>

namespace classlib {

namespace {

// The outer size in a definition counts a sizeable frame of 4 pixels on each side and a
// 19-pixel caption (at 96 pixels per inch). Qt sizes the client area and leaves the frame
// to the window manager, so the frame is taken off here.
constexpr int FrameWidth = 2 * 4;
constexpr int FrameHeight = 2 * 4 + 19;

QFont fontFor(const FontDefinition& definition, int pixelsPerInch)
{
    QFont font(definition.family);
    // A negative height is the character height in pixels at the definition's resolution;
    // in points it scales with the screen like every other font.
    constexpr double PointsPerInch = 72.0;
    font.setPointSizeF(std::abs(definition.height) * PointsPerInch / pixelsPerInch);
    return font;
}

} // namespace

Form::Form(const FormDefinition& definition)
{
    setWindowTitle(definition.caption);
    setBackgroundRole(definition.background);
    setForegroundRole(definition.textColor);
    setAutoFillBackground(true);
    setFont(fontFor(definition.font, definition.pixelsPerInch));
    move(definition.bounds.left, definition.bounds.top);
    resize(definition.bounds.width - FrameWidth, definition.bounds.height - FrameHeight);
}

} // namespace classlib
