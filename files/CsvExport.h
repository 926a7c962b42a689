#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/Extension.h"
#include "files/MeasurementFile.h"
#include "files/TextFileWriter.h"
#include "protocol/RecordingRecords.h"
#include "protocol/SamplingData.h"
#include "toolkit/Dialogs.h"

namespace files {

// The CSV exports: text for spreadsheets, one record a line ended by CR LF, fields
// separated by commas, numbers in the general form of CsvNumber.h with "." as the
// decimal separator in every locale.

// The six signals of a sample table in column order, U1, I1, U2, I2, U3, I3, each with
// the gene that turns its 16-bit samples into volts or amperes.
struct SampleColumns {
    std::array<const std::int16_t*, 6> samples;
    std::array<float, 6> genes;
};

constexpr std::string_view kSampleTableHeader =
    "N,CH1 Voltage(V),,CH1 Current(A),,CH2 Voltage(V),,CH2 Current(A),,CH3 Voltage(V),,CH3 "
    "Current(A)";

// The header line, then for k = 0 .. count - 1 the line
// k,U1,,I1,,U2,,I2,,U3,,I3, (13 fields, the last one empty), each value the sample
// times its gene in double precision. The caller passes a count its arrays hold.
void WriteSampleTable(TextFileWriter& file, const SampleColumns& columns, std::size_t count);

// Samples per signal a measurement's table holds: SamplingNumber, cut to the 512 the
// arrays hold (a larger count comes only from a damaged file or reply).
std::size_t MeasurementSampleCount(const protocol::SamplingDataType& data);

// The measurement export: "Parameter", 25 lines of measured values (",U1,230.5,V,"),
// "Sampling points", the sample table of the six one-window waveforms. Creates or
// truncates `path`; throws FileError when the file cannot be created or written (the
// lines written so far stay).
void WriteMeasurementCsv(const std::string& path, const protocol::SamplingDataType& data);

// Samples per signal a recording's table holds: Total_Record_quantity, cut to the
// 576001 the arrays hold (a larger count comes only from a damaged file).
std::size_t RecordSampleCount(const protocol::RecordDataType& data);

// The record export: the sample table of every sample of the recording in volts and
// amperes; with no samples the header alone. The record view's window, zoom and shown
// traces play no part. Throws FileError as the measurement export does.
void WriteRecordCsv(const std::string& path, const protocol::RecordDataType& data);

// Asks for the export's file name: the save dialog starts with the dialog's last name,
// ".csv" is appended when the chosen name has none of the accepted spellings (and the
// dialog keeps the longer name), and an existing file is overwritten only after Yes to
// dString[18] (caption dString[19]). Empty when the user cancels either question.
std::optional<std::string> ChooseCsvName(FileDialogState& dialog, toolkit::Dialogs& dialogs,
                                         const std::array<std::string, 51>& dString);

// The CSV buttons of the Measure and Record pages, on the current measurement and
// recording. Errors are thrown as FileError for the program's error report; a
// successful export shows no message.
class TCsvExport {
public:
    TCsvExport(const protocol::SamplingDataType& Sampling_Data,
               const protocol::RecordDataType& RecordData, toolkit::Dialogs& dialogs,
               const std::array<std::string, 51>& dString);

    FileDialogState SaveDialog2{"TestFile", "CSV File(.csv)|*.csv"};
    FileDialogState SaveDialog3{"RecordFile", "CSV File(.csv)|*.csv"};

    // Measure page: the parameters and the sample table of Sampling_Data.
    void sSpeedButton19Click();
    // Record page: every sample of RecordData.
    void sSpeedButton18Click();

private:
    const protocol::SamplingDataType& Sampling_Data_;
    const protocol::RecordDataType& RecordData_;
    toolkit::Dialogs& dialogs_;
    const std::array<std::string, 51>& dString_;
};

} // namespace files
