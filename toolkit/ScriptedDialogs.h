#pragma once
#include <deque>
#include <string>
#include <vector>

#include "toolkit/Dialogs.h"

namespace toolkit {

// Dialogs for tests and headless runs: records every message and answers from
// queues the test fills (No, cancel and cancel when a queue is empty).
class ScriptedDialogs : public Dialogs {
public:
    struct Message {
        enum Kind { Information, Error, Question } kind;
        std::string text;
        std::string caption;
    };

    void information(const std::string& text) override { messages.push_back({Message::Information, text, {}}); }
    void error(const std::string& text) override { messages.push_back({Message::Error, text, {}}); }
    bool question(const std::string& text, const std::string& caption = {}) override
    {
        messages.push_back({Message::Question, text, caption});
        return pop(answers, false);
    }
    std::optional<std::string> openFile(const std::string&, const std::string&,
                                        const std::string& initialName = {}) override
    {
        openInitialNames.push_back(initialName);
        return pop(openNames, std::optional<std::string>{});
    }
    std::optional<std::string> saveFile(const std::string&, const std::string&,
                                        const std::string& initialName = {}) override
    {
        saveInitialNames.push_back(initialName);
        return pop(saveNames, std::optional<std::string>{});
    }
    bool printerSetup() override { return pop(printerAnswers, false); }

    std::vector<Message> messages;
    std::deque<bool> answers;
    std::deque<std::optional<std::string>> openNames;
    std::deque<std::optional<std::string>> saveNames;
    std::vector<std::string> openInitialNames;  // what each open dialog started with
    std::vector<std::string> saveInitialNames;  // what each save dialog started with
    std::deque<bool> printerAnswers;

private:
    template <class T, class D>
    static T pop(std::deque<T>& q, D fallback)
    {
        if (q.empty())
            return fallback;
        T v = q.front();
        q.pop_front();
        return v;
    }
};

} // namespace toolkit
