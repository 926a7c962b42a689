/*
 * Catches whatever a handler throws and passes its text to one shared reporter. The reporter lives
 * in a function-local static, so it exists before any caller sets one, and SetErrorReporter
 * replaces it for every later call.
 */
#include "toolkit/qt/Guard.h"

#include <exception>
#include <iostream>

namespace toolkit::qt {

namespace {
std::function<void(const std::string&)>& Reporter()
{
    static std::function<void(const std::string&)> reporter = [](const std::string& text) {
        std::cerr << text << "\n";
    };
    return reporter;
}
} // namespace

void SetErrorReporter(std::function<void(const std::string&)> reporter)
{
    Reporter() = std::move(reporter);
}

void RunGuarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        Reporter()(e.what());
    } catch (...) {
        // An exception not derived from std::exception carries no text, so a fixed message is
        // reported.
        Reporter()("Unknown error");
    }
}

} // namespace toolkit::qt
