#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "setup/Launcher.h"

namespace setup_test {

namespace fs = std::filesystem;

// The desktop, the message boxes and pkexec as a test sees them: every file handed to
// the desktop, every message and question shown and every program run is kept.
struct FakePlatform : setup::DesktopServices, setup::MessageBoxes, setup::AdminRunner {
    bool desktopTakesFiles = true;
    bool answer = true;       // to every question
    bool pkexec = true;       // pkexec is there
    Outcome outcome{0, ""};   // of every program run
    std::vector<std::string> opened;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<std::vector<std::string>> ran;

    bool OpenFile(const std::string& path) override
    {
        opened.push_back(path);
        return desktopTakesFiles;
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    bool Ask(const std::string& text) override
    {
        questions.push_back(text);
        return answer;
    }
    bool Available() override { return pkexec; }
    Outcome Run(const std::vector<std::string>& program) override
    {
        ran.push_back(program);
        return outcome;
    }
};

// Where the tests say the launcher itself is.
inline constexpr char kSelf[] = "/media/medium/setup";

// A medium with every file in a scratch folder (its name has a blank, as a mounted
// medium's label often does), and an empty folder beside it; the test runs in the
// medium's root and the previous current directory comes back after.
class MediumFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = fs::current_path();
        scratch_ = fs::temp_directory_path() / ("setup-test-" + std::to_string(getpid()));
        medium_ = scratch_ / "the medium";
        elsewhere_ = scratch_ / "elsewhere";
        fs::create_directories(medium_ / "Applications");
        fs::create_directories(medium_ / "Drivers");
        fs::create_directories(elsewhere_);
        for (const char* file : {setup::kApplicationsPackage, setup::kDriver, setup::kManual})
            std::ofstream(medium_ / file) << "content\n";
        fs::current_path(medium_);
    }
    void TearDown() override
    {
        fs::current_path(previous_);
        fs::remove_all(scratch_);
    }

    fs::path previous_, scratch_, medium_, elsewhere_;
};

} // namespace setup_test
