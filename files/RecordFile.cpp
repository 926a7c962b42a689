#include "files/RecordFile.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace files {

TRecordFile::TRecordFile(protocol::RecordDataType &RecordData,
                         protocol::RecordFileType &RecordDataTemp, toolkit::ScrollBar &sScrollBar1,
                         toolkit::Dialogs &dialogs, const std::array<std::string, 51> &dString,
                         std::function<void()> RedrawRequest)
    : RecordData_(RecordData), RecordDataTemp_(RecordDataTemp), sScrollBar1_(sScrollBar1),
      dialogs_(dialogs), dString_(dString), redrawRequest_(std::move(RedrawRequest)) {}

void TRecordFile::sSpeedButton16Click() {
    std::memcpy(&RecordDataTemp_.RecordData, &RecordData_, sizeof RecordData_);
    const auto chosen =
        dialogs_.saveFile("", DialogFilter(SaveDialog4.Filter), SaveDialog4.FileName);
    if (!chosen)
        return;
    const std::string name = RecordExtension().Apply(*chosen);
    SaveDialog4.FileName = name;
    if (::access(name.c_str(), F_OK) == 0 && !dialogs_.question(dString_[18], dString_[19]))
        return;
    WriteRecord(name, RecordDataTemp_);
}

void TRecordFile::Save(const std::string &path) {
    std::memcpy(&RecordDataTemp_.RecordData, &RecordData_, sizeof RecordData_);
    WriteRecord(path, RecordDataTemp_);
}

void TRecordFile::sSpeedButton11Click() {
    const auto chosen = dialogs_.openFile("", DialogFilter(OpenDialog2.Filter), OpenDialog2.FileName);
    if (!chosen)
        return;
    OpenDialog2.FileName = *chosen;
    Open(*chosen);
}

void TRecordFile::Open(const std::string &path) {
    // One read straight into the file buffer and one copy into the recording: the
    // recording is only copied over after a complete read. A failed read may leave part
    // of the file in the buffer's copy of the recording, which nothing reads (every save
    // copies the recording over it first); its date-time, which the record view shows,
    // is put back.
    const double bufferTime = RecordDataTemp_.data;
    try {
        ReadRecordInPlace(path, RecordDataTemp_, "a recording");
    } catch (...) {
        RecordDataTemp_.data = bufferTime;
        throw;
    }
    std::memcpy(&RecordData_, &RecordDataTemp_.RecordData, sizeof RecordData_);
    if (redrawRequest_)
        redrawRequest_();
    // The scroll bar clamps the start into its range and reports it back to the view.
    const auto toInt = [](std::uint32_t v) {
        return static_cast<int>(std::min<std::uint32_t>(v, INT_MAX));
    };
    const std::uint32_t start = RecordData_.Point_Start;
    sScrollBar1_.setMax(toInt(RecordData_.Total_Record_quantity));
    sScrollBar1_.setPosition(toInt(start));
}

bool TRecordFile::OpenCommandLineFile(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return false;
    const std::string name = CommandLineFileName(arguments.front());
    if (!RecordExtension().Matches(name))
        return false;
    Open(name);
    return true;
}

} // namespace files
