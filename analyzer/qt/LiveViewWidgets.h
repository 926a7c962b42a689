#pragma once
#include <functional>

#include "display/LiveView.h"

class QWidget;

namespace analyzer::qt {

// Off-screen surfaces for a screen of the given device pixel ratio: the views draw in
// logical pixels at the screen's full resolution.
display::TFrame_Test::SurfaceFactory ScreenSurfaceFactory(double devicePixelRatio);

// Fills the live view frame's widget with the three panels and their paint boxes, bound
// to the frame's logic: the panels follow the layout of Initialize_Test_Form, a paint box
// repaints by copying its surface and forwards mouse clicks to the frame. When the frame
// widget is resized, `resized` runs (through the error guard) after the frame's size was
// updated. When the surfaces' pixel ratio no longer matches the screen's (the window went
// to another screen), `ratioChanged` runs with the new ratio.
void BuildLiveView(QWidget* frameWidget, display::TFrame_Test& frame,
                   std::function<void()> resized,
                   std::function<void(double devicePixelRatio)> ratioChanged);

} // namespace analyzer::qt
