#pragma once

class QWidget;

namespace analyzer {
class TFrame_Options;
}

namespace analyzer::qt {

// Fills the software settings frame's widget with the frame's three columns
// (communication, display, print) and its two buttons, every widget bound to the
// frame's headless controls.
void BuildOptionsFrame(QWidget* frame, analyzer::TFrame_Options& options);

} // namespace analyzer::qt
