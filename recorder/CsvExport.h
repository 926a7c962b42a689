#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "recorder/Records.h"

namespace toolkit {
class Dialogs;
}
namespace files {
class FileError;
}

namespace recorder {

class TForm1;

inline constexpr char kExportCompleted[] = "   Export completed.   ";
// The save dialog's filter: the CSV files, then every file.
inline constexpr char kCsvFilter[] = "CSV File(*.csv)|*.csv|All files(*.*)|*.*";
inline constexpr char kCsvDefaultName[] = "Record";

// How many samples a recording holds: the live one (RecordControl) its Count, an opened
// file (OpenControl) LastIndex + 1 (none before a file is opened); never more than its
// arrays hold.
std::int32_t LiveSamples(const RecordControlType &live);
std::int32_t OpenedSamples(const RecordControlType &opened);

// Writes the date-time text of a sample exactly as DateTimeText does ("2026-01-01
// 12:00:00") and returns the end; at most kDateTimeChars characters. A time that is not
// a number of at most 10^9 days either way (only in a damaged file) reads as the zero time.
inline constexpr int kDateTimeChars = 32;
char *WriteDateTimeText(double value, char *out);

// The CSV of a recording, CR LF lines:
//   Index,Time,CH1:<name 1>,CH2:<name 2>, ... CH12:<name 12>,
//   then for s = 0 .. samples - 1:  s,<date-time>,<value 1>,<value 2>, ... <value 12>,
// the names as the recording holds them, each value the float widened to double as
// printf("%.15g") writes it ("." in every locale), NaN (a channel not refreshed) as "nan"
// whatever its sign bit. Creates or truncates `path`. Throws files::FileError naming the
// file when it cannot be created or written; the file is closed and whatever was written
// stays. `progress`, when given, is told the samples written every kProgressSamples
// samples; when it answers false the export stops there, keeping the lines written.
// Returns the samples written.
inline constexpr std::int32_t kProgressSamples = 10000;
using CsvProgress = std::function<bool(std::int32_t written)>;
std::int32_t WriteRecordingCsv(const std::string &path, const RecordControlType &recording,
                               std::int32_t samples, const CsvProgress &progress = {});

// The message of an export that failed with `error`; removes the incomplete file at
// `path` when it is a plain file and says so.
std::string ExportFailure(const std::string &path, const files::FileError &error);

// File > "Export Excel" for one recording: the save dialog (name "Record"), ".csv"
// appended unless the name ends in one of its seven spellings, the overwrite question,
// the file, then "   Export completed.   ". A file that cannot be written ends the export
// with an error naming it, and the incomplete file is removed. True when written.
// `progress`, when given, is told the samples written every kProgressSamples samples and
// once more with all of them before the closing message; it may run the window's events
// but cannot stop the export. The samples are then copied before the first line, so that
// nothing done meanwhile (New restarts the recording, Open reads another file into it)
// reaches the file.
using ExportProgress = std::function<void(std::int32_t written)>;
bool ExportCsv(const RecordControlType &recording, std::int32_t samples, toolkit::Dialogs &dialogs,
               const ExportProgress &progress = {});

// The recording shown: OpenControl on the Open Record page, RecordControl on the others.
// While the file is written the status bar's progress bar shows how far it got and the
// window's events run through the form's event loop (the window stays live and sampling
// goes on); "Export Excel" is disabled meanwhile. The bar and the menu item are restored
// afterwards.
bool ExportShownRecording(TForm1 &form);

} // namespace recorder
