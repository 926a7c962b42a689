#pragma once
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/Extension.h"
#include "files/RecordIo.h"
#include "protocol/RecordingRecords.h"
#include "toolkit/Controls.h"
#include "toolkit/Dialogs.h"
#include "toolkit/SwappableBuffer.h"

namespace files {

// A record file (.kqr3) is one RecordFileType record, 6912072 bytes, with no header: the
// file buffer's date-time followed by the whole recording, samples past
// Total_Record_quantity included, exactly as they are in memory.
constexpr std::size_t kRecordFileBytes = sizeof(protocol::RecordFileType);

// The save and open buttons of the Record page and the command-line opening. The file is
// the file buffer RecordDataTemp's date-time and the recording RecordData; an opened
// file is read into the recording's spare buffer and taken whole.
class TRecordFile {
public:
    // RedrawRequest enables the record view's redraw timer; sScrollBar1 is the view's
    // scroll bar.
    TRecordFile(toolkit::Swappable<protocol::RecordDataType> &RecordDataStorage,
                protocol::RecordFileType &RecordDataTemp,
                toolkit::ScrollBar &sScrollBar1, toolkit::Dialogs &dialogs,
                const std::array<std::string, 51> &dString, std::function<void()> RedrawRequest);

    FileDialogState SaveDialog4{"RecordFile", "RVM6634 Wave File(.kqr3)|*.kqr3"};
    FileDialogState OpenDialog2{"", "RVM6634 Wave File(.kqr3)|*.kqr3"};

    // Save: asks for a name (".kqr3" appended
    // when the name has none of the accepted spellings), asks before overwriting
    // (dString[18], caption dString[19]) and writes the file.
    void sSpeedButton16Click();
    // Open: asks for a file and reads it.
    void sSpeedButton11Click();
    // Reads `path`, makes it the current recording, requests a
    // redraw and sets the scroll bar to the saved window. Throws FileError, leaving the
    // recording, the scroll bar and the view as they were.
    void Open(const std::string &path);
    // Writes the file buffer's date-time and the recording to `path` as given.
    void Save(const std::string &path);
    // Start-up: opens the file named by the first argument when it is a record file.
    // Returns whether the argument named one.
    bool OpenCommandLineFile(const std::vector<std::string> &arguments);

private:
    void write(const std::string &path);

    toolkit::Swappable<protocol::RecordDataType> &RecordDataStorage_;
    protocol::RecordDataType &RecordData_;
    protocol::RecordFileType &RecordDataTemp_;
    toolkit::ScrollBar &sScrollBar1_;
    toolkit::Dialogs &dialogs_;
    const std::array<std::string, 51> &dString_;
    std::function<void()> redrawRequest_;
};

} // namespace files
