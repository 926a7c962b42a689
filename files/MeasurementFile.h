#pragma once
#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "files/Extension.h"
#include "files/RecordIo.h"
#include "protocol/SamplingData.h"
#include "toolkit/Dialogs.h"

namespace files {

// A measurement file (.kqm3) is one SamplingDataType record, 7676 bytes, written byte for
// byte with no header: the program's current measurement as it is in memory.
constexpr std::size_t kMeasurementFileBytes = sizeof(protocol::SamplingDataType);

// The extension appended to a name that has none of the accepted spellings.
constexpr std::string_view kMeasurementExtension = ".kqm3";

// True when the name ends in one of the seven accepted spellings of ".kqm3" (see
// ExtensionRule): ".kqm3", ".KQM3", ".Kqm3", ".KQm3", ".kQM3", ".kqM3", ".KqM3".
bool HasMeasurementExtension(std::string_view name);

// `name` itself when it has an accepted extension, else `name` + ".kqm3".
std::string WithMeasurementExtension(const std::string& name);

// Creates or truncates `path` and writes the record in one write. Throws FileError.
void WriteMeasurementFile(const std::string& path, const protocol::SamplingDataType& data);

// Reads the first record of `path` (a longer file's remaining bytes are ignored). The
// record is read into a scratch copy and lands in `data` only after a complete read, so
// a missing, unreadable or short file leaves `data` exactly as it was. Throws FileError.
void ReadMeasurementFile(const std::string& path, protocol::SamplingDataType& data);

// The dialog texts the save button asks with: "overwrite?" and its caption.
constexpr std::size_t kOverwriteQuestionText = 18;
constexpr std::size_t kOverwriteCaptionText = 19;

// The save and open buttons of the Measure page and the command-line opening, on the
// current measurement `Sampling_Data`. Errors are thrown as FileError for the
// program's error report; opening requests a refresh of the live view only after the
// measurement was read completely.
class TMeasurementFile {
public:
    TMeasurementFile(protocol::SamplingDataType& Sampling_Data, toolkit::Dialogs& dialogs,
                     const std::array<std::string, 51>& dString,
                     std::function<void()> RefreshRequest);

    FileDialogState SaveDialog1{"TestFile", "RVM5526 Test File(.kqm3)|*.kqm3"};
    FileDialogState OpenDialog1{"", "RVM6634 Test File(.kqm3)|*.kqm3"};

    // Save: asks for a name, appends ".kqm3" when the name has no accepted extension,
    // asks before overwriting an existing file (dString[18]), writes Sampling_Data.
    void sSpeedButton21Click();
    // Open: asks for a file (any extension; the dialog starts with the name chosen last)
    // and reads it into Sampling_Data.
    void sSpeedButton22Click();
    // Start-up: opens the file named by the first argument when that argument, trimmed
    // of blanks and of surrounding double quotes, has an accepted extension. Returns
    // whether the argument named one.
    bool OpenCommandLineFile(const std::vector<std::string>& arguments);

    // Reads `path` into Sampling_Data and requests the refresh.
    void Open(const std::string& path);

private:
    protocol::SamplingDataType& Sampling_Data_;
    toolkit::Dialogs& dialogs_;
    const std::array<std::string, 51>& dString_;
    std::function<void()> refreshRequest_;
};

} // namespace files
