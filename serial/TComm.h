#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "serial/SerialDevice.h"
#include "toolkit/Timer.h"

namespace toolkit {
class EventLoop;
class Dialogs;
} // namespace toolkit

namespace serial {

// Serial port numbers; the value for COMn has the ordinal n - 1.
enum class TComPortNumber : std::uint8_t {
    pnCOM1, pnCOM2, pnCOM3, pnCOM4, pnCOM5, pnCOM6, pnCOM7, pnCOM8, pnCOM9, pnCOM10,
    pnCOM11, pnCOM12, pnCOM13, pnCOM14, pnCOM15, pnCOM16, pnCOM17, pnCOM18, pnCOM19, pnCOM20,
    pnCOM21, pnCOM22, pnCOM23, pnCOM24, pnCOM25, pnCOM26, pnCOM27, pnCOM28, pnCOM29, pnCOM30,
    pnCOM31, pnCOM32, pnCOM33, pnCOM34, pnCOM35, pnCOM36, pnCOM37, pnCOM38, pnCOM39, pnCOM40,
    pnCOM41, pnCOM42, pnCOM43, pnCOM44, pnCOM45, pnCOM46, pnCOM47, pnCOM48, pnCOM49, pnCOM50,
    pnCOM51, pnCOM52, pnCOM53, pnCOM54, pnCOM55, pnCOM56, pnCOM57, pnCOM58, pnCOM59, pnCOM60,
    pnCOM61, pnCOM62, pnCOM63, pnCOM64, pnCOM65, pnCOM66, pnCOM67, pnCOM68, pnCOM69, pnCOM70,
    pnCOM71, pnCOM72, pnCOM73, pnCOM74, pnCOM75, pnCOM76, pnCOM77, pnCOM78, pnCOM79, pnCOM80,
    pnCOM81, pnCOM82, pnCOM83, pnCOM84, pnCOM85, pnCOM86, pnCOM87, pnCOM88, pnCOM89, pnCOM90,
    pnCOM91, pnCOM92, pnCOM93, pnCOM94, pnCOM95, pnCOM96, pnCOM97, pnCOM98, pnCOM99, pnCOM100,
    pnCOM101, pnCOM102, pnCOM103, pnCOM104, pnCOM105, pnCOM106, pnCOM107, pnCOM108, pnCOM109, pnCOM110,
    pnCOM111, pnCOM112, pnCOM113, pnCOM114, pnCOM115, pnCOM116, pnCOM117, pnCOM118, pnCOM119, pnCOM120,
    pnCOM121, pnCOM122, pnCOM123, pnCOM124, pnCOM125, pnCOM126, pnCOM127, pnCOM128, pnCOM129, pnCOM130,
    pnCOM131, pnCOM132, pnCOM133, pnCOM134, pnCOM135, pnCOM136, pnCOM137, pnCOM138, pnCOM139, pnCOM140,
    pnCOM141, pnCOM142, pnCOM143, pnCOM144, pnCOM145, pnCOM146, pnCOM147, pnCOM148, pnCOM149, pnCOM150,
    pnCOM151, pnCOM152, pnCOM153, pnCOM154, pnCOM155, pnCOM156, pnCOM157, pnCOM158, pnCOM159, pnCOM160,
    pnCOM161, pnCOM162, pnCOM163, pnCOM164, pnCOM165, pnCOM166, pnCOM167, pnCOM168, pnCOM169, pnCOM170,
    pnCOM171, pnCOM172, pnCOM173, pnCOM174, pnCOM175, pnCOM176, pnCOM177, pnCOM178, pnCOM179, pnCOM180,
    pnCOM181, pnCOM182, pnCOM183, pnCOM184, pnCOM185, pnCOM186, pnCOM187, pnCOM188, pnCOM189, pnCOM190,
    pnCOM191, pnCOM192, pnCOM193, pnCOM194, pnCOM195, pnCOM196, pnCOM197, pnCOM198, pnCOM199, pnCOM200,
    pnCOM201, pnCOM202, pnCOM203, pnCOM204, pnCOM205, pnCOM206, pnCOM207, pnCOM208, pnCOM209, pnCOM210,
    pnCOM211, pnCOM212, pnCOM213, pnCOM214, pnCOM215, pnCOM216, pnCOM217, pnCOM218, pnCOM219, pnCOM220,
    pnCOM221, pnCOM222, pnCOM223, pnCOM224, pnCOM225, pnCOM226, pnCOM227, pnCOM228, pnCOM229, pnCOM230,
    pnCOM231, pnCOM232, pnCOM233, pnCOM234, pnCOM235, pnCOM236, pnCOM237, pnCOM238, pnCOM239, pnCOM240,
    pnCOM241, pnCOM242, pnCOM243, pnCOM244, pnCOM245, pnCOM246, pnCOM247, pnCOM248, pnCOM249, pnCOM250,
    pnCOM251, pnCOM252, pnCOM253, pnCOM254, pnCOM255,
};

// The port number n (1 to 255) of a port, and the port of a number (none outside 1 to 255).
constexpr int PortNumberOf(TComPortNumber port)
{
    return static_cast<int>(port) + 1;
}
constexpr std::optional<TComPortNumber> ComPortFromNumber(int n)
{
    if (n < 1 || n > 255)
        return std::nullopt;
    return static_cast<TComPortNumber>(n - 1);
}

enum class TBaudRate : std::uint8_t {
    br110, br300, br600, br1200, br2400, br4800, br9600, br14400,
    br19200, br38400, br56000, br57600, br76800, br115200, br230400,
};
// The rate in bits per second.
int BaudRateValue(TBaudRate rate);

enum class THWHandShaking : std::uint8_t { hhNone, hhNoneRTSON, hhRTSCTS };
enum class TSWHandShaking : std::uint8_t { shNone, shXonXoff };
enum class TDataBits : std::uint8_t { DB5, DB6, DB7, DB8 };
enum class TParity : std::uint8_t { None, Odd, Even, Mark, Space };
enum class TStopBits : std::uint8_t { SB1, SB1_5, SB2 };

class TComm;
using TReceiveDataEvent = std::function<void(TComm& Sender)>;
using TReceiveErrorEvent = std::function<void(TComm& Sender, std::uint32_t EventMask)>;
using TModemStateChangeEvent = std::function<void(TComm& Sender, std::uint32_t ModemEvent)>;

// Raised when the port cannot be opened.
class ECommError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bits of the modem-line change mask (CommEvent).
namespace ModemChange {
constexpr std::uint32_t Cts = 8;
constexpr std::uint32_t Dsr = 16;
constexpr std::uint32_t Rlsd = 32; // carrier detect
constexpr std::uint32_t Ring = 256;
} // namespace ModemChange

// The serial port component: owns one port, opens and configures it, writes byte
// blocks, and polls the driver every 100 ms for received bytes, receive errors and
// modem-line changes, raising its events on the UI thread. No reader thread: the
// receive handler reads the waiting bytes itself (ReadInputByte).
//
// Properties are methods named after them: the getter carries the property's name,
// the setter is Set<Property> (SetPortOpen, SetDTRStatus and SetInDataCount write
// PortOpen, DTREnabled and DataCount).
class TComm {
public:
    // Makes the device for each open (a TermiosDevice unless another is wanted).
    using DeviceFactory = std::function<std::unique_ptr<SerialDevice>()>;
    // Turns a port number (1 to 255) into the device path to open.
    using PathResolver = std::function<std::string(int portNumber)>;

