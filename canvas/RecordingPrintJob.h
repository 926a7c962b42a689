/*
 * A print job that keeps its pages as RecordingCanvas objects for tests to inspect. BeginDoc drops
 * the old pages and starts one new one, NewPage appends another, and EndDoc stores the title,
 * while the pages stay in `pages` until the next BeginDoc. The public fields let a test make
 * BeginDoc fail, choose the Copies and Collate answers, and count the documents begun. NewPage,
 * EndDoc and PageCanvas throw std::logic_error outside a document.
 */
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "canvas/PrintJob.h"
#include "canvas/RecordingCanvas.h"

namespace canvas {

// A print job for tests: every page is a RecordingCanvas of the page size (portrait
// width x height, swapped for landscape), kept after the document ends.
class RecordingPrintJob : public PrintJob {
public:
    RecordingPrintJob(int portraitWidth, int portraitHeight, int dpi)
        : width_(portraitWidth), height_(portraitHeight), dpi_(dpi)
    {
    }

    void SetTitle(const std::string& title) override { title_ = title; }
    void SetOrientation(Orientation orientation) override { orientation_ = orientation; }
    Orientation GetOrientation() const override { return orientation_; }

    bool BeginDoc() override
    {
        // A failed start leaves the previous document's pages and the page count untouched.
        if (failBegin)
            return false;
        pages.clear();
        // The page size is read at this moment, so an orientation changed later affects only the
        // pages added after it.
        addPage();
        printing_ = true;
        ++documents;
        return true;
    }
    void NewPage() override
    {
        requirePrinting();
        addPage();
    }
    void EndDoc() override
    {
        requirePrinting();
        printing_ = false;
        // The title is copied at EndDoc, so a SetTitle after the end does not change
        // finishedTitle.
        finishedTitle = title_;
    }
    bool Printing() const override { return printing_; }
    int Copies() const override { return copies; }
    bool Collate() const override { return collate; }

    Canvas& PageCanvas() override
    {
        requirePrinting();
        return *pages.back();
    }
    int PageNumber() const override { return static_cast<int>(pages.size()); }
    // Landscape swaps the portrait sides: a 2480 x 3508 job gives pages 3508 wide and 2480 high.
    int PageWidth() const override { return orientation_ == Orientation::Portrait ? width_ : height_; }
    int PageHeight() const override { return orientation_ == Orientation::Portrait ? height_ : width_; }

    const std::string& Title() const { return title_; }

    bool failBegin = false;
    int copies = 1;
    bool collate = true;
    int documents = 0;
    std::string finishedTitle; // the title of the last document ended
    std::vector<std::unique_ptr<RecordingCanvas>> pages;

private:
    void addPage() { pages.push_back(std::make_unique<RecordingCanvas>(PageWidth(), PageHeight(), dpi_)); }
    void requirePrinting() const
    {
        if (!printing_)
            throw std::logic_error("no document is being printed");
    }

    int width_;
    int height_;
    int dpi_;
    std::string title_;
    Orientation orientation_ = Orientation::Portrait;
    bool printing_ = false;
};

} // namespace canvas
