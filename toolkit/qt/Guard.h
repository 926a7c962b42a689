#pragma once
#include <functional>
#include <string>

namespace toolkit::qt {

// Runs a handler at the event-loop boundary. An exception never escapes into Qt:
// it is shown by the error reporter (a message box in the program).
void RunGuarded(const std::function<void()>& handler);

// Who shows an error that a handler raised; the default writes it to standard error.
void SetErrorReporter(std::function<void(const std::string&)> reporter);

} // namespace toolkit::qt
