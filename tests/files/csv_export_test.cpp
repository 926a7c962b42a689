#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "files/CsvExport.h"
#include "tests/files/CommaLocale.h"
#include "toolkit/ScriptedDialogs.h"

namespace fs = std::filesystem;
using protocol::SamplingDataType;

namespace {

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lines of a file that must end every line with CR LF.
std::vector<std::string> CrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "last line not ended by CR LF: " << text.substr(start);
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::size_t FieldCount(const std::string& line) {
    return static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
}

struct CsvTempDir {
    fs::path path;
    CsvTempDir() {
        std::string templ = (fs::temp_directory_path() / "csv-XXXXXX").string();
        path = ::mkdtemp(templ.data());
    }
    ~CsvTempDir() { fs::remove_all(path); }
};

// A measurement with a value in every exported field and a sample pattern that has
// zeros, negatives and values that are not whole.
std::unique_ptr<SamplingDataType> Measurement(std::uint16_t samplingNumber) {
    auto m = std::make_unique<SamplingDataType>();
    m->U1_rms = 220.1f;
    m->U2_rms = 230.5f;
    m->U3_rms = 0.0f;
    m->I1_rms = 1.5e-6f;
    m->CH1_PF = 0.5f;
    m->U1_Frequency = 50.0f;
    m->KWH = 12345678.0f;
    m->dTime = 3600;
    m->SamplingNumber = samplingNumber;
    m->U1Gene = 0.1f;
    m->I1Gene = 0.25f;
    m->U2Gene = 1.0f;
    m->I2Gene = 1.0f;
    m->U3Gene = 2.0f;
    m->I3Gene = -0.5f;
    for (int k = 0; k < protocol::kSamplesPerSignal; ++k) {
        m->u1_Sampling[k] = static_cast<std::int16_t>(k - 256);
        m->i1_Sampling[k] = static_cast<std::int16_t>(k);
        m->u2_Sampling[k] = 0;
        m->i2_Sampling[k] = -32768;
        m->u3_Sampling[k] = 32767;
        m->i3_Sampling[k] = static_cast<std::int16_t>(k % 3);
    }
    return m;
}

} // namespace

TEST(GeneralNumber, WritesTheExportsForm) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {3600, "3600"},
        {-2.5, "-2.5"},
        {230.5f, "230.5"},
        {220.1f, "220.100006103516"}, // the exact single-precision value
        {0.1f, "0.100000001490116"},
        {0.1, "0.1"}, // 15 digits hide the double's error
        {1.0 / 3.0, "0.333333333333333"},
        {123456789012345.6, "123456789012346"}, // rounded to 15 digits, still fixed
        {999999999999999.0, "999999999999999"},
        {999999999999999.9, "1E15"}, // rounding carries into the 16th digit
        // Halves go away from zero: the exact values below have 16 digits ending in 5.
        {3103.745361328125, "3103.74536132813"},
        {-3103.745361328125, "-3103.74536132813"},
        {2048.000244140625, "2048.00024414063"},
        {999999999999999.5, "1E15"},
        {std::nextafter(3103.745361328125, 0.0), "3103.74536132812"}, // just below the half
        {1e15, "1E15"},
        {1.5e20, "1.5E20"},
        {-1e100, "-1E100"},
        {0.00001, "0.00001"}, // smallest fixed magnitude
        {0.0000123, "0.0000123"},
        {0.000009999, "9.999E-6"},
        {1.5e-6, "1.5E-6"},
        {1.2345e-300, "1.2345E-300"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files::GeneralNumberText(c.value), c.text) << c.text;
}

