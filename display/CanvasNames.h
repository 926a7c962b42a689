#pragma once
#include "canvas/Canvas.h"
#include "canvas/PrintText.h"

namespace display {

// The views draw on the shared canvas and write values with its texts: its names
// (Canvas, Color, Rect, Pen, PrintText, ...) are the views' own vocabulary.
using namespace canvas;

} // namespace display
