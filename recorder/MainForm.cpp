#include "recorder/MainForm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <cstdio>
#include <filesystem>

#include "files/Extension.h"
#include "protocol/Crc.h"
#include "recorder/Steps.h"
#include "recorder/ToolbarTexts.h"
#include "recorder/ValueText.h"
#include "toolkit/Dialogs.h"
#include "toolkit/EventLoop.h"

namespace recorder {

namespace {

constexpr std::uint16_t kFirstRegister = 100;
constexpr std::uint16_t kBlockRegisters = 128;
// A request is repeated up to three times (four attempts) before its channel is given
// up for the cycle; a channel that was given up in its last cycle gets one attempt.
constexpr int kRetryLimit = 3;
constexpr int kRetrySaturation = 999;
// The status panel that tells why the last reply was refused (the chart's "Start:"
// panel, which the chart's next redraw writes again).
constexpr int kLinkPanel = 4;
constexpr char kRecordFilter[] = "Vexlo Record File(.kqb)|*.kqb";

const char* ExceptionName(int code)
{
    switch (code) {
    case 1:
        return "illegal function";
    case 2:
        return "illegal data address";
    case 3:
        return "illegal data value";
    case 4:
        return "slave device failure";
    case 5:
        return "acknowledge";
    case 6:
        return "slave device busy";
    default:
        return "exception";
    }
}

} // namespace

TForm1::TForm1(RecorderState& s, toolkit::EventLoop& loop, toolkit::Dialogs& dialogs,
               serial::TComm::DeviceFactory devices)
    : state(s), Comm1(loop, dialogs, std::move(devices)), Tcp(loop), SentTimer(loop, 50),
      ReSentTimer(loop, 1000), RecordTimer(loop, 2000), TimerSave(loop, 60000),
      GridTimer(loop, 2000), RecordChart(ChartKind::Record, state.RecordControl, RecordNames, StatusBar1, loop),
      OpenChart(ChartKind::Open, state.OpenControl, OpenNames, StatusBar1, loop), StatisticsForm(Statistics, loop), loop_(loop), dialogs_(dialogs)
{
    acceptedAtMs_.fill(kNever);
    Window.setCaption("TQX4870 PLUS ModBus Applications ");
    Comm1.SetCommPort(serial::TComPortNumber::pnCOM2);
    Comm1.SetBaudRate(serial::TBaudRate::br9600);
    Comm1.SetInputLen(0);
    Comm1.SetRThreshold(1);
    Comm1.SetAfterTrigger(true);
    Comm1.OnReceiveData = [this](serial::TComm&) { Comm1ReceiveData(); };
    Tcp.OnReply = [this] {
        if (UsingTcp())
            ReplyArrived();
    };
    Tcp.OnConnected = [this](bool again) {
        if (again)
            Statistics.Reconnected();
    };
    Tcp.OnLost = [this] {
        if (!UsingTcp())
            return;
        linkMessageShown_ = true;
        StatusBar1.setPanelText(kLinkPanel, Tcp.Name() + ": " + Tcp.LastError());
    };

    SentTimer.OnTimer = [this] { SentTimerTimer(); };
    ReSentTimer.OnTimer = [this] { ReSentTimerTimer(); };
    RecordTimer.OnTimer = [this] { RecordTimerTimer(); };
    TimerSave.OnTimer = [this] { TimerSaveTimer(); };
    GridTimer.OnTimer = [this] { GridTimerTimer(); };

    SeSkinSpeedButton1.OnClick = [this] { NewRecordFile(); };
    SeSkinSpeedButton2.OnClick = [this] { OpenRecord(); };
    SeSkinSpeedButton5.OnClick = [this] { SingleSampling(); };
    SeSkinSpeedButton6.OnClick = [this] { ContinuousSampling(); };
    SeSkinSpeedButton7.OnClick = [this] { StopSampling(); };
    SeSkinSpeedButton8.OnClick = [this] { StartRecording(); };
    SeSkinSpeedButton9.OnClick = [this] { StopRecording(); };
    SeSkinSpeedButton8.setEnabled(false);
    SeSkinSpeedButton9.setEnabled(false);
    for (int i = 0; i < kFirstChartButtonText; ++i)
        ToolbarButtons()[i]->setCaption(kToolbarTexts[i].english);

    PageControl1.setTabs({"    Panel    ", "    Record    ", "    Open Record    "});
    PageControl1.setActivePage(kOpenPage);
    PageControl1.OnChange = [this] { PageControl1Change(); };
    RecordToolbar.setVisible(false);
    OpenToolbar.setVisible(false);

    // The grid moves one column per shown sample step.
    RecordChart.StepChanged = [this] {
        GridTimer.setInterval(RecordTimer.interval() * std::max(1, RecordChart.State.DisplayStep));
    };
    RecordChart.StatsUnit = [this](int c) { return state.comData.UnitName[c]; };
    // Both charts read the same pen images: one of them tells when some are missing.
    RecordChart.PenImagesMissing = [this](const std::string& text) { dialogs_.information(text); };
    for (int k = 0; k < kChannels; ++k)
        for (auto* labels : {&PanelNames, &PanelValues, &RecordNames, &OpenNames})
            (*labels)[k].setCaption("");
}

bool TForm1::BusMode() const
{
    return !ModeOf || ModeOf() != kSingleSlaveMode;
}

float TForm1::ChannelValue(int k) const
{
    const auto& c = state.comData;
    if (BusMode())
        return c.Data[k];
    // A parameter past the 64 values of the block has no value in it.
    const int p = c.RegisterOffset[k] / 2;
    return p < kDataValues ? Scaled(c.Data[p], c.Register[k]) : 0.0f;
}

std::int64_t TForm1::OldValueLimitMs() const
{
    // A request's time: the pause before it, its bytes on the link and the reply's notice.
    const auto requestMs = [this](const PollRequest& q) {
        return SentTimer.interval() + link_->ExchangeMs(5, 2 + 2 * static_cast<std::size_t>(q.count));
    };
    double cycleMs = 0;
    if (!BusMode()) {
        cycleMs = requestMs({0, 3, kFirstRegister, kBlockRegisters});
    } else {
        const PollPlan plan = Plan();
        for (int k = 0; k < kChannels; ++k)
            if (plan.IsLeader(k))
                cycleMs += requestMs(plan.request[k]);
        if (plan.requests == 0)
            cycleMs = requestMs(OwnRequest(state.comData, 0));
    }
    const double retryMs = (kRetryLimit + 1) * static_cast<double>(ReSentTimer.interval());
    return static_cast<std::int64_t>(std::ceil(2.0 * cycleMs + retryMs));
}

bool TForm1::ChannelValueOld(int k) const
{
    const bool bus = BusMode();
    if (bus && !state.comData.Switch[k])
        return false;
    const std::int64_t at = acceptedAtMs_[bus ? k : 0];
    return at == kNever || loop_.monotonicMs() - at > OldValueLimitMs();
}

void TForm1::MarkOldValues()
{
    const std::int64_t now = loop_.monotonicMs();
    for (int k = 0; k < kChannels; ++k) {
        const bool old = ChannelValueOld(k) && !PanelValues[k].caption().empty();
        if (!old && PanelValues[k].enabled())
            continue;
        PanelValues[k].setEnabled(!old);
        const std::int64_t at = acceptedAtMs_[BusMode() ? k : 0];
        PanelValues[k].setHint(old && at != kNever ? "Old value: no answer for " +
                                                       std::to_string((now - at) / 1000) + " s"
                                                 : "");
    }
}

// --- Link -------------------------------------------------------------------------------

void TForm1::UseTcp(bool tcp)
{
    if (!tcp)
        Tcp.Close();
    link_ = tcp ? static_cast<modbus::Transport*>(&Tcp) : &Rtu;
}

bool TForm1::ReadInstrumentCommand(std::uint8_t slave, std::uint16_t reg, std::uint16_t count)
{
    return ReadRegisters(slave, modbus::kReadHoldingRegisters, reg, count);
}

bool TForm1::ReadRegisters(std::uint8_t slave, std::uint8_t function, std::uint16_t reg, std::uint16_t count)
{
    if (!link_->IsOpen())
        return false;
    const std::uint8_t pdu[5] = {function, static_cast<std::uint8_t>(reg >> 8), static_cast<std::uint8_t>(reg),
                                 static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)};
    lastSlave_ = slave;
    lastFunction_ = function;
    lastCount_ = count;
    if (link_->Send(slave, pdu))
        Statistics.RequestSent(loop_.monotonicMs());
    return true;
}

