#pragma once
#include <functional>
#include <string>
#include <vector>

#include "display/RecordingCanvas.h"
#include "files/PrintJob.h"

namespace test_support {

// A print job that logs: the title, where each page starts in the canvas's operations,
// and whether the document was begun and ended. OnEvent sees "BeginDoc", "NewPage" and
// "EndDoc" as they happen.
class RecordingPrintJob : public files::PrintJob {
public:
    RecordingPrintJob(int width, int height, int dpi = 300) : canvas(width, height, dpi) {}

    void SetTitle(const std::string& t) override { title = t; }
    display::Canvas& BeginDoc() override {
        event("BeginDoc");
        pageStarts.push_back(0);
        return canvas;
    }
    void NewPage() override {
        event("NewPage");
        pageStarts.push_back(canvas.ops().size());
    }
    void EndDoc() override { event("EndDoc"); }
    int PageWidth() const override { return canvas.width(); }
    int PageHeight() const override { return canvas.height(); }

    // The operations of page p (0-based).
    std::vector<const display::DrawOp*> page(std::size_t p) const {
        const std::size_t end = p + 1 < pageStarts.size() ? pageStarts[p + 1] : canvas.ops().size();
        std::vector<const display::DrawOp*> ops;
        for (std::size_t i = pageStarts.at(p); i < end; ++i)
            ops.push_back(&canvas.ops()[i]);
        return ops;
    }
    std::vector<const display::DrawOp*> pageTexts(std::size_t p) const {
        std::vector<const display::DrawOp*> texts;
        for (const auto* op : page(p))
            if (op->isText())
                texts.push_back(op);
        return texts;
    }
    const display::DrawOp* pageText(std::size_t p, const std::string& text) const {
        for (const auto* op : pageTexts(p))
            if (op->text == text)
                return op;
        return nullptr;
    }

    display::RecordingCanvas canvas;
    std::string title;
    std::vector<std::size_t> pageStarts;
    std::vector<std::string> events;
    std::function<void(const std::string&)> OnEvent;

private:
    void event(const std::string& e) {
        events.push_back(e);
        if (OnEvent)
            OnEvent(e);
    }
};

} // namespace test_support
