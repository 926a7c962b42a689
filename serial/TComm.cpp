/*
 * Implements the serial component: a device from the factory is opened at the path the resolver
 * gives for the selected port number, configured from the stored line fields, and then polled by
 * the timer. Setters store a field and reapply the whole settings only while the port is open.
 * Received bytes are pulled on demand by ReadProcess into the fixed buffer and kept as the last
 * block, in string and in byte form. ProcTimer fires the data, modem-change and error events in
 * that order, pumping the event loop after each.
 */
#include "serial/TComm.h"

#include <algorithm>

#include "serial/TermiosDevice.h"
#include "toolkit/Dialogs.h"
#include "toolkit/EventLoop.h"

namespace serial {

namespace {

constexpr char kCannotConnect[] = "  Can not connect the instrument!  ";
constexpr char kCannotSetupBuffer[] = "Cannot setup comm buffer";
constexpr char kAlreadyOpen[] = "COM Port has been opened!";
constexpr char kNotOpen[] = "COM Port is not opened yet!";

// Indexed by TBaudRate ordinal, so the order must match the enum: br9600 has ordinal 6 and
// kRates[6] is 9600.
constexpr int kRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                          19200, 38400, 56000, 57600, 76800, 115200, 230400};

std::string OpenFailureMessage(const OpenResult& result, const std::string& path)
{
    std::string message = kCannotConnect;
    // A port the user may not open looks like a missing one; say what to do.
    if (result.error == OpenError::PermissionDenied)
        message += "\nPermission denied for " + path +
                   ": add your user to the dialout group (sudo usermod -aG dialout $USER), "
                   "then log out and in again.";
    return message;
}

} // namespace

int BaudRateValue(TBaudRate rate)
{
    const auto i = static_cast<std::size_t>(rate);
    // Any ordinal past br115200 gives 230400.
    return i < std::size(kRates) ? kRates[i] : 230400;
}

TComm::TComm(toolkit::EventLoop& loop, toolkit::Dialogs& dialogs, DeviceFactory factory)
    : loop_(loop), dialogs_(dialogs), factory_(std::move(factory)), CommTimer(loop, 100, false)
{
    // An empty factory falls back to a TermiosDevice for every open.
    if (!factory_)
        factory_ = [] { return std::make_unique<TermiosDevice>(); };
    resolver_ = DefaultDevicePath;
    CommTimer.OnTimer = [this] { ProcTimer(); };
    // The timer runs from construction on; ticks before a port is open return at once in
    // ProcTimer.
    CommTimer.setEnabled(true);
}

TComm::~TComm()
{
    // Stops polling before the members are destroyed.
    CommTimer.setInterval(0);
    CommTimer.setEnabled(false);
}

// --- Port naming ---------------------------------------------------------------------

std::string TComm::DefaultDevicePath(int portNumber)
{
    // Port 3 gives /dev/ttyS2.
    return "/dev/ttyS" + std::to_string(portNumber - 1);
}

void TComm::SetPathResolver(PathResolver resolver)
{
    // An empty resolver restores the default, so resolver_ always has a target when called.
    resolver_ = resolver ? std::move(resolver) : PathResolver(DefaultDevicePath);
}

std::string TComm::DevicePath() const
{
    return resolver_(PortNumberOf(FCommPort));
}

OpenResult TComm::ProbePort(TComPortNumber port) const
{
    std::unique_ptr<SerialDevice> device = factory_();
    // A separate device is used, so hComm and FPortOpen are untouched; close runs even when the
    // open failed.
    OpenResult result = device->open(resolver_(PortNumberOf(port)));
    device->close();
    return result;
}

// --- Opening and closing -------------------------------------------------------------

void TComm::SetPortOpen(bool open)
{
    // Closing is always accepted (a no-op without a device); opening an open port only shows an
    // error box, and OpenComm may throw ECommError.
    if (!open)
        CloseComm();
    else if (FPortOpen)
        dialogs_.error(kAlreadyOpen);
    else
        OpenComm();
}

void TComm::OpenComm()
{
    // The device stays local until open and queue setup succeed, so a throw leaves hComm and
    // FPortOpen unchanged.
    const std::string path = DevicePath();
    std::unique_ptr<SerialDevice> device = factory_();
    const OpenResult result = device->open(path);
    if (!result.ok())
        throw ECommError(OpenFailureMessage(result, path));
    if (!device->setQueueSizes(InputBufferSize, InputBufferSize)) {
        device->close();
        throw ECommError(kCannotSetupBuffer);
    }
    hComm = std::move(device);
    // Purging after adoption drops bytes from before the open; SetCommState then applies the
    // settings and modem lines, and FPortOpen is set last.
    hComm->purgeRx();
    hComm->purgeTx();
    SetCommState();
    FPortOpen = true;
}