PollPlan TForm1::Plan() const
{
    return PlanBusMode(state.comData, alone_);
}

PollRequest TForm1::RequestOf(int k) const
{
    const auto& c = state.comData;
    if (!BusMode())
        return {c.SlaveAddress[0], modbus::kReadHoldingRegisters, kFirstRegister, kBlockRegisters};
    const PollPlan plan = Plan();
    return plan.IsLeader(k) ? plan.request[k] : OwnRequest(c, k);
}

void TForm1::SendCurrent()
{
    const auto& c = state.comData;
    requestedChannel_ = PolledChannel();
    const PollRequest q = RequestOf(c.Index);
    ReadRegisters(q.slave, q.function, q.first, q.count);
}

void TForm1::SentTimerTimer()
{
    SentTimer.setEnabled(false);
    const auto& c = state.comData;
    if (resendDue_) {
        resendDue_ = false;
        Statistics.Resent();
    }
    SendCurrent();
    if (!BusMode())
        ProgressBar1.setPosition(0);
    const int slave = BusMode() ? c.SlaveAddress[c.Index] : c.SlaveAddress[0];
    StatusBar1.setPanelText(0, "Requesting: Slave " + std::to_string(slave));
}

bool TForm1::ParseReply(int index, const std::string& unit)
{
    const modbus::ReplyFrame r = link_->TakeReply();
    const PollRequest q = RequestOf(index);
    // The data bytes the request asked for (a 128-register block gives 256, which the
    // reply's count byte holds as 0).
    const std::size_t dataBytes = 2u * q.count;
    if (r.status != modbus::ReplyFrame::Status::Whole || r.pdu.empty()) {
        Statistics.ReplyRejected(r.length, link_->FrameLength(2 + dataBytes));
        return false;
    }
    const std::uint8_t slave = r.unit, function = r.pdu[0];
    if (slave == lastSlave_ && function == (lastFunction_ | 0x80) && r.pdu.size() == 2) {
        Statistics.Exception();
        linkMessageShown_ = true;
        StatusBar1.setPanelText(kLinkPanel, "Slave " + std::to_string(slave) + ": exception " +
                                       std::to_string(r.pdu[1]) + " (" + ExceptionName(r.pdu[1]) + ")");
        // A device that has no register in a gap of a group refuses the whole read:
        // its channels are read one by one from now on.
        const PollPlan plan = BusMode() ? Plan() : PollPlan{};
        if (BusMode() && r.pdu[1] == 2 && plan.IsLeader(index))
            for (int m = 0; m < kChannels; ++m)
                if (plan.leader[m] == index && m != index)
                    alone_[m] = alone_[index] = true;
        return false;
    }
    // The reply must answer the request: same slave, function and the data bytes
    // asked for. A block's 256 data bytes do not fit the one-byte count, which
    // devices fill in differently: there the length and the frame's check decide.
    if (slave != lastSlave_ || function != lastFunction_ || function != q.function || lastCount_ != q.count ||
        (dataBytes <= 0xFF && r.pdu[1] != dataBytes) || r.pdu.size() != 2 + dataBytes) {
        Statistics.Malformed();
        return false;
    }
    auto& c = state.comData;
    const std::uint8_t* data = r.pdu.data() + 2;
    const std::int64_t now = loop_.monotonicMs();
    if (BusMode()) {
        // Every channel the request reads: its group, or the polled channel alone.
        const PollPlan plan = Plan();
        for (int m = 0; m < kChannels; ++m) {
            if (plan.IsLeader(index) ? plan.leader[m] != index : m != index)
                continue;
            const std::size_t at = 2u * static_cast<std::size_t>(FirstRegisterOf(c, m) - q.first);
            const float value = ReadingOf(data + at, c.Register[m]);
            c.Data[m] = value;
            ShowPanelValue(m, value, m == index ? unit : c.UnitName[m]);
            ProgressBar1.setPosition(ProgressBar1.position() + 1);
            acceptedAtMs_[m] = now;
        }
    } else {
        std::memcpy(c.Data.data(), data, sizeof c.Data);
        ProgressBar1.setPosition(ProgressBar1.max());
        for (int k = 0; k < kChannels; ++k)
            ShowPanelValue(k, ChannelValue(k), c.UnitName[k]);
        acceptedAtMs_.fill(now);
    }
    Statistics.ReplyAccepted(now);
    // Only a link message is taken away, never the chart's text.
    if (linkMessageShown_)
        StatusBar1.setPanelText(kLinkPanel, "");
    linkMessageShown_ = false;
    return true;
}

