#pragma once
#include <QColor>
#include <cstdint>

#include "toolkit/Controls.h"

class QAbstractButton;
class QLabel;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QStatusBar;
class QProgressBar;
class QScrollBar;
class QTabBar;
class QButtonGroup;
class QGroupBox;
class QWidget;
class QAction;
class QMenu;

namespace toolkit::qt {

// A colour of the controls (0x00BBGGRR) as Qt's.
QColor FromBgr(std::int32_t color);

// Each binding shows a headless control in a Qt widget and keeps it current: the
// widget follows every change of the control, and user actions run the control's
// handlers (through RunGuarded). The control must outlive the widget's use of it.
void Bind(QAbstractButton* widget, Control& control);
void Bind(QLabel* widget, Control& control);
void Bind(QCheckBox* widget, CheckBox& control);
void Bind(QComboBox* widget, ComboBox& control);
void Bind(QLineEdit* widget, Edit& control);
void Bind(QProgressBar* widget, ProgressBar& control);
void Bind(QScrollBar* widget, ScrollBar& control);
void Bind(QTabBar* widget, PageControl& control);
// A status bar shows one fixed-width label per panel.
void Bind(QStatusBar* widget, StatusBar& control);
// A radio group: the group box holds one radio button per item.
void Bind(QGroupBox* widget, RadioGroup& control);
// Enabled and visible state of any widget.
void BindState(QWidget* widget, Control& control);
// A menu item: its text, enabled and visible state follow the control; choosing it runs
// the control's click. A menu's title follows the control's caption.
void Bind(QAction* action, Control& control);
void Bind(QMenu* menu, Control& control);
// A plain group box's title follows the control's caption.
void BindTitle(QGroupBox* widget, Control& control);

// A picture: the label shows the image file the control names, at the control's size
// when it has one; the control learns whether the file could be read.
void Bind(QLabel* widget, Image& control);
// A secondary window (a top-level widget): its title, visibility and client size follow
// the control; the user's close button runs the control's Close, and a resize by the
// user becomes the control's client size.
void BindWindow(QWidget* window, Window& control);
// Mouse down, move, up, enter and leave over the widget go to the paint box's handlers,
// at the widget's pixel positions; shift state 1 shift, 2 control, 4 alt.
void BindMouse(QWidget* widget, PaintBox& control);

} // namespace toolkit::qt
