#pragma once

class QWidget;

namespace toolkit {
class Control;
}
namespace analyzer::instrument {
class TForm2;
}

namespace analyzer::qt {

// The calibration window: a window of its own (not modal) beside the main window,
// bound to TForm2's controls and its toolkit window. Service staff open it with
// Ctrl+Alt+Shift+C in the main window, which clicks the hidden ribbon button
// `calibrateButton` (sSpeedButton5) without showing it.
QWidget* BuildCalibrationWindow(QWidget* mainWindow, instrument::TForm2& form, toolkit::Control& calibrateButton);

} // namespace analyzer::qt
