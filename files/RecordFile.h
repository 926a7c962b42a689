#pragma once
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/MeasurementFile.h"
#include "protocol/RecordingRecords.h"
#include "toolkit/Controls.h"
#include "toolkit/Dialogs.h"

namespace files {

// A record file (.kqr3) is one RecordFileType record, 6912072 bytes, with no header: the
// file buffer's date-time followed by the whole recording, samples past
// Total_Record_quantity included, exactly as they are in memory.
constexpr std::size_t kRecordFileBytes = sizeof(protocol::RecordFileType);

constexpr std::string_view kRecordExtension = ".kqr3";

// True when the name ends in ".kqr3", ".KQR3", ".Kqr3", ".KQr3", ".kQR3", ".kqR3" or
// ".KqR3" (compared case-sensitively; other case variants count as no extension).
bool HasRecordExtension(std::string_view name);
// `name` itself when it has an accepted extension, else `name` + ".kqr3".
std::string WithRecordExtension(const std::string& name);

// Creates or truncates `path` and writes the record in one write. Throws FileError.
void WriteRecordFile(const std::string& path, const protocol::RecordFileType& file);

// Reads the first record of `path` into `file` (a longer file's remaining bytes are
// ignored). Throws FileError: "Read beyond end of file" for a file too short to hold a
// recording. After a failed read the buffer's date-time `data` is what it was; its copy
// of the recording is not used before the next save or open overwrites it.
void ReadRecordFile(const std::string& path, protocol::RecordFileType& file);

// The save and open buttons of the Record page and the command-line opening. The file
// moves through the file buffer RecordDataTemp only; the recording itself is RecordData.
class TRecordFile {
public:
    // RedrawRequest enables the record view's redraw timer; sScrollBar1 is the view's
    // scroll bar.
    TRecordFile(protocol::RecordDataType& RecordData, protocol::RecordFileType& RecordDataTemp,
                toolkit::ScrollBar& sScrollBar1, toolkit::Dialogs& dialogs,
                const std::array<std::string, 51>& dString, std::function<void()> RedrawRequest);

    FileDialogState SaveDialog4{"RecordFile", "RVM6634 Wave File(.kqr3)|*.kqr3"};
    FileDialogState OpenDialog2{"", "RVM6634 Wave File(.kqr3)|*.kqr3"};

    // Save: copies the recording into the file buffer, asks for a name (".kqr3" appended
    // when the name has none of the accepted spellings), asks before overwriting
    // (dString[18], caption dString[19]) and writes the file.
    void sSpeedButton16Click();
    // Open: asks for a file and reads it.
    void sSpeedButton11Click();
    // Reads `path` into the file buffer, makes it the current recording, requests a
    // redraw and sets the scroll bar to the saved window. Throws FileError, leaving the
    // recording, the scroll bar and the view as they were.
    void Open(const std::string& path);
    // Writes the file buffer, after copying the recording into it, to `path` as given.
    void Save(const std::string& path);

private:
    protocol::RecordDataType& RecordData_;
    protocol::RecordFileType& RecordDataTemp_;
    toolkit::ScrollBar& sScrollBar1_;
    toolkit::Dialogs& dialogs_;
    const std::array<std::string, 51>& dString_;
    std::function<void()> redrawRequest_;
};

// The file named on the command line: the first argument trimmed of blanks and of
// surrounding double quotes; empty when there is none.
std::string CommandLineFileName(const std::vector<std::string>& arguments);

} // namespace files