void TForm1::ShowPanelValue(int k, float value, const std::string& unit)
{
    recorder::ShowPanelValue(PanelValues[k], unit, 6, value);
    PanelValues[k].setEnabled(true);
    PanelValues[k].setHint("");
}

void TForm1::EndRun()
{
    state.SampleMode = kStopped;
    SeSkinSpeedButton5.setEnabled(true);
    SeSkinSpeedButton6.setEnabled(true);
}

int TForm1::PolledChannel() const
{
    return BusMode() ? state.comData.Index : 0;
}

void TForm1::Comm1ReceiveData()
{
    if (UsingTcp()) {
        Comm1.ReadInputByte(reply_);
        return;
    }
    ReplyArrived();
}

void TForm1::ReplyArrived()
{
    auto& c = state.comData;
    if (requestedChannel_ != PolledChannel()) {
        // The reply to a request sent before the poll was restarted on another channel
        // (starting a run or a recording): it is not this channel's value. The
        // restart's own request is already on its way.
        link_->Discard();
        return;
    }
    ReSentTimer.setEnabled(false);
    const bool accepted = ParseReply(c.Index, c.UnitName[c.Index]);
    if (!accepted) {
        RequestFailed(false);
        return;
    }
    state.RetryCount = 0;
    giveUpStreak_ = 0;
    SetLinkState(true, "");
    down_[PolledChannel()] = false;
    if (!AdvanceChannel())
        return;
    SentTimer.setEnabled(true);
    ReSentTimer.setEnabled(true);
}

