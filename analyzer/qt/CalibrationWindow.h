#pragma once

class QWidget;

namespace toolkit {
class Control;
}
namespace analyzer::instrument {
class TForm2;
}

namespace analyzer::qt {

// Fills the calibration window (a window of its own, not modal, whose parent is the
// main window) with TForm2's controls, centred on the screen. Service staff open it with
// Ctrl+Alt+Shift+C in the main window, which clicks the hidden ribbon button
// `calibrateButton` (sSpeedButton5) without showing it.
void BuildCalibrationWindow(QWidget *window, instrument::TForm2 &form,
                            toolkit::Control &calibrateButton);

} // namespace analyzer::qt