    // The size of one read, and of the driver's queues asked for at open.
    static constexpr std::size_t InputBufferSize = 16384;

    TComm(toolkit::EventLoop& loop, toolkit::Dialogs& dialogs, DeviceFactory factory = {});
    ~TComm();
    TComm(const TComm&) = delete;
    TComm& operator=(const TComm&) = delete;

    // --- Port naming -------------------------------------------------------------
    // Default path of port n: /dev/ttyS(n - 1), as COM1 is the first UART.
    static std::string DefaultDevicePath(int portNumber);
    void SetPathResolver(PathResolver resolver);
    // The path that opening would use now (from CommPort).
    std::string DevicePath() const;
    // Opens and at once closes the device of a port, as a test whether it can be
    // opened; the component's own port is not touched.
    OpenResult ProbePort(TComPortNumber port) const;

    // --- Properties --------------------------------------------------------------
    TComPortNumber CommPort() const { return FCommPort; }
    void SetCommPort(TComPortNumber port) { FCommPort = port; } // takes effect at the next open

    bool PortOpen() const { return FPortOpen; }
    void SetPortOpen(bool open);

    TBaudRate BaudRate() const { return FBaudRate; }
    void SetBaudRate(TBaudRate rate);
    THWHandShaking HwHandShaking() const { return FHwHandShaking; }
    void SetHwHandShaking(THWHandShaking mode);
    TSWHandShaking SwHandShaking() const { return FSwHandShaking; }
    void SetSwHandShaking(TSWHandShaking mode);
    TDataBits DataBits() const { return FDataBits; }
    void SetDataBits(TDataBits bits);
    TParity Parity() const { return FParity; }
    void SetParity(TParity parity);
    TStopBits StopBits() const { return FStopBits; }
    void SetStopBits(TStopBits bits);
    bool ParityCheck() const { return FParityCheck; }