bool TForm1::AdvanceChannel()
{
    auto& c = state.comData;
    if (BusMode()) {
        // The channels whose turn sends a request: each switched-on channel, or, where
        // channels are read together, the lowest of them.
        const PollPlan plan = Plan();
        const int last = plan.requests > 0 ? plan.lastLeader : c.LastChannel;
        if (c.Index < last) {
            ++c.Index;
        } else {
            c.Index = 0;
            if (state.SampleMode < kContinuous) {
                EndRun();
                return false;
            }
            ProgressBar1.setPosition(0);
        }
        // With no channel switched on there is none to go to: the run ends.
        if (c.ChannelCount == 0) {
            EndRun();
            StatusBar1.setPanelText(0, "No channel is switched on");
            return false;
        }
        for (int step = 0; step < kChannels && !plan.IsLeader(c.Index); ++step)
            c.Index = c.Index >= last ? 0 : c.Index + 1;
    } else {
        c.Index = 0;
        if (state.SampleMode < kContinuous) {
            EndRun();
            return false;
        }
    }
    return true;
}

void TForm1::RequestFailed(bool timedOut)
{
    auto& c = state.comData;
    const int channel = PolledChannel();
    const bool switchedOn = !BusMode() || c.Switch[channel];
    state.RetryCount = std::min(state.RetryCount + 1, kRetrySaturation);
    if (timedOut)
        Statistics.TimedOut();
    MarkOldValues();
    const int attempts = (down_[channel] || giveUpStreak_ > 0 || !switchedOn) ? 1 : kRetryLimit + 1;
    if (state.RetryCount < attempts) {
        if (timedOut) {
            Statistics.Resent();
            resendDue_ = false;
            SendCurrent();
        } else {
            // The same request goes out again 50 ms later.
            resendDue_ = true;
            SentTimer.setEnabled(true);
            ReSentTimer.setEnabled(true);
        }
        return;
    }

    // Given up for this cycle: the poll moves on to the next channel.
    state.RetryCount = 0;
    resendDue_ = false;
    down_[channel] = true;
    if (switchedOn)
        ++giveUpStreak_;
    const int polled = BusMode() ? std::max<int>(1, Plan().requests) : 1;
    if (giveUpStreak_ >= polled)
        SetLinkState(false, timedOut ? "no switched-on channel answers (time-outs)"
                                     : "no switched-on channel answers usefully (replies refused)");
    if (giveUpStreak_ >= polled && RecordTimer.enabled()) {
        SeSkinSpeedButton9.click();
        ReSentTimer.setEnabled(false);
        SentTimer.setEnabled(false);
        dialogs_.information(kCommunicationFailure);
        return;
    }
    if (!AdvanceChannel()) {
        ReSentTimer.setEnabled(false);
        return;
    }
    if (timedOut) {
        // A silence has already cost its second: the next request goes out now.
        SendCurrent();
        ReSentTimer.setEnabled(true);
    } else {
        SentTimer.setEnabled(true);
        ReSentTimer.setEnabled(true);
    }
}

