/*
 * Reads the calibration unlock value through ParseWhole and narrows it to one byte only after the
 * 1 to 255 check, so the cast never wraps.
 */
#include "analyzer/instrument/UnlockValue.h"

#include "analyzer/instrument/InstrumentValues.h"
#include "settings/IniFile.h"

namespace analyzer::instrument {

std::optional<std::uint8_t> ReadUnlockValue(const settings::IniFile &ini) {
    const auto value = ParseWhole(ini.ReadString(kUnlockSection, kUnlockKey, ""));
    if (!value || *value < 1 || *value > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

} // namespace analyzer::instrument
