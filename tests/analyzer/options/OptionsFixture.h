/*
 * Builds a test harness around the analyzer's main form and its software settings. A temporary
 * folder acts as the program folder, holding SysSet.ini and a Language folder with copied language
 * files. The form gets a device factory that makes a RoutedDevice over the fixture's `lines` map.
 * Any port path registered through addPort therefore opens its in-memory MemoryLine, and every
 * other path reports not found. The required call order is: write settings and copy language
 * files, then make(), then addPort. addPort writes into `settings->Ports`, which exists only after
 * make(). frame() and iniText() read the results back.
 */
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analyzer/MainForm.h"
#include "tests/settings/TempFiles.h"
#include "serial/MemoryDevice.h"
#include "analyzer/options/AnalyzerSettings.h"
#include "settings/LanguageChoice.h"
#include "toolkit/ScriptedDialogs.h"
#include "toolkit/VirtualEventLoop.h"
#include "tests/TestPaths.h"

namespace options_test {

namespace fs = std::filesystem;
using settings_test::TempDir;
using settings_test::ReadFile;
using settings_test::WriteFile;

// The shipped data files of the source tree.
inline fs::path SourceDir()
{
    return testpaths::SourceDir();
}

// A serial device that opens the in-memory line registered for the path it is
// asked to open; any other path is not found.
class RoutedDevice : public serial::SerialDevice {
public:
    // Holds a reference to the map, not a copy, so ports added after this device is made are still
    // found. The map must outlive the device.
    explicit RoutedDevice(const std::map<std::string, std::shared_ptr<serial::MemoryLine>>& lines) : lines_(lines) {}
    serial::OpenResult open(const std::string& path) override
    {
        // Matches the exact path string, and addPort stores `path.string()`, so an open must spell
        // the path the same way.
        const auto it = lines_.find(path);
        if (it == lines_.end())
            return {serial::OpenError::NotFound, 2, "No such file or directory"};
        // Each successful lookup replaces any earlier MemoryDevice, so all later calls forward to
        // the line of the last opened path.
        device_ = std::make_unique<serial::MemoryDevice>(it->second);
        return device_->open(path);
    }
    void close() override
    {
        if (device_)
            device_->close();
    }
    // Reports false before any successful open, because `device_` is still null then.
    bool isOpen() const override { return device_ && device_->isOpen(); }
    // These forwarding calls dereference `device_` directly, so they need a successful open first.
    bool setQueueSizes(std::size_t r, std::size_t t) override { return device_->setQueueSizes(r, t); }
    bool configure(const serial::LineSettings& s) override { return device_->configure(s); }
    std::size_t queueCount() override { return device_->queueCount(); }
    std::ptrdiff_t read(std::uint8_t* b, std::size_t n) override { return device_->read(b, n); }
    bool write(const std::uint8_t* b, std::size_t n) override { return device_->write(b, n); }
    void purgeRx() override { device_->purgeRx(); }
    void purgeTx() override { device_->purgeTx(); }
    bool setDTR(bool on) override { return device_->setDTR(on); }
    bool setRTS(bool on) override { return device_->setRTS(on); }
    bool modemStatus(std::uint32_t& s) override { return device_->modemStatus(s); }
    std::uint32_t fetchErrors() override { return device_->fetchErrors(); }

private:
    const std::map<std::string, std::shared_ptr<serial::MemoryLine>>& lines_;
    std::unique_ptr<serial::MemoryDevice> device_;
};

// Records every applied skin name in order, so tests can check both which skin was applied and how
// many times. The list offers three names, so index 2 is "Fusion Dark".
struct FakeSkins : toolkit::SkinManager {
    std::vector<std::string> names{"Fusion", "Windows", "Fusion Dark"};
    std::vector<std::string> applied;
    std::vector<std::string> skinNames() const override { return names; }
    void applySkin(const std::string& name) override { applied.push_back(name); }
};

// The main form with its software settings on a virtual clock. The program folder
// is a temporary one (SysSet.ini and Language/ in it); the serial ports are
// in-memory lines that the port map lists at COM numbers the test chooses.
struct OptionsFixture {
    // Members are built in declaration order. `lines` is therefore made before `form` and
    // destroyed after it, which the RoutedDevice reference to `lines` relies on.
    TempDir dir;
    toolkit::VirtualEventLoop loop;
    toolkit::ScriptedDialogs dialogs;
    FakeSkins skins;
    analyzer::AnalyzerState state;
    std::map<std::string, std::shared_ptr<serial::MemoryLine>> lines;
    analyzer::TForm1 form{state, loop, dialogs, &skins,
                          [this] { return std::make_unique<RoutedDevice>(lines); }};
    // Read through a callback each time the settings ask for it, so a test may change it after
    // construction and before loading a language.
    int systemLanguage = settings::kLangEnglishUS;
    // Stays null until make() runs; settingsFile-independent helpers aside, addPort and frame()
    // dereference it.
    std::unique_ptr<analyzer::AnalyzerSettings> settings;

