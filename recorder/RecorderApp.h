#pragma once
#include <memory>
#include <string>

#include "recorder/CommForm.h"
#include "recorder/Language.h"
#include "recorder/MainForm.h"
#include "recorder/RecSet.h"
#include "recorder/Records.h"
#include "serial/PortMap.h"
#include "settings/IniFile.h"

namespace recorder {

// Where the program runs: its loop and dialogs, its serial devices and its files.
struct RecorderEnvironment {
    toolkit::EventLoop& loop;
    toolkit::Dialogs& dialogs;
    serial::TComm::DeviceFactory devices; // empty: real ports
    std::string settingsFile;             // SysSet.ini, read and written
    std::string settingsDefaults;         // read while settingsFile does not exist
    std::string dataDir;                  // holds Parameter.txt and Unit.txt
    int capacity = kCapacity;             // samples per recording
    std::string languageDir = {};         // holds Language_CN.ini, _TW.ini, _EN.ini
    std::function<int()> systemLanguage = {}; // the system's language identifier (empty: the environment's)
};

// The recorder's three windows over one state, wired as the program starts them.
class RecorderApp {
public:
    explicit RecorderApp(const RecorderEnvironment& env);

    RecorderState state;
    settings::IniFile ini;
    serial::PortMap ports;
    TForm1 form;
    TCommForm commForm;
    TRecSetForm recSetForm;
    TLanguage language;

    // Start-up: the recordings' buffers, the port search (searchPorts), the channel
    // settings and the texts of the language file. A port that cannot be opened, or a
    // setting that is no number (a slave address, the language), is reported and the
    // start goes on: the texts and the caption load all the same. False when a channel
    // setting could not be applied (the others are).
    bool Start(bool searchPorts = true);
    // The settings window's texts and sample step, for New.
    ChannelTexts CurrentTexts() const;

private:
    void WireMenu();

    int capacity_;
};

} // namespace recorder
