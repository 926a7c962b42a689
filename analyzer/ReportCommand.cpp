/*
 * Prints a measurement file or a record file into a PDF through a print job from the backend.
 * RunReportCommand answers a lone help request, hands trend logs on, and parses the options. It
 * then reads the saved settings for the view colours, pen width and footer defaults, and reads the
 * input file. Only after that does it create the PDF and print the analysis report or the record
 * report. Every std::runtime_error raised along the way, from settings, input or output, ends in
 * exit 1, while usage errors end in 2.
 */
#include "analyzer/ReportCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>

#include "analyzer/TrendCommands.h"
#include "display/DisplayControl.h"
#include "files/MeasurementFile.h"
#include "files/RecordFile.h"
#include "files/Reports.h"
#include "settings/IniFile.h"
#include "toolkit/CommandArguments.h"
#include "toolkit/EventLoop.h"

namespace analyzer {

namespace {

constexpr const char* kUsage =
    "usage: power-analyzer report FILE.kqm3|FILE.kqr3 --out FILE.pdf [--landscape]\n"
    "         [--page-size A4|Letter] [--project TEXT] [--organization TEXT]\n"
    "         [--operator TEXT] [--date TEXT]\n"
    "Prints the \"Power Analysis Report\" of a measurement file (five pages: parameters and\n"
    "waveforms, the harmonics of each channel, the phase diagram) or the \"Power Record\n"
    "Report\" of a record file (its saved window, all six traces) into a PDF, as the print\n"
    "buttons do on a printer.\n"
    "  --out FILE.pdf       the PDF to write (created or replaced)\n"
    "  --landscape          landscape pages (default portrait)\n"
    "  --page-size SIZE     A4 (default) or Letter\n"
    "  --project, --organization, --operator TEXT\n"
    "                       the footer's project data (default: the saved settings)\n"
    "  --date TEXT          the footer's test date (default: today)\n";

// The footer fields are optional so that a given empty text is kept. For example, --project ""
// prints an empty project instead of the saved one.
struct ReportOptions {
    std::string file;
    std::string out;
    files::PaperSize size = files::PaperSize::A4;
    bool landscape = false;
    std::optional<std::string> project, organization, operatorName, date;
};

bool ParseArguments(const std::vector<std::string>& args, ReportOptions& o, std::string& problem) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool takesValue = a == "--out" || a == "--page-size" || a == "--project" ||
                                a == "--organization" || a == "--operator" || a == "--date";
        // As in the other commands, a value-taking option is checked before args[++i] reads its
        // value.
        if (takesValue && !toolkit::HasOptionValue(args, i, problem))
            return false;
        if (a == "--out") {
            o.out = args[++i];
        } else if (a == "--page-size") {
            const std::string& v = args[++i];
            // Only these exact spellings are accepted, so "LETTER" is a usage error.
            if (v == "A4" || v == "a4") {
                o.size = files::PaperSize::A4;
            } else if (v == "Letter" || v == "letter") {
                o.size = files::PaperSize::Letter;
            } else {
                problem = "--page-size needs A4 or Letter, not \"" + v + "\"";
                return false;
            }
        } else if (a == "--landscape") {
            o.landscape = true;
        } else if (a == "--project") {
            o.project = args[++i];
        } else if (a == "--organization") {
            o.organization = args[++i];
        } else if (a == "--operator") {
            o.operatorName = args[++i];
        } else if (a == "--date") {
            o.date = args[++i];
        } else if (!toolkit::TakeInputFile(a, o.file, "file", problem)) {
            return false;
        }
    }
    // The output is required only after the input has been found and has one of the two
    // extensions. Only the first of these problems is reported.
    if (o.file.empty())
        problem = "expected a measurement or record file";
    else if (!files::HasMeasurementExtension(o.file) && !files::RecordExtension().Matches(o.file))
        problem =
            "\"" + o.file + "\" is neither a measurement file (.kqm3) nor a record file (.kqr3)";
    else if (o.out.empty())
        problem = "--out FILE.pdf is required";
    return problem.empty();
}