void TComm::CloseComm()
{
    if (!hComm)
        return;
    hComm->close();
    FPortOpen = false;
    hComm.reset();
}

// --- Line settings -------------------------------------------------------------------

LineSettings TComm::CurrentLineSettings() const
{
    LineSettings s;
    s.baudRate = BaudRateValue(FBaudRate);
    // DB5..DB8 have ordinals 0..3, so DB8 gives 3 + 5 = 8 data bits.
    s.dataBits = static_cast<int>(FDataBits) + 5;
    switch (FParity) {
    case TParity::None:
        s.parity = LineSettings::Parity::None;
        break;
    case TParity::Odd:
        s.parity = LineSettings::Parity::Odd;
        break;
    case TParity::Even:
        s.parity = LineSettings::Parity::Even;
        break;
    case TParity::Mark:
        s.parity = LineSettings::Parity::Mark;
        break;
    case TParity::Space:
        s.parity = LineSettings::Parity::Space;
        break;
    }
    s.parityCheck = FParityCheck;
    switch (FStopBits) {
    case TStopBits::SB1:
        s.stopBits = LineSettings::StopBits::One;
        break;
    case TStopBits::SB1_5:
        s.stopBits = LineSettings::StopBits::OneAndHalf;
        break;
    case TStopBits::SB2:
        s.stopBits = LineSettings::StopBits::Two;
        break;
    }
    // hhNoneRTSON enables no flow control; only hhRTSCTS does.
    s.rtsCtsFlow = FHwHandShaking == THWHandShaking::hhRTSCTS;
    s.xonXoff = FSwHandShaking == TSWHandShaking::shXonXoff;
    return s;
}

void TComm::SetCommState()
{
    if (!hComm)
        return;
    // A driver that refuses a setting keeps its previous one; the port stays usable.
    hComm->configure(CurrentLineSettings());
    // DTR is off until DTREnabled is written. RTS is off without handshaking and on
    // for hhNoneRTSON; under RTS/CTS handshaking it starts on (ready to receive) and
    // the driver lowers it while its input is full. A device without modem lines (a
    // pseudo-terminal) refuses both, which does no harm.
    hComm->setDTR(false);
    hComm->setRTS(FHwHandShaking != THWHandShaking::hhNone);
}

template <class T>
void TComm::SetLineField(T& field, T value)
{
    // An unchanged value touches nothing; a changed one is stored and, only while open, the full
    // settings are applied again.
    if (field == value)
        return;
    field = value;
    if (FPortOpen)
        SetCommState();
}

void TComm::SetBaudRate(TBaudRate rate)
{
    SetLineField(FBaudRate, rate);
}

void TComm::SetHwHandShaking(THWHandShaking mode)
{
    SetLineField(FHwHandShaking, mode);
}

void TComm::SetSwHandShaking(TSWHandShaking mode)
{
    SetLineField(FSwHandShaking, mode);
}

void TComm::SetDataBits(TDataBits bits)
{
    SetLineField(FDataBits, bits);
}

void TComm::SetParity(TParity parity)
{
    // Parity checking follows the parity: Odd turns it on, None turns it off, set even when the
    // parity itself is unchanged.
    FParityCheck = parity != TParity::None;
    SetLineField(FParity, parity);
}

void TComm::SetStopBits(TStopBits bits)
{
    SetLineField(FStopBits, bits);
}

// --- Modem lines ---------------------------------------------------------------------

void TComm::SetDTRStatus(bool on)
{
    // Without a port, or on a device without the line, nothing changes.
    if (hComm && hComm->setDTR(on))
        FDTR = on;
}

void TComm::SetRTSStatus(bool on)
{
    if (hComm && hComm->setRTS(on))
        FRTS = on;
}

void TComm::GetModemState()
{
    if (!hComm)
        throw ECommError(kNotOpen);
    // Cleared first so CommEvent holds only this call's changes; a failed status read leaves it 0
    // and the holding flags as they were.
    FCommEvent = 0;
    std::uint32_t status = 0;
    if (!hComm->modemStatus(status))
        return;
    // Each changed line flips its flag and adds its bit; the bits are distinct, so the sum equals
    // an OR: carrier and ring changing together give 32 + 256 = 288.
    auto track = [this, status](bool& holding, std::uint32_t statusBit, std::uint32_t changeBit) {
        const bool now = (status & statusBit) != 0;
        if (now != holding) {
            holding = now;
            FCommEvent += changeBit;
        }
    };
    track(FCDHolding, ModemStatus::Rlsd, ModemChange::Rlsd);
    track(FDSRHolding, ModemStatus::Dsr, ModemChange::Dsr);
    track(FRIHolding, ModemStatus::Ring, ModemChange::Ring);
    track(FCTSHolding, ModemStatus::Cts, ModemChange::Cts);
}

