#pragma once

class QWidget;

namespace toolkit {
class Window;
}
namespace recorder {
class TRecSetForm;
class TCommForm;
} // namespace recorder

namespace recorder::qt {

// The settings window ("Record Setting") and the port window ("Communication Port"):
// secondary windows of the main one, shown without blocking it.
QWidget* BuildRecSetWindow(TRecSetForm& form, QWidget* parent);
QWidget* BuildCommWindow(TCommForm& form, QWidget* parent);

// Each time the window is shown it comes up centred over its parent and in front, and
// Escape closes it as its close button does.
void ShowOverParent(QWidget* window, toolkit::Window& control);

} // namespace recorder::qt
