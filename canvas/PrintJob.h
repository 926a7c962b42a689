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
    // paper orientation (a job on a printer starts in the one the printer set-up chose).
    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetOrientation(Orientation orientation) = 0;
    virtual Orientation GetOrientation() const = 0;

    // Starts the document on its first page; false when nothing can be printed (the
    // printer or the file cannot be opened).
    virtual bool BeginDoc() = 0;
    // After a failed BeginDoc: what could not be done, for the user (the file or folder
    // that could not be written); empty when there is nothing more to say.
    virtual std::string BeginDocFailure() const { return {}; }

    // How many times the program itself draws the document: the copies asked for where
    // the printer does not make them itself (a PDF file), otherwise 1. Collated copies
    // are whole documents one after another; uncollated ones repeat each page.
    virtual int Copies() const { return 1; }
    virtual bool Collate() const { return true; }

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