// --- Receiving -----------------------------------------------------------------------

std::uint32_t TComm::DataCount() const
{
    return hComm ? static_cast<std::uint32_t>(hComm->queueCount()) : 0;
}

void TComm::SetInDataCount(std::uint32_t count)
{
    if (count == 0 && hComm)
        hComm->purgeRx();
}

void TComm::ReadProcess()
{
    if (!hComm)
        return; // nothing to read from; the previous block stays
    // Fetching clears the device's errors, so the next tick's fetch sees only newer ones.
    FCommError = hComm->fetchErrors();
    const std::size_t waiting = hComm->queueCount();
    if (waiting == 0)
        return;
    // InputLen 0 reads all that waits; with 100 waiting and InputLen 10, ten bytes are read and 90
    // wait for the next read.
    std::size_t wanted = FInputLen != 0 ? FInputLen : waiting;
    if (waiting > InputBufferSize) {
        // More than one read can hold: throw it all away unread.
        hComm->purgeRx();
        return;
    }
    // An InputLen beyond the buffer reads a bufferful, never past its end.
    wanted = std::min(wanted, InputBufferSize);
    const std::ptrdiff_t got = hComm->read(szInputBuffer.data(), wanted);
    if (got <= 0)
        return; // a failed read leaves the previous block in place
    const auto* begin = szInputBuffer.data();
    // Both forms are replaced together, only on a successful read, and hold the same bytes.
    FInputData.assign(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(got));
    FInputByteData.assign(begin, begin + got);
}

int TComm::ReadInputByte(std::vector<std::uint8_t>& bytes)
{
    ReadProcess();
    bytes = FInputByteData;
    // A 5-byte block gives 4; an empty one gives -1.
    return static_cast<int>(FInputByteData.size()) - 1;
}

std::string TComm::ReadInputData()
{
    ReadProcess();
    return FInputData;
}

void TComm::ProcTimer()
{
    if (!FPortOpen || !hComm)
        return;
    FCommError = hComm->fetchErrors();
    MyDataCount = static_cast<std::uint32_t>(hComm->queueCount());

    // After-trigger mode: report only once the count has stayed the same over two
    // ticks, that is, once the incoming block has stopped growing.
    if (FTrigger) {
        if (Old_DataCount != MyDataCount) {
            Old_DataCount = MyDataCount;
            return;
        }
        // Resetting to 0 means bytes left unread report only every second tick: with counts 25,
        // 25, 25, 25 the second and fourth ticks report.
        Old_DataCount = 0;
    }

    // An RThreshold of 0 disables the data event.
    if (FRThreshold > 0 && MyDataCount >= FRThreshold && OnReceiveData)
        OnReceiveData(*this);

    // hComm is known to exist here, so this cannot throw; no device call follows, so a handler
    // that closes the port cannot break the rest of the tick.
    GetModemState();
    loop_.processEvents();
    if (FCommEvent != 0 && OnModemStateChange)
        OnModemStateChange(*this, FCommEvent);
    loop_.processEvents();
    if (FCommError != 0 && OnReceiveError)
        OnReceiveError(*this, FCommError);
    loop_.processEvents();
}

// --- Sending -------------------------------------------------------------------------

bool TComm::OutputBlockByte(std::span<const std::uint8_t> buffer, std::size_t length)
{
    if (!hComm) {
        dialogs_.error(kNotOpen);
        return false;
    }
    // A length past the buffer fails without an error box and sends nothing.
    if (length > buffer.size())
        return false;
    // A zero length succeeds without calling the device.
    return length == 0 || hComm->write(buffer.data(), length);
}

bool TComm::OutputByte(std::span<const std::uint8_t> bytes)
{
    if (!hComm) {
        dialogs_.error(kNotOpen);
        return false;
    }
    // Stops at the first failed byte; the bytes before it have already been sent, and an empty
    // span returns true.
    for (const std::uint8_t& b : bytes)
        if (!hComm->write(&b, 1))
            return false;
    return true;
}

} // namespace serial
