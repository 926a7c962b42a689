/*
 * Prints the Measure and Record reports. Each button gives Print a title and a drawing function.
 * Print runs the printer set-up dialog, fetches the footer, holds the instrument link off through
 * a HeldLink, asks MakePrintJob for the job and lets the function draw on it. HeldLink undoes the
 * hold in its destructor, so the link comes back however Print is left.
 */
#include "files/ReportPrinting.h"

namespace files {

namespace {

// Holds the link off for its lifetime (see PrintLinkHoldOff); restores it also when
// printing fails.
class HeldLink {
public:
    // Only the USB port (CommPortType 1) is held; on any other port the constructor and the
    // destructor return at once.
    explicit HeldLink(PrintLinkHoldOff& link) : link_(link), usb_(link.CommPortType == 1) {
        if (!usb_)
            return;
        link_.Vexlo_Connection_Timer1.setEnabled(false);
        if (link_.Timer1) {
            // The supervisor's state is saved, so the destructor restores it and does not enable a
            // timer that was off.
            supervising_ = link_.Timer1->enabled();
            link_.Timer1->setEnabled(false);
        }
        if (link_.SendLinkRelease)
            link_.SendLinkRelease();
    }
    ~HeldLink() {
        if (!usb_)
            return;
        // The keep-alive timer is enabled in every case and is not restored to an earlier state.
        link_.Vexlo_Connection_Timer1.setEnabled(true);
        if (link_.Timer1)
            link_.Timer1->setEnabled(supervising_);
        if (link_.SendKeepAlive)
            link_.SendKeepAlive();
    }
    HeldLink(const HeldLink&) = delete;
    HeldLink& operator=(const HeldLink&) = delete;

private:
    PrintLinkHoldOff& link_;
    bool usb_;
    bool supervising_ = false;
};

} // namespace

TReports::TReports(const protocol::SamplingDataType& Sampling_Data,
                   protocol::RecordDataType& RecordData,
                   const display::DisplayControlType& DisplayControl,
                   const protocol::Instrument_SetDataType& Instrument_SetData,
                   const display::RecordWaveSwitches& RecordSwitches, toolkit::Dialogs& dialogs,
                   PrintLinkHoldOff link)
    : Sampling_Data_(Sampling_Data), RecordData_(RecordData), DisplayControl_(DisplayControl),
      Instrument_SetData_(Instrument_SetData), RecordSwitches_(RecordSwitches), dialogs_(dialogs),
      link_(std::move(link)) {}

void TReports::Print(const std::string& title,
                     const std::function<void(canvas::PrintJob&, const ReportFooter&)>& report)
{
    if (!dialogs_.printerSetup())
        return;
    // Checked before the link is touched, so a missing job factory leaves the link as it was.
    if (!MakePrintJob)
        throw PrintError("No printer is available to print on");
    const ReportFooter footer = Footer ? Footer() : ReportFooter{};
    // Locals are destroyed in reverse order, so the job is destroyed while the link is still held,
    // and a throw from MakePrintJob or the report still runs the destructor.
    HeldLink held(link_);
    const std::unique_ptr<canvas::PrintJob> job = MakePrintJob(title);
    report(*job, footer);
}

void TReports::sSpeedButton20Click()
{
    Print(kAnalysisReportTitle, [this](canvas::PrintJob& job, const ReportFooter& footer) {
        PrintAnalysisReport(job, Sampling_Data_, DisplayControl_, Instrument_SetData_, footer);
    });
}

void TReports::sSpeedButton17Click()
{
    Print(kRecordReportTitle, [this](canvas::PrintJob& job, const ReportFooter& footer) {
        PrintRecordReport(job, RecordData_, DisplayControl_, RecordSwitches_, footer);
    });
}

} // namespace files