void TForm1::SetLinkState(bool up, const std::string& reason)
{
    if (linkState_ == static_cast<int>(up))
        return;
    linkState_ = up;
    if (LinkStateChanged)
        LinkStateChanged(up, reason);
}

void TForm1::ReSentTimerTimer()
{
    // A reply that came while the program was held up (not scheduled for a second on a
    // busy machine, a slow disk) waits in the port: the receive tick, which looks twice
    // before it takes a reply, fired only once on waking. It is the reply, not a
    // time-out; taking it keeps a stall from stopping a recording.
    if (!UsingTcp() && Comm1.PortOpen() && Comm1.DataCount() > 0) {
        ReplyArrived();
        return;
    }
    RequestFailed(true);
}

// --- Sampling and recording commands ----------------------------------------------------

void TForm1::SingleSampling()
{
    state.SampleMode = kSingle;
    state.comData.Index = 0;
    ProgressBar1.setPosition(0);
    SentTimer.setEnabled(true);
    ReSentTimer.setEnabled(true);
    SeSkinSpeedButton5.setEnabled(false);
    SeSkinSpeedButton6.setEnabled(false);
    state.RetryCount = 0;
    // A new run gives every channel its full attempts again, and groups a device
    // refused another chance.
    giveUpStreak_ = 0;
    down_.fill(false);
    alone_.fill(false);
}

void TForm1::ContinuousSampling()
{
    SingleSampling();
    state.SampleMode = kContinuous;
}

void TForm1::StopSampling()
{
    EndRun();
}

void TForm1::StartRecording()
{
    SeSkinSpeedButton6.click();
    if (state.SampleMode != kContinuous) {
        dialogs_.information(kNeedContinuous);
        return;
    }
    if (state.RecordControl.Active == 0) {
        dialogs_.information(kNeedFile);
        return;
    }
    RecordTimer.setEnabled(true);
    GridTimer.setEnabled(true);
    TimerSave.setEnabled(true);
    for (auto* b : {&SeSkinSpeedButton5, &SeSkinSpeedButton6, &SeSkinSpeedButton7, &SeSkinSpeedButton8})
        b->setEnabled(false);
    SeSkinSpeedButton9.setEnabled(true);
    RecordChart.ResetForRecording();
}

