/*
 * Connects the Measure page's save and open buttons and the start-up argument to the current
 * measurement record, which moves whole to or from a file through WriteRecord and ReadRecord.
 * Every path ends in Open or WriteMeasurementFile. The dialog states remember the name chosen
 * last, and refreshRequest_ runs only after a completed read.
 */
#include "files/MeasurementFile.h"

#include <unistd.h>

namespace files {

bool HasMeasurementExtension(std::string_view name)
{
    return MeasurementExtension().Matches(name);
}

std::string WithMeasurementExtension(const std::string& name)
{
    return MeasurementExtension().Apply(name);
}

void WriteMeasurementFile(const std::string& path, const protocol::SamplingDataType& data)
{
    WriteRecord(path, data);
}

void ReadMeasurementFile(const std::string& path, protocol::SamplingDataType& data)
{
    ReadRecord(path, data, "a measurement");
}

TMeasurementFile::TMeasurementFile(protocol::SamplingDataType& Sampling_Data,
                                   toolkit::Dialogs& dialogs,
                                   const std::array<std::string, 51>& dString,
                                   std::function<void()> RefreshRequest)
    : Sampling_Data_(Sampling_Data), dialogs_(dialogs), dString_(dString),
      refreshRequest_(std::move(RefreshRequest))
{
}

void TMeasurementFile::sSpeedButton21Click()
{
    const auto chosen = dialogs_.saveFile("", DialogFilter(SaveDialog1.Filter), SaveDialog1.FileName);
    if (!chosen)
        return;
    // The extension is added before the name is remembered and before the existence check, so the
    // overwrite question concerns the file actually written.
    const std::string name = WithMeasurementExtension(*chosen);
    SaveDialog1.FileName = name;
    // An existing file is left untouched when the user declines; a new name is written without
    // asking.
    if (::access(name.c_str(), F_OK) == 0 && !dialogs_.question(dString_[kOverwriteQuestionText], dString_[kOverwriteCaptionText]))
        return;
    WriteMeasurementFile(name, Sampling_Data_);
}

void TMeasurementFile::sSpeedButton22Click()
{
    const auto chosen = dialogs_.openFile("", DialogFilter(OpenDialog1.Filter), OpenDialog1.FileName);
    if (!chosen)
        return;
    // The name is remembered before reading, so it stays the dialog's starting name even when the
    // read throws.
    OpenDialog1.FileName = *chosen;
    Open(*chosen);
}

void TMeasurementFile::Open(const std::string& path)
{
    // ReadMeasurementFile throws on any failure, so the refresh is skipped and Sampling_Data_
    // keeps its old contents.
    ReadMeasurementFile(path, Sampling_Data_);
    if (refreshRequest_)
        refreshRequest_();
}

bool TMeasurementFile::OpenCommandLineFile(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return false;
    const std::string name = CommandLineFileName(arguments.front());
    // A name without an accepted spelling opens nothing and lets the caller start normally.
    if (!HasMeasurementExtension(name))
        return false;
    Open(name);
    return true;
}

} // namespace files
