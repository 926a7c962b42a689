#pragma once
#include <functional>
#include <string>
#include <vector>

#include "canvas/RecordingPrintJob.h"

namespace test_support {

// A recording print job that also logs "BeginDoc", "NewPage" and "EndDoc" in order and
// lets a test look at the world at each of them.
class LoggingPrintJob : public canvas::RecordingPrintJob {
public:
    LoggingPrintJob(int portraitWidth, int portraitHeight, int dpi = 300)
        : RecordingPrintJob(portraitWidth, portraitHeight, dpi)
    {
    }

    bool BeginDoc() override
    {
        event("BeginDoc");
        return RecordingPrintJob::BeginDoc();
    }
    void NewPage() override
    {
        event("NewPage");
        RecordingPrintJob::NewPage();
    }
    void EndDoc() override
    {
        event("EndDoc");
        RecordingPrintJob::EndDoc();
    }

    std::vector<std::string> events;
    std::function<void(const std::string&)> OnEvent;

private:
    void event(const std::string& e)
    {
        events.push_back(e);
        if (OnEvent)
            OnEvent(e);
    }
};

} // namespace test_support
