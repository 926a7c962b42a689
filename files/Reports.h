#pragma once
#include <stdexcept>
#include <string>

#include "canvas/PrintJob.h"
#include "display/DisplayControl.h"
#include "display/RecordView.h"
#include "protocol/InstrumentSettings.h"
#include "protocol/RecordingRecords.h"
#include "protocol/SamplingData.h"

namespace files {

// The printed reports: "Power Analysis Report" (five pages) of a measurement and
// "Power Record Report" (one page) of a recording, drawn by the views on the printer's
// page canvas and framed by a head, page captions, rules and a footer.

// A document the printer (or the PDF file) could not take.
class PrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Paper of the reports written straight into a PDF file.
enum class PaperSize { A4, Letter };

// The project data of the footer, as typed in the software settings (project,
// organization, operator, date). Empty texts print the bare labels.
struct ReportFooter {
    std::string Project;
    std::string Organization;
    std::string Operator;
    std::string Date;
};

// Page geometry in printer pixels: margins of a 18th of the width and a 26th of the
// height; a page is portrait when narrower than high.
struct PageGeometry {
    int PW = 0, PH = 0;
    int L = 0, T = 0, R = 0, B = 0;
    bool Portrait = true;
    // A vertical position given as a fraction of the page, from its top edge (rounded,
    // halves to even).
    int Y(double fraction) const;
};
PageGeometry PageGeometryFor(int PW, int PH);

// The print settings: the display settings with a white background, black scales and
// the fonts 6, 7, 8, 9, 10 and 8 points; colours and pen width as on screen.
display::DisplayControlType PrintControlFrom(const display::DisplayControlType& DisplayControl);

// The face every report text asks for. Where it is not installed, the system's font
// matching substitutes a similar sans-serif face, and characters it lacks (Chinese
// footer texts) come from a font that has them.
constexpr const char* kReportFontName = "Verdana";

constexpr const char* kAnalysisReportTitle = "Power Analysis Report";
constexpr const char* kRecordReportTitle = "Power Record Report";

// Prints the analysis report of `data` as a whole document of `job` (title set, document
// begun and ended; PrintError, with the job's reason, when the job cannot begin), in the
// job's orientation and as many times as the job's Copies(). Instrument_SetData gives the
// parameter table's PT, CT and stop time.
void PrintAnalysisReport(canvas::PrintJob& job, const protocol::SamplingDataType& data,
                         const display::DisplayControlType& DisplayControl,
                         const protocol::Instrument_SetDataType& Instrument_SetData,
                         const ReportFooter& footer);

// Prints the record report: the record view's current window (Point_Start and
// Display_Number of RecordData) with the traces switched on in `switches`, no cursor.
// RecordData is not const because the view brings a Point_Start past the recording
// back to its end, as it does on screen.
void PrintRecordReport(canvas::PrintJob& job, protocol::RecordDataType& RecordData,
                       const display::DisplayControlType& DisplayControl,
                       const display::RecordWaveSwitches& switches, const ReportFooter& footer);

} // namespace files