    std::uint32_t CommEvent() const { return FCommEvent; }
    std::uint32_t CommError() const { return FCommError; }

    std::string Input() { return ReadInputData(); }
    std::uint32_t InputLen() const { return FInputLen; }
    void SetInputLen(std::uint32_t length) { FInputLen = length; }

    std::uint32_t RThreshold() const { return FRThreshold; }
    void SetRThreshold(std::uint32_t threshold) { FRThreshold = threshold; }

    bool CDHolding() const { return FCDHolding; }
    bool DSRHolding() const { return FDSRHolding; }
    bool RIHolding() const { return FRIHolding; }
    bool CTSHolding() const { return FCTSHolding; }

    bool DTREnabled() const { return FDTR; }
    void SetDTRStatus(bool on);
    bool RTSEnabled() const { return FRTS; }
    void SetRTSStatus(bool on);

    // Bytes waiting in the driver now; writing 0 discards them, other values do nothing.
    std::uint32_t DataCount() const;
    void SetInDataCount(std::uint32_t count);
    // Bytes that were waiting at the last tick.
    std::uint32_t DataCount2() const { return MyDataCount; }

    bool AfterTrigger() const { return FTrigger; }
    void SetAfterTrigger(bool on) { FTrigger = on; }

    TReceiveDataEvent OnReceiveData;
    TReceiveErrorEvent OnReceiveError;
    TModemStateChangeEvent OnModemStateChange;

    // --- Operations --------------------------------------------------------------
    void OpenComm();
    void CloseComm();

    // Writes the first `length` bytes of the buffer as one block. False with an
    // error box when no port is open, false (and nothing sent) when the buffer is
    // shorter than `length` or the device fails the write.
    bool OutputBlockByte(std::span<const std::uint8_t> buffer, std::size_t length);
    // Writes the bytes one write call each; false as above.
    bool OutputByte(std::span<const std::uint8_t> bytes);

    // Reads what is waiting (see ReadProcess) and returns the last block read and
    // the index of its last byte (-1 when nothing has ever been read).
    int ReadInputByte(std::vector<std::uint8_t>& bytes);
    // Reads what is waiting and returns the last block read as text (its bytes).
    std::string ReadInputData();

    // Reads the modem lines and sets CommEvent to the ModemChange bits of the lines
    // that changed. Raises ECommError when no port is open.
    void GetModemState();

    // The count the after-trigger mode compares with (each port its own).
    std::uint32_t Old_DataCount = 0;

private:
    void ProcTimer();
    void ReadProcess();
    // Applies the line settings to the open device.
    void SetCommState();
    LineSettings CurrentLineSettings() const;
    template <class T>
    void SetLineField(T& field, T value);

    toolkit::EventLoop& loop_;
    toolkit::Dialogs& dialogs_;
    DeviceFactory factory_;
    PathResolver resolver_;

    toolkit::Timer CommTimer;
    std::array<std::uint8_t, InputBufferSize> szInputBuffer{};
    std::unique_ptr<SerialDevice> hComm;
    TComPortNumber FCommPort = TComPortNumber::pnCOM2;
    bool FPortOpen = false;
    TBaudRate FBaudRate = TBaudRate::br9600;
    bool FParityCheck = false;
    THWHandShaking FHwHandShaking = THWHandShaking::hhNone;
    TSWHandShaking FSwHandShaking = TSWHandShaking::shNone;
    TDataBits FDataBits = TDataBits::DB8;
    TParity FParity = TParity::None;
    TStopBits FStopBits = TStopBits::SB1;
    std::uint32_t FInputLen = 0;
    std::uint32_t FRThreshold = 0;
    bool FTrigger = false;
    bool FDTR = false;
    bool FRTS = false;
    std::string FInputData;
    std::vector<std::uint8_t> FInputByteData;
    std::uint32_t FCommEvent = 0;
    std::uint32_t FCommError = 0;
    bool FCDHolding = false;
    bool FCTSHolding = false;
    bool FDSRHolding = false;
    bool FRIHolding = false;
    std::uint32_t MyDataCount = 0;
};

} // namespace serial