void TForm1::EndRecording()
{
    // The samples since the last save tick are written too, and the file flushed.
    if (SaveRecording())
        Writer.Sync();
}

void TForm1::StopRecording()
{
    const bool wasRecording = RecordTimer.enabled() || TimerSave.enabled();
    RecordTimer.setEnabled(false);
    TimerSave.setEnabled(false);
    GridTimer.setEnabled(false);
    SeSkinSpeedButton9.setEnabled(true);
    SeSkinSpeedButton7.setEnabled(true);
    SeSkinSpeedButton7.click();
    if (wasRecording)
        EndRecording();
}

void TForm1::RecordTimerTimer()
{
    auto& r = state.RecordControl;
    if (state.SampleMode == kContinuous) {
        const auto i = static_cast<std::size_t>(r.Count);
        // A value no longer refreshed is stored as NaN: a gap, never a flat line
        // that looks like a measurement.
        for (int k = 0; k < kChannels; ++k)
            r.Values[k][i] = ChannelValueOld(k) ? std::numeric_limits<float>::quiet_NaN() : ChannelValue(k);
        MarkOldValues();
        r.Times[i] = loop_.now();
        ++r.Count;
        r.LastIndex = r.Count;
        if (SampleTaken)
            SampleTaken();
        if (SampleStored)
            SampleStored();
        if (r.Count >= static_cast<std::int32_t>(r.Times.size())) {
            RecordTimer.setEnabled(false);
            TimerSave.setEnabled(false);
            SeSkinSpeedButton8.setEnabled(false);
            SeSkinSpeedButton9.setEnabled(false);
            EndRecording();
            dialogs_.information(kCapacityReached);
        }
    } else {
        RecordTimer.setEnabled(false);
        EndRecording();
        dialogs_.information(kSamplingStopped);
        SeSkinSpeedButton9.setEnabled(false);
    }
    RecordChart.Draw();
}

bool TForm1::SaveRecording()
{
    auto& r = state.RecordControl;
    if (r.Active == 0 || !Writer.attached())
        return false;
    try {
        Writer.Save(r, r.Count);
        return true;
    } catch (const RecordFileError& e) {
        dialogs_.error(e.what());
        return false;
    }
}

void TForm1::TimerSaveTimer()
{
    SaveRecording();
}

void TForm1::GridTimerTimer()
{
    RecordChart.State.GridPhase = (RecordChart.State.GridPhase + 1) % 20;
}

void TForm1::FormClose()
{
    if (RecordTimer.enabled() || TimerSave.enabled()) {
        RecordTimer.setEnabled(false);
        TimerSave.setEnabled(false);
        GridTimer.setEnabled(false);
        EndRecording();
    }
    SentTimer.setEnabled(false);
    ReSentTimer.setEnabled(false);
}

// --- Record files -----------------------------------------------------------------------