// The recorder's number form is printf's "%.15g", byte for byte, without printf.
TEST(PrintfGeneral, WritesWhatPrintfWrites) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double awkward[] = {
        0.0, -0.0, 1, -1, 10, 0.1f, 0.1, 220.1f, -3.14159f, 1.0 / 3.0,
        1e-4, 1e-5, 0.0001234, 0.00001234f, 9.99999999999999e-5, 1e14, 1e15, 999999999999999.0,
        999999999999999.5, 123456789012345678.0, 3103.745361328125, 2048.000244140625,
        1e-300, 5e-324, 1.7976931348623157e308, std::numeric_limits<float>::max(),
        std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(),
        nan, -nan, inf, -inf,
        // Widened from the float NaN and infinities a slave may send.
        static_cast<double>(std::numeric_limits<float>::quiet_NaN()),
        static_cast<double>(-std::numeric_limits<float>::infinity()),
    };
    char expected[64];
    for (const double v : awkward) {
        std::snprintf(expected, sizeof expected, "%.15g", v);
        EXPECT_EQ(files::PrintfGeneralText(v), expected) << expected;
    }
    EXPECT_EQ(files::PrintfGeneralText(0.1f), "0.100000001490116");
    EXPECT_EQ(files::PrintfGeneralText(-nan), "-nan");

    // Every kind of float a recording holds: a sweep over the single-precision bit
    // patterns (every exponent, scattered mantissas, both signs).
    std::uint32_t bits = 1;
    for (int i = 0; i < 200000; ++i) {
        bits = bits * 1664525u + 1013904223u;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        std::snprintf(expected, sizeof expected, "%.15g", static_cast<double>(f));
        ASSERT_EQ(files::PrintfGeneralText(f), expected) << "bits " << bits;
    }
}

// The name the export writes under, as the user chose it in the dialog.
TEST(CsvButton, ExtensionRules)
{
    const struct {
        const char* chosen;
        const char* written;
    } cases[] = {
        {"data", "data.csv"},         {"data.csv", "data.csv"}, {"data.CSV", "data.CSV"},
        {"data.CsV", "data.CsV"},     {"data.csV", "data.csV"},
        {"data.cSv", "data.cSv.csv"}, // the eighth case variant is not accepted
        {"data.txt", "data.txt.csv"},
    };
    for (const auto& c : cases) {
        CsvTempDir dir;
        const auto m = Measurement(2);
        const auto record = std::make_unique<protocol::RecordDataType>();
        toolkit::ScriptedDialogs dialogs;
        std::array<std::string, 51> dString{};
        files::TCsvExport exporter(*m, *record, dialogs, dString);
        dialogs.saveNames = {(dir.path / c.chosen).string()};
        exporter.sSpeedButton19Click();
        EXPECT_TRUE(fs::exists(dir.path / c.written)) << c.chosen;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
        EXPECT_EQ(exporter.SaveDialog2.FileName, (dir.path / c.written).string());
    }
}

TEST(MeasurementCsv, LinesAndFields) {
    CsvTempDir dir;
    // SamplingNumber 0 ends with the header; 1000, from a damaged file, is cut to the 512
    // samples the arrays hold.
    const std::pair<int, std::size_t> cases[] = {
        {0, 0}, {3, 3}, {512, 512}, {1000, 512}, {65535, 512}};
    for (const auto& [samplingNumber, sampleLines] : cases) {
        SCOPED_TRACE(samplingNumber);
        const auto m = Measurement(static_cast<std::uint16_t>(samplingNumber));
        const fs::path path = dir.path / "m.csv";
        files::WriteMeasurementCsv(path, *m);
        const auto lines = CrLfLines(ReadText(path));
        ASSERT_EQ(lines.size(), 28u + sampleLines);
        EXPECT_EQ(lines[0], "Parameter");
        EXPECT_EQ(lines[1], ",U1,220.100006103516,V,");
        EXPECT_EQ(lines[2], ",U2,230.5,V,");
        EXPECT_EQ(lines[3], ",U3,0,V,");
        EXPECT_EQ(lines[4], ",I1,1.50000005305628E-6,A,");
        EXPECT_EQ(lines[10], ",PF1,0.5,,");
        EXPECT_EQ(lines[11], ",PF2,0,,");
        EXPECT_EQ(lines[19], ",Frequency,50,HZ,");
        EXPECT_EQ(lines[22], ",ReactivePower,0,VAR,");
        EXPECT_EQ(lines[23], ",Time_Stamp,0,AH,");
        EXPECT_EQ(lines[24], ",KWH,12345678,KWH,");
        EXPECT_EQ(lines[25], ",Time,3600,S,");
        EXPECT_EQ(lines[26], "Sampling points");
        EXPECT_EQ(lines[27], files::kSampleTableHeader);
        for (std::size_t k = 0; k < sampleLines; ++k) {
            EXPECT_EQ(FieldCount(lines[28 + k]), 13u);
            EXPECT_EQ(lines[28 + k].back(), ',');
        }
        if (sampleLines >= 3) {
            // u1 -256 x 0.1f, i1 0 x 0.25, u2 0, i2 -32768 x 1, u3 32767 x 2, i3 0 x -0.5
            EXPECT_EQ(lines[28], "0,-25.6000003814697,,0,,0,,-32768,,65534,,0,");
            EXPECT_EQ(lines[29], "1,-25.5000003799796,,0.25,,0,,-32768,,65534,,-0.5,");
        }
    }
}

