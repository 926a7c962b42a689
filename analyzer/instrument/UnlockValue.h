#pragma once
#include <cstdint>
#include <optional>

namespace settings {
class IniFile;
}

namespace analyzer::instrument {

// The instrument's calibration unlock value, key UnlockValue of section
// [Calibration] in SysSet.ini. None is shipped: service staff enter the value of
// their instrument. Nothing when the key is missing, empty or not a number 1 to 255.
std::optional<std::uint8_t> ReadUnlockValue(const settings::IniFile &ini);

inline constexpr const char *kUnlockSection = "Calibration";
inline constexpr const char *kUnlockKey = "UnlockValue";

} // namespace analyzer::instrument
