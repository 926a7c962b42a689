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

// The desktop, the machine and the message boxes as a test sees them: every file
// handed to the desktop and every message shown is kept.
struct FakePlatform : setup::DesktopServices, setup::MachineInfo, setup::MessageBoxes {
    std::string machine = "x86_64";
    bool desktopTakesFiles = true;
    std::vector<std::string> opened;
    std::vector<std::string> messages;

    bool OpenFile(const std::string& path) override
    {
        opened.push_back(path);
        return desktopTakesFiles;
    }
    std::string KernelMachine() override { return machine; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
};

// A medium with every file in a scratch folder, and an empty folder beside it; the
// test runs in the medium's root and the previous current directory comes back after.
class MediumFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = fs::current_path();
        scratch_ = fs::temp_directory_path() / ("setup-test-" + std::to_string(getpid()));
        medium_ = scratch_ / "medium";
        elsewhere_ = scratch_ / "elsewhere";
        fs::create_directories(medium_ / "Applications");
        fs::create_directories(medium_ / "Drivers");
        fs::create_directories(elsewhere_);
        for (const char* file : {setup::kApplicationsPackage, setup::kDriver64, setup::kDriver32,
                                 setup::kManual})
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
