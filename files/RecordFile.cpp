#include "files/RecordFile.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace files {

TRecordFile::TRecordFile(toolkit::Swappable<protocol::RecordDataType> &RecordDataStorage,
                         protocol::RecordFileType &RecordDataTemp, toolkit::ScrollBar &sScrollBar1,
                         toolkit::Dialogs &dialogs, const std::array<std::string, 51> &dString,
                         std::function<void()> RedrawRequest)
    : RecordDataStorage_(RecordDataStorage), RecordData_(RecordDataStorage.live()), RecordDataTemp_(RecordDataTemp), sScrollBar1_(sScrollBar1),
      dialogs_(dialogs), dString_(dString), redrawRequest_(std::move(RedrawRequest)) {}

void TRecordFile::write(const std::string &path) {
    // The file is the buffer's date-time followed by the recording, written from where
    // each lives in one write: no 7 MB copy into the buffer first.
    const WritePart parts[] = {{&RecordDataTemp_.data, sizeof RecordDataTemp_.data},
                               {&RecordData_, sizeof RecordData_}};
    static_assert(sizeof RecordDataTemp_.data + sizeof RecordData_ == kRecordFileBytes);
    WriteParts(path, parts);
}

void TRecordFile::sSpeedButton16Click() {
    const auto chosen =
        dialogs_.saveFile("", DialogFilter(SaveDialog4.Filter), SaveDialog4.FileName);
    if (!chosen)
        return;
    const std::string name = RecordExtension().Apply(*chosen);
    SaveDialog4.FileName = name;
    if (::access(name.c_str(), F_OK) == 0 && !dialogs_.question(dString_[18], dString_[19]))
        return;
    write(name);
}

void TRecordFile::Save(const std::string &path) { write(path); }

void TRecordFile::sSpeedButton11Click() {
    const auto chosen = dialogs_.openFile("", DialogFilter(OpenDialog2.Filter), OpenDialog2.FileName);
    if (!chosen)
        return;
    OpenDialog2.FileName = *chosen;
    Open(*chosen);
}

void TRecordFile::Open(const std::string &path) {
    // One read: the date-time into a local, the recording into the spare buffer beside
    // the recording. Only a complete read is taken, by trading the two buffers' pages,
    // so a missing, short or unreadable file leaves everything as it was.
    double time = 0;
    const ReadPart parts[] = {{&time, sizeof time},
                              {&RecordDataStorage_.spare(), sizeof(protocol::RecordDataType)}};
    ReadPartsInPlace(path, parts, 0, "a recording");
    RecordDataStorage_.takeSpare();
    RecordDataTemp_.data = time;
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