    fs::path settingsFile() const { return dir.path / "SysSet.ini"; }
    fs::path languageDir() const { return dir.path / "Language"; }

    void writeSettings(const std::string& text) { WriteFile(settingsFile(), text); }
    // Copies all three language files from the source tree. `overwrite_existing` makes a second
    // call harmless.
    void copyLanguageFiles()
    {
        fs::create_directories(languageDir());
        for (const char* name : {"Language_CN.ini", "Language_TW.ini", "Language_EN.ini"})
            fs::copy_file(SourceDir() / "Language" / name, languageDir() / name, fs::copy_options::overwrite_existing);
    }

    // Makes the settings (after the files are in place).
    analyzer::AnalyzerSettings& make()
    {
        // The fields are the settings file, an empty second entry and the language folder.
        const settings::Locations files{settingsFile().string(), {}, languageDir().string()};
        settings = std::make_unique<analyzer::AnalyzerSettings>(
            form, files, &skins, [this] { return systemLanguage; },
            serial::PortMap::Roots{(dir.path / "sys").string(), (dir.path / "dev").string()});
        // The `sys` and `dev` roots are created after the settings are built. addPort later writes
        // port files into `dev`.
        fs::create_directories(dir.path / "sys");
        fs::create_directories(dir.path / "dev");
        return *settings;
    }

    // A port at COMn; identifier: its hardware identifier ("USB\VID_0483&PID_5753\1"
    // for the instrument).
    std::shared_ptr<serial::MemoryLine> addPort(int n, const std::string& identifier = {})
    {
        // Ports live under `dev` as `portN`; for example, addPort(7) makes `dev/port7`. The empty
        // file gives the path a real entry on disk.
        const fs::path path = dir.path / "dev" / ("port" + std::to_string(n));
        WriteFile(path, "");
        auto line = std::make_shared<serial::MemoryLine>();
        // Assigning by path replaces any line registered earlier for the same COM number.
        lines[path.string()] = line;
        // Lists COMn in the port map at this path with the given identifier, so the form's port
        // search can see it.
        settings->Ports.AddOverride(n, path.string(), identifier);
        return line;
    }

    analyzer::TFrame_Options& frame() { return settings->Frame_Options; }
    // Rereads the file on each call, so it reflects any save made since the last read.
    std::string iniText() const { return ReadFile(settingsFile()); }
};

// Joins bytes 2 and 3 of a frame high byte first; for example, bytes 01 03 12 34 give 0x1234.
// `at()` throws std::out_of_range for a frame shorter than four bytes.
inline std::uint16_t RegisterOf(const std::vector<std::uint8_t>& frame)
{
    return static_cast<std::uint16_t>(frame.at(2) << 8 | frame.at(3));
}

inline constexpr char kInstrumentId[] = "USB\\VID_0483&PID_5753\\0001";

} // namespace options_test
