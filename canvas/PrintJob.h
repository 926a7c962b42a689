#pragma once
#include <memory>
#include <string>

#include "canvas/Canvas.h"

namespace canvas {

enum class Orientation { Portrait, Landscape };

// One printed document on the printer chosen in the printer set-up: a title, an
// orientation, and pages drawn one after another on the page canvas. Sizes are printer
// pixels (the canvas's fonts follow the printer's resolution). Back ends: the printer or
// a PDF file (Qt), and a recording of every page for tests.
class PrintJob {
public:
    virtual ~PrintJob() = default;

    // Before BeginDoc: the document's title (the print queue's name for it) and the
    // paper orientation.
    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetOrientation(Orientation orientation) = 0;
    virtual Orientation GetOrientation() const = 0;

    // Starts the document on its first page; false when nothing can be printed (the
    // printer or the file cannot be opened).
    virtual bool BeginDoc() = 0;
    // Ends the current page and starts the next one.
    virtual void NewPage() = 0;
    // Finishes and sends the document.
    virtual void EndDoc() = 0;
    // True between BeginDoc and EndDoc.
    virtual bool Printing() const = 0;

    // The canvas of the current page (only while printing).
    virtual Canvas& PageCanvas() = 0;
    // The current page's number, 1 for the first.
    virtual int PageNumber() const = 0;
    // The printable page in printer pixels, in the current orientation.
    virtual int PageWidth() const = 0;
    virtual int PageHeight() const = 0;
};

} // namespace canvas
