#pragma once

class QMainWindow;
class QWidget;

namespace toolkit {
class Window;
}
namespace recorder {
class TForm1;
class TRecSetForm;
class TCommForm;
} // namespace recorder

namespace recorder::qt {

// The settings window ("Record Setting") and the port window ("Communication Port"):
// secondary windows of the main one, shown without blocking it.
QWidget* BuildRecSetWindow(TRecSetForm& form, QWidget* parent);
QWidget* BuildCommWindow(TCommForm& form, QWidget* parent);

// The main window's menu bar: File, Options (with Language), Run and About, captioned
// and run by the form's menu controls.
void BuildMainMenu(QMainWindow* window, TForm1& form);

// Each time the window is shown it comes up centred over its parent and in front, and
// Escape closes it as its close button does.
void ShowOverParent(QWidget* window, toolkit::Window& control);

} // namespace recorder::qt
