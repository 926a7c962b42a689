/*
 * Writes the measurement and recording CSV exports and asks for their file names. Both exports end
 * in the same sample table. WriteSampleTable builds it from a SampleColumns that pairs each
 * signal's samples with its gene, and MeasurementSampleCount or RecordSampleCount first cuts the
 * row count to the arrays' size. The measurement export also writes parameter lines, read through
 * the member pointers in kParameterLines. Each TCsvExport button passes its own FileDialogState to
 * ChooseCsvName, so each remembers its own last name, and writes only when a name comes back.
 */
#include "files/CsvExport.h"

#include <unistd.h>

#include <algorithm>

namespace files {

namespace {


// One parameter line: label text, value, a comma and the unit text.
struct ParameterLine {
    // The leading comma leaves the first field of the line empty.
    std::string_view label;
    // Member pointer to the float written as the value, read from whichever SamplingDataType is
    // exported.
    float protocol::SamplingDataType::*value;
    // Ends with a comma. Power factor and THD lines have no unit, so they end in an empty field:
    // ",PF1,0.98,,".
    std::string_view unit;
};

using S = protocol::SamplingDataType;
// Lines in output order. With the Time line written after them they make the 25 parameter lines.
constexpr ParameterLine kParameterLines[] = {
    {",U1,", &S::U1_rms, "V,"},
    {",U2,", &S::U2_rms, "V,"},
    {",U3,", &S::U3_rms, "V,"},
    {",I1,", &S::I1_rms, "A,"},
    {",I2,", &S::I2_rms, "A,"},
    {",I3,", &S::I3_rms, "A,"},
    {",POWER1,", &S::CH1_ActivePower, "W,"},
    {",POWER2,", &S::CH2_ActivePower, "W,"},
    {",POWER3,", &S::CH3_ActivePower, "W,"},
    {",PF1,", &S::CH1_PF, ","},
    {",PF2,", &S::CH2_PF, ","},
    {",PF3,", &S::CH3_PF, ","},
    {",u-THD1,", &S::U1_thdF, ","},
    {",u-THD2,", &S::U2_thdF, ","},
    {",u-THD3,", &S::U3_thdF, ","},
    {",i-THD1,", &S::I1_thdF, ","},
    {",i-THD2,", &S::I2_thdF, ","},
    {",i-THD3,", &S::I3_thdF, ","},
    {",Frequency,", &S::U1_Frequency, "HZ,"},
    {",Power,", &S::ActivePower, "W,"},
    {",ApparentPower,", &S::ApparentPower, "VA,"},
    {",ReactivePower,", &S::ReactivePower, "VAR,"},
    {",Time_Stamp,", &S::Time_Stamp, "AH,"},
    {",KWH,", &S::KWH, "KWH,"},
};

} // namespace

void WriteSampleTable(TextFileWriter& file, const SampleColumns& columns, std::size_t count) {
    file.Write(kSampleTableHeader);
    file.EndLine();
    const auto& s = columns.samples;
    // The genes are widened to double once, so each product is formed in double precision from the
    // float gene's exact value.
    const std::array<double, 6> gene = {columns.genes[0], columns.genes[1], columns.genes[2],
                                        columns.genes[3], columns.genes[4], columns.genes[5]};
    for (std::size_t k = 0; k < count; ++k) {
        file.WriteInteger(k);
        for (int c = 0; c < 6; ++c) {
            // One comma after the index, then ",," before each later value, leaving the empty
            // columns that the header's ",," marks.
            file.Write(c == 0 ? std::string_view(",") : std::string_view(",,"));
            file.WriteNumber(static_cast<double>(s[c][k]) * gene[c]);
        }
        // The trailing comma makes the last, empty field, and CR LF ends the row.
        file.Write(std::string_view(",\r\n"));
    }
}

std::size_t MeasurementSampleCount(const protocol::SamplingDataType& data) {
    return std::min<std::size_t>(data.SamplingNumber, protocol::kSamplesPerSignal);
}

void WriteMeasurementCsv(const std::string& path, const protocol::SamplingDataType& data) {
    TextFileWriter file(path);
    file.Write(std::string_view("Parameter"));
    file.EndLine();
    for (const ParameterLine& line : kParameterLines) {
        file.Write(line.label);
        file.WriteNumber(data.*line.value);
        file.Write(',');
        file.Write(line.unit);
        file.EndLine();
    }
    file.Write(std::string_view(",Time,"));
    // Time is written as an integer with unit S.
    file.WriteInteger(data.dTime);
    file.Write(std::string_view(",S,"));
    file.EndLine();
    file.Write(std::string_view("Sampling points"));
    file.EndLine();
    // Column order U1, I1, U2, I2, U3, I3 matches kSampleTableHeader.
    const SampleColumns columns{
        {data.u1_Sampling, data.i1_Sampling, data.u2_Sampling, data.i2_Sampling, data.u3_Sampling,
         data.i3_Sampling},
        {data.U1Gene, data.I1Gene, data.U2Gene, data.I2Gene, data.U3Gene, data.I3Gene}};
    WriteSampleTable(file, columns, MeasurementSampleCount(data));
    file.Close();
}

std::size_t RecordSampleCount(const protocol::RecordDataType& data) {
    return std::min<std::size_t>(data.Total_Record_quantity, protocol::kRecordSamples);
}

void WriteRecordCsv(const std::string& path, const protocol::RecordDataType& data) {
    TextFileWriter file(path);
    const SampleColumns columns{
        {data.U1_Sampling, data.I1_Sampling, data.U2_Sampling, data.I2_Sampling, data.U3_Sampling,
         data.I3_Sampling},
        {data.U1Gene, data.I1Gene, data.U2Gene, data.I2Gene, data.U3Gene, data.I3Gene}};
    // No parameter block: the file starts with the table header.
    WriteSampleTable(file, columns, RecordSampleCount(data));
    file.Close();
}

std::optional<std::string> ChooseCsvName(FileDialogState& dialog, toolkit::Dialogs& dialogs,
                                         const std::array<std::string, 51>& dString) {
    const auto chosen = dialogs.saveFile("", DialogFilter(dialog.Filter), dialog.FileName);
    if (!chosen)
        return std::nullopt;
    const std::string name = CsvExtension().Apply(*chosen);
    // The name is stored before the overwrite question, so a declined overwrite still leaves it in
    // the next dialog.
    dialog.FileName = name;
    // An existing file needs Yes; No returns empty and nothing is written.
    if (::access(name.c_str(), F_OK) == 0 && !dialogs.question(dString[18], dString[19]))
        return std::nullopt;
    return name;
}

// Keeps references only, so the data, dialogs and strings must outlive this object; each export
// reads the data as it is at the click.
TCsvExport::TCsvExport(const protocol::SamplingDataType& Sampling_Data,
                       const protocol::RecordDataType& RecordData, toolkit::Dialogs& dialogs,
                       const std::array<std::string, 51>& dString)
    : Sampling_Data_(Sampling_Data), RecordData_(RecordData), dialogs_(dialogs), dString_(dString) {
}

void TCsvExport::sSpeedButton19Click() {
    // SaveDialog2 serves the measurement export and SaveDialog3 the recording; a cancelled dialog
    // writes nothing.
    if (const auto name = ChooseCsvName(SaveDialog2, dialogs_, dString_))
        WriteMeasurementCsv(*name, Sampling_Data_);
}

void TCsvExport::sSpeedButton18Click() {
    if (const auto name = ChooseCsvName(SaveDialog3, dialogs_, dString_))
        WriteRecordCsv(*name, RecordData_);
}

} // namespace files