// The parameter labels and units, in order, as the export writes them.
TEST(MeasurementCsv, ParameterLabelsAndUnits) {
    CsvTempDir dir;
    const auto m = std::make_unique<SamplingDataType>();
    files::WriteMeasurementCsv(dir.path / "z.csv", *m);
    const auto lines = CrLfLines(ReadText(dir.path / "z.csv"));
    const std::vector<std::string> expected = {
        "Parameter",
        ",U1,0,V,",
        ",U2,0,V,",
        ",U3,0,V,",
        ",I1,0,A,",
        ",I2,0,A,",
        ",I3,0,A,",
        ",POWER1,0,W,",
        ",POWER2,0,W,",
        ",POWER3,0,W,",
        ",PF1,0,,",
        ",PF2,0,,",
        ",PF3,0,,",
        ",u-THD1,0,,",
        ",u-THD2,0,,",
        ",u-THD3,0,,",
        ",i-THD1,0,,",
        ",i-THD2,0,,",
        ",i-THD3,0,,",
        ",Frequency,0,HZ,",
        ",Power,0,W,",
        ",ApparentPower,0,VA,",
        ",ReactivePower,0,VAR,",
        ",Time_Stamp,0,AH,",
        ",KWH,0,KWH,",
        ",Time,0,S,",
        "Sampling points",
        "N,CH1 Voltage(V),,CH1 Current(A),,CH2 Voltage(V),,CH2 Current(A),,CH3 Voltage(V),,CH3 "
        "Current(A)"};
    EXPECT_EQ(lines, expected);
}

// In a locale with a decimal comma, numbers keep their point: a comma inside a number
// would split it into two fields and shift every column after it.
TEST(MeasurementCsv, CommaLocaleSplitsNoNumber) {
    test_support::CommaLocale locale;
    ASSERT_TRUE(locale.active()) << locale.error();
    CsvTempDir dir;
    const auto m = Measurement(512);
    files::WriteMeasurementCsv(dir.path / "m.csv", *m);
    const auto lines = CrLfLines(ReadText(dir.path / "m.csv"));
    ASSERT_EQ(lines.size(), 540u);
    EXPECT_EQ(lines[1], ",U1,220.100006103516,V,");
    for (std::size_t i = 28; i < lines.size(); ++i)
        ASSERT_EQ(FieldCount(lines[i]), 13u) << lines[i];
    EXPECT_EQ(lines[29], "1,-25.5000003799796,,0.25,,0,,-32768,,65534,,-0.5,");
}

TEST(MeasurementCsv, WriteErrorsAreReported) {
    const auto m = Measurement(512);
    // A full disk: the failure of a buffered write or of the close is thrown.
    if (fs::exists("/dev/full")) {
        EXPECT_THROW(files::WriteMeasurementCsv("/dev/full", *m), files::FileError);
    }
    CsvTempDir dir;
    try {
        files::WriteMeasurementCsv((dir.path / "missing" / "m.csv").string(), *m);
        ADD_FAILURE() << "no error for a folder that does not exist";
    } catch (const files::FileError& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot create"), std::string::npos) << e.what();
    }
}

