#pragma once
#include <array>
#include <string>

namespace recorder {

// Sample step list: item texts and the RecordTimer interval (ms) of each. The last,
// empty item leaves the intervals as they are (0 here).
inline const std::array<std::string, 16> kSampleStepItems = {
    " 0.25S", " 1 S", " 2 S",  " 3 S",  " 4 S",  " 5 S",  " 6 S",  " 7 S",
    " 8 S",   " 9 S", " 10 S", " 15 S", " 30 S", " 60 S", " 300 S", ""};
inline constexpr std::array<int, 16> kSampleStepMs = {
    250, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 15000, 30000, 60000, 300000, 0};

// Save step list. " 120 S" saves every 12 s: stored files and settings keep meaning
// what they meant, and saving more often than the text says loses nothing.
inline const std::array<std::string, 5> kSaveStepItems = {" 15 S", " 30 S", " 60 S", " 120 S", " 300 S"};
inline constexpr std::array<int, 5> kSaveStepMs = {15000, 30000, 60000, 12000, 300000};

// Mode list: item 0 reads one block from ChA's slave, item 1 each channel on its own.
inline constexpr int kSingleSlaveMode = 0;
inline constexpr int kBusMode = 1;

// Channel key names in SysSet.ini.
inline const std::array<std::string, 12> kChannelKeys = {"ChA", "ChB", "ChC", "ChD", "ChE", "ChF",
                                                         "ChG", "ChH", "ChI", "ChJ", "ChK", "ChL"};

} // namespace recorder