void TForm1::NewRecordFile()
{
    auto& r = state.RecordControl;
    auto showRecordPage = [this] {
        PageControl1.setActivePage(kRecordPage);
        RecordToolbar.setVisible(true);
        OpenToolbar.setVisible(false);
    };
    // The recording is restarted only once a new file is chosen: cancelling the dialog
    // (or the overwrite question) leaves a running recording and its file as they are.
    const auto chosen = dialogs_.saveFile("New Record", files::DialogFilter(kRecordFilter), "RecordFile.kqb");
    if (!chosen || chosen->empty()) {
        showRecordPage();
        return;
    }
    const std::string name = WithRecordExtension(*chosen);
    std::error_code ec;
    if (std::filesystem::exists(name, ec) && !dialogs_.question(kOverwrite, "File exists")) {
        showRecordPage();
        return;
    }
    // A recording that goes on into the new file leaves the old one complete.
    if (r.Active != 0 && r.Count > 0)
        SaveRecording();
    Writer.Create(name); // raises when the file cannot be made: nothing changes

    const ChannelTexts texts = TextsForNew ? TextsForNew() : ChannelTexts{};
    r.Count = 0;
    Writer.Prepare(texts.placeNames, texts.unitNames, texts.sampleStepIndex);
    for (int k = 0; k < kChannels; ++k)
        r.PlaceName[k].assign(Writer.buffer().PlaceName[k], kNameField);
    std::string failure;
    try {
        Writer.WriteFirstBlock();
    } catch (const RecordFileError& e) {
        failure = e.what();
    }
    r.Active = -1;
    r.FileName = name;
    SeSkinSpeedButton8.setEnabled(true);
    if (!failure.empty())
        dialogs_.error(failure);
    showRecordPage();
}

void TForm1::OpenRecord()
{
    if (const auto chosen = dialogs_.openFile("Open", files::DialogFilter(kRecordFilter)); chosen && !chosen->empty()) {
        LoadRecordFile(*chosen);
        return;
    }
    OpenChart.Draw();
    PageControl1.setActivePage(kOpenPage);
    RecordToolbar.setVisible(false);
    OpenToolbar.setVisible(true);
}

void TForm1::ShowOpenStatus()
{
    const auto& o = state.OpenControl;
    // A time before 2000 or past the calendar (a damaged file's) is shown as none.
    const double y2000 = toolkit::EncodeDateTime(2000, 1, 1, 0, 0, 0);
    auto shown = [y2000](double t) { return t >= y2000 && toolkit::IsCalendarDateTime(t); };
    const double first = o.Times.size() > 0 ? o.Times[0] : 0;
    StatusBar1.setPanelText(2, shown(first) ? "Start: " + DateTimeText(first) : "Start: 0");
    const double last = o.LastIndex >= 0 ? o.Times[static_cast<std::size_t>(o.LastIndex)] : 0;
    StatusBar1.setPanelText(3, shown(last) ? "End: " + DateTimeText(last) : "End: 0");
}

void TForm1::LoadRecordFile(const std::string& path)
{
    auto& o = state.OpenControl;
    const recorder::OpenResult result = ReadRecordFile(path, o);
    for (int k = 0; k < kChannels; ++k)
        OpenNames[k].setCaption(o.PlaceName[k]);
    ShowOpenStatus();
    if (result.truncated())
        dialogs_.information("  The file holds " + std::to_string(result.blocksInFile) +
                             " blocks; only the first " + std::to_string(result.blocksRead) + " (" +
                             std::to_string(result.blocksRead * kBlockSamples) +
                             " samples) can be shown.  ");
    OpenChart.Draw();
    PageControl1.setActivePage(kOpenPage);
    RecordToolbar.setVisible(false);
    OpenToolbar.setVisible(true);
}

void TForm1::CommandLineOpen(const std::string& parameter)
{
    const std::string name = files::CommandLineFileName(parameter);
    if (files::RecorderBlockExtension().Matches(name))
        LoadRecordFile(name);
    else
        dialogs_.error("\"" + parameter + "\" was not opened: modbus-recorder opens record files (.kqb).");
}

void TForm1::LayoutCharts(int groupWidth, int groupHeight)
{
    RecordChart.Layout(groupWidth, groupHeight, PenDataDir);
    OpenChart.Layout(groupWidth, groupHeight, PenDataDir);
}

void TForm1::PageControl1Change()
{
    const int page = PageControl1.activePage();
    if (page == kOpenPage) {
        RecordToolbar.setVisible(false);
        OpenToolbar.setVisible(true);
    } else {
        OpenToolbar.setVisible(false);
        RecordToolbar.setVisible(page == kRecordPage);
    }
}

} // namespace recorder