// The Measure page's button: dialog name memory, the extension and the overwrite question.
TEST(CsvButton, NameMemoryAndOverwriteQuestion) {
    CsvTempDir dir;
    const auto m = Measurement(4);
    toolkit::ScriptedDialogs dialogs;
    std::array<std::string, 51> dString{};
    dString[18] = "File exists. Overwrite?";
    dString[19] = "Confirm";
    const auto record = std::make_unique<protocol::RecordDataType>();
    files::TCsvExport exporter(*m, *record, dialogs, dString);
    const std::string base = (dir.path / "data").string();

    dialogs.saveNames = {base, std::nullopt, base + ".csv", base + ".csv"};
    exporter.sSpeedButton19Click(); // writes data.csv
    ASSERT_TRUE(fs::exists(base + ".csv"));
    EXPECT_EQ(CrLfLines(ReadText(base + ".csv")).size(), 32u);
    exporter.sSpeedButton19Click(); // cancelled
    fs::resize_file(base + ".csv", 3);
    exporter.sSpeedButton19Click(); // exists: No leaves it alone
    EXPECT_EQ(fs::file_size(base + ".csv"), 3u);
    dialogs.answers = {true};
    exporter.sSpeedButton19Click(); // exists: Yes writes it again
    EXPECT_EQ(CrLfLines(ReadText(base + ".csv")).size(), 32u);

    const std::vector<std::string> initial = {"TestFile", base + ".csv", base + ".csv",
                                              base + ".csv"};
    EXPECT_EQ(dialogs.saveInitialNames, initial);
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].text, dString[18]);
    EXPECT_EQ(dialogs.messages[0].caption, dString[19]);
}

TEST(RecordCsv, EverySampleAndNothingElse) {
    CsvTempDir dir;
    auto r = std::make_unique<protocol::RecordDataType>();
    r->U1Gene = 0.1f;
    r->I1Gene = 0.01f;
    r->U2Gene = r->I2Gene = r->U3Gene = r->I3Gene = 1.0f;
    r->Point_Start = 100; // the view's window plays no part
    r->Display_Number = 64;
    for (std::uint32_t k = 0; k < protocol::kRecordSamples; ++k) {
        r->U1_Sampling[k] = static_cast<std::int16_t>(k % 1000);
        r->I3_Sampling[k] = -1;
    }
    // 0 gives the header alone.
    for (const std::uint32_t total : {0u, 512u}) {
        SCOPED_TRACE(total);
        r->Total_Record_quantity = total;
        files::WriteRecordCsv((dir.path / "r.csv").string(), *r);
        const auto lines = CrLfLines(ReadText(dir.path / "r.csv"));
        ASSERT_EQ(lines.size(), total + 1);
        EXPECT_EQ(lines[0], files::kSampleTableHeader);
        for (std::size_t k = 1; k < lines.size(); ++k) {
            EXPECT_EQ(FieldCount(lines[k]), 13u) << lines[k];
            EXPECT_EQ(lines[k].back(), ',');
        }
        if (total == 512) {
            EXPECT_EQ(lines[1], "0,0,,0,,0,,0,,0,,-1,");
            EXPECT_EQ(lines[4], "3,0.300000004470348,,0,,0,,0,,0,,-1,");
            EXPECT_EQ(lines[512], "511,51.1000007614493,,0,,0,,0,,0,,-1,");
        }
    }
    // A count past the arrays (a damaged file) is cut to the 576001 samples they hold.
    r->Total_Record_quantity = 0xFFFFFFFFu;
    files::WriteRecordCsv((dir.path / "r.csv").string(), *r);
    const std::string text = ReadText(dir.path / "r.csv");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 576002);
    const std::string last = "\r\n576000,0,,0,,0,,0,,0,,-1,\r\n";
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

TEST(CsvButton, RecordPageStartsWithRecordFile) {
    CsvTempDir dir;
    const auto m = Measurement(0);
    auto record = std::make_unique<protocol::RecordDataType>();
    record->Total_Record_quantity = 3;
    toolkit::ScriptedDialogs dialogs;
    std::array<std::string, 51> dString{};
    files::TCsvExport exporter(*m, *record, dialogs, dString);
    const std::string name = (dir.path / "rec.CSV").string();
    dialogs.saveNames = {name, std::nullopt};
    exporter.sSpeedButton18Click();
    exporter.sSpeedButton18Click();
    EXPECT_EQ(CrLfLines(ReadText(name)).size(), 4u);
    EXPECT_EQ(dialogs.saveInitialNames, (std::vector<std::string>{"RecordFile", name}));
}