// The saved view colours and pen width, as the settings page applies them.
void LoadViewSettings(const settings::IniFile& ini, display::DisplayControlType& dc) {
    struct ColorKey {
        const char* key;
        // A pointer to the colour field, so one loop below fills all nine colours from the
        // "WaveColor" section.
        std::int32_t display::DisplayControlType::*field;
    };
    static constexpr ColorKey kKeys[] = {
        {"Background", &display::DisplayControlType::BackgroundColor},
        {"Scale", &display::DisplayControlType::ScaleColor},
        {"CH1_Voltage", &display::DisplayControlType::CH1_VoltageColor},
        {"CH2_Voltage", &display::DisplayControlType::CH2_VoltageColor},
        {"CH3_Voltage", &display::DisplayControlType::CH3_VoltageColor},
        {"CH1_Current", &display::DisplayControlType::CH1_CurrentColor},
        {"CH2_Current", &display::DisplayControlType::CH2_CurrentColor},
        {"CH3_Current", &display::DisplayControlType::CH3_CurrentColor},
        {"Zonghecanshu", &display::DisplayControlType::ZonghecanshuColor},
    };
    for (const ColorKey& k : kKeys)
        dc.*k.field = ini.ReadInteger("WaveColor", k.key, 2);
    // The pen is one wider than the stored width: a stored 0 draws with a one-pixel pen.
    dc.PenWidth = ini.ReadInteger("Pen", "Width", 2) + 1;
}

std::string DateText(double day) {
    const toolkit::DateTimeFields d = toolkit::DecodeDateTime(day);
    char text[16];
    // snprintf is bounded by the 16-byte buffer; a normal date such as 2024-05-01 needs 10
    // characters and the terminator.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

// The PDF job of the options. The file is created first: a print job that cannot open its
// file only says that it could not begin, and the user should learn why.
std::unique_ptr<canvas::PrintJob> MakeJob(const ReportBackend& backend, const ReportOptions& o)
{
    // Opening with "wb" creates the file or empties an existing one; it is closed again at once
    // and left empty for the job to write.
    if (std::FILE* f = std::fopen(o.out.c_str(), "wb"))
        std::fclose(f);
    else
        throw files::FileError("Cannot create \"" + o.out + "\": " + std::strerror(errno));
    auto job = backend.makePdfJob(o.out, o.size);
    // The orientation is set on the job after it is made from path and paper size.
    job->SetOrientation(o.landscape ? canvas::Orientation::Landscape : canvas::Orientation::Portrait);
    return job;
}

} // namespace

int RunReportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     const ReportBackend& backend, const settings::Locations& locations,
                     double today) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << kUsage << "\n" << kTrendReportUsage;
        return 0;
    }
    if (NamesTrendLog(args))
        return RunTrendReport(args, out, err, backend);
    ReportOptions o;
    std::string problem;
    if (!ParseArguments(args, o, problem)) {
        err << "power-analyzer report: " << problem << "\n" << kUsage;
        return 2;
    }
    try {
        // Reading the settings sits inside the try, so settings that cannot be read end in exit 1
        // like an unreadable input.
        const settings::IniFile ini(locations.settingsFile, locations.settingsDefaults);
        display::DisplayControlType dc;
        LoadViewSettings(ini, dc);
        files::ReportFooter footer;
        // A given option replaces the saved value, even when it is empty.
        footer.Project = o.project ? *o.project : ini.ReadString("Print", "Project", "2");
        footer.Organization =
            o.organization ? *o.organization : ini.ReadString("Print", "Organization", "2");
        footer.Operator =
            o.operatorName ? *o.operatorName : ini.ReadString("Print", "Operator", "2");
        footer.Date = o.date ? *o.date : DateText(today);

        if (files::RecordExtension().Matches(o.file)) {
            auto file = std::make_unique<protocol::RecordFileType>();
            files::ReadRecord(o.file, *file, "a recording");
            // The input is read before MakeJob, so an unreadable input never creates or empties
            // the output file.
            const auto job = MakeJob(backend, o);
            // A default RecordWaveSwitches is passed, not any saved selection of traces.
            files::PrintRecordReport(*job, file->RecordData, dc, display::RecordWaveSwitches{},
                                     footer);
        } else {
            auto data = std::make_unique<protocol::SamplingDataType>();
            files::ReadMeasurementFile(o.file, *data);
            const auto job = MakeJob(backend, o);
            // A default Instrument_SetDataType is passed, since no instrument settings are at
            // hand.
            files::PrintAnalysisReport(*job, *data, dc, protocol::Instrument_SetDataType{}, footer);
        }
    } catch (const std::runtime_error& e) {
        // Files that cannot be read or written, and settings that do not parse.
        err << "power-analyzer report: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

} // namespace analyzer
