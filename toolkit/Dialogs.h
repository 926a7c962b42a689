#pragma once
#include <optional>
#include <string>
#include <vector>

namespace toolkit {

// Message boxes, file dialogs and the printer set-up, as the logic asks for them.
// Back ends: Qt dialogs, and a scripted set for tests.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Information box with one OK button; returns when dismissed.
    virtual void information(const std::string& text) = 0;
    // Error box (error icon, OK button).
    virtual void error(const std::string& text) = 0;
    // Question with Yes and No under the caption (the program's title when empty);
    // true for Yes.
    virtual bool question(const std::string& text, const std::string& caption = {}) = 0;
    // File dialogs; filter as "Description (*.ext)|..." lines joined by ";;". Empty when
    // cancelled. initialName: the file name the dialog starts with (the one chosen last).
    virtual std::optional<std::string> openFile(const std::string& title, const std::string& filter,
                                                const std::string& initialName = {}) = 0;
    virtual std::optional<std::string> saveFile(const std::string& title, const std::string& filter,
                                                const std::string& initialName = {}) = 0;
    // Printer set-up; false when cancelled.
    virtual bool printerSetup() = 0;
};

// The look-and-feel manager: a list of skin names and a way to apply one.
class SkinManager {
public:
    virtual ~SkinManager() = default;
    virtual std::vector<std::string> skinNames() const = 0;
    virtual void applySkin(const std::string& name) = 0;
};

} // namespace toolkit
