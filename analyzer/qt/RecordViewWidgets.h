#pragma once
#include <functional>

#include "display/RecordView.h"

class QWidget;

namespace analyzer::qt {

// Fills the record frame's widget with the record view's paint box and, along the
// bottom, its scroll bar, both bound to the frame's logic: the paint box repaints by
// copying the off-screen surface and forwards mouse presses, moves (also without a
// button, for the cursor), releases, entering and leaving. When the frame widget is
// resized, `resized` runs after the frame's size was updated; when the surface's pixel
// ratio no longer matches the screen's, `ratioChanged` runs with the new ratio.
void BuildRecordView(QWidget* frameWidget, display::TFrame_Record& frame, std::function<void()> resized,
                     std::function<void(double devicePixelRatio)> ratioChanged);

} // namespace analyzer::qt
