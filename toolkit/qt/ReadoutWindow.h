#pragma once
#include <span>

class QWidget;

namespace toolkit {
class Control;
class Window;
using Label = Control;
using Button = Control;
} // namespace toolkit

namespace toolkit::qt {

// A small secondary window of read-only lines above a row of buttons (such as the
// link statistics): each label and button bound to its control, the window bound to
// `window`, shown without blocking `parent`, over it and in front whenever it is shown;
// Escape closes it as its close button does.
QWidget *BuildReadoutWindow(QWidget *parent, Window &window, std::span<Label> lines,
                            std::span<Button *const> buttons);

} // namespace toolkit::qt
