#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "display/DisplayControl.h"
#include "display/RecordView.h"
#include "canvas/PrintJob.h"
#include "files/Reports.h"
#include "protocol/InstrumentSettings.h"
#include "protocol/RecordingRecords.h"
#include "protocol/SamplingData.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Timer.h"

namespace files {

// The instrument link around a print job. Printing blocks the program until the
// document is spooled; on the instrument's USB port the link supervision would take the
// silence for a lost device and reopen the port, so it is held off: the keep-alive timer
// and the supervisor's timer stop and a link-release read goes out before; afterwards the
// timers run again (the supervisor's as it was) and a keep-alive read follows. On any
// other port nothing is sent and no timer is touched.
struct PrintLinkHoldOff {
    toolkit::Timer& Vexlo_Connection_Timer1;
    toolkit::Timer* Timer1;                // the settings frame's USB supervision (none yet: null)
    const std::uint8_t& CommPortType;      // 1: the instrument's USB port
    std::function<void()> SendLinkRelease; // read of register 30000, 1 register
    std::function<void()> SendKeepAlive;   // read of register 30001, 1 register
};

// The print buttons of the Measure and Record pages. After the printer set-up dialog
// (nothing happens when it is cancelled) the report is printed on the job that
// MakePrintJob gives for the chosen printer. Printer and file errors are thrown for the
// program's error report, after the link is back as it was.
class TReports {
public:
    TReports(const protocol::SamplingDataType& Sampling_Data, protocol::RecordDataType& RecordData,
             const display::DisplayControlType& DisplayControl,
             const protocol::Instrument_SetDataType& Instrument_SetData,
             const display::RecordWaveSwitches& RecordSwitches, toolkit::Dialogs& dialogs,
             PrintLinkHoldOff link);

    // The job on the printer the set-up dialog chose, for a report of the given title.
    std::function<std::unique_ptr<canvas::PrintJob>(const std::string& title)> MakePrintJob;
    // The footer's project data: the texts of the software settings' print column.
    std::function<ReportFooter()> Footer;

    // The settings frame's USB supervision timer, once that frame exists.
    void SetSupervisorTimer(toolkit::Timer* timer) { link_.Timer1 = timer; }

    // "Power Analysis Report" of the current measurement.
    void sSpeedButton20Click();
    // "Power Record Report" of the current recording.
    void sSpeedButton17Click();

private:
    void Print(const std::string& title,
               const std::function<void(canvas::PrintJob&, const ReportFooter&)>& report);

    const protocol::SamplingDataType& Sampling_Data_;
    protocol::RecordDataType& RecordData_;
    const display::DisplayControlType& DisplayControl_;
    const protocol::Instrument_SetDataType& Instrument_SetData_;
    const display::RecordWaveSwitches& RecordSwitches_;
    toolkit::Dialogs& dialogs_;
    PrintLinkHoldOff link_;
};

} // namespace files
