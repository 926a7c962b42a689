#pragma once
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace test_support {

// Switches the whole process to a locale whose decimal separator is a comma, as a German
// desktop session does, and back to "C" when it goes. When the system has no such locale
// installed, one is compiled from the system's locale sources into a temporary folder
// (localedef from Debian's locales package, a few seconds) and found through LOCPATH.
// active() is false when neither works, and error() says why; a test must then fail, as
// its check would otherwise run in the "C" locale and prove nothing.
class CommaLocale {
public:
    CommaLocale() {
        if (Try())
            return;
        dir_ =
            std::filesystem::temp_directory_path() / ("comma-locale-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + (dir_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            error_ = "no locale with a decimal comma: `localedef -i de_DE -f UTF-8` failed "
                     "(are Debian's locales installed? scripts/install-deps.sh installs them)";
            return;
        }
        ::setenv("LOCPATH", dir_.c_str(), 1);
        if (!Try())
            error_ = "the de_DE.UTF-8 locale built by localedef does not write 1.5 as \"1,5\"";
    }
    ~CommaLocale() {
        std::setlocale(LC_ALL, "C");
        if (!dir_.empty()) {
            ::unsetenv("LOCPATH");
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool active() const { return active_; }
    const std::string& error() const { return error_; }

private:
    bool Try() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
            if (!std::setlocale(LC_ALL, name))
                continue;
            char text[16];
            std::snprintf(text, sizeof text, "%.1f", 1.5);
            if (std::string(text) == "1,5")
                return active_ = true;
        }
        std::setlocale(LC_ALL, "C");
        return false;
    }

    std::filesystem::path dir_;
    bool active_ = false;
    std::string error_;
};

} // namespace test_support
