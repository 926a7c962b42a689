#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/Controls.h"

namespace protocol {
class Communication;
struct SamplingDataType;
} // namespace protocol
namespace serial {
class TComm;
}
namespace toolkit {
class Dialogs;
}

namespace analyzer::instrument {

// What the calibration window drives besides its own controls.
struct CalibrationLinks {
    toolkit::Window &Form;         // the window, created hidden and shown without being modal
    protocol::Communication &Link; // writes go to Link.InstrumentAddress
    serial::TComm &Comm1;          // opened by the reference buttons when closed
    const protocol::SamplingDataType &Sampling_Data;
    toolkit::Dialogs &dialogs;
    // The calibration unlock value of register 7120 from the settings; none when not set.
    std::function<std::optional<std::uint8_t>()> UnlockValue;
    // The instrument settings frame's defaults and save buttons, and the main window's
    // single, continuous and stop measurement buttons.
    toolkit::Button &InstrumentDefaults;
    toolkit::Button &InstrumentSave;
    toolkit::Button &SingleTest;
    toolkit::Button &ContinuousTest;
    toolkit::Button &StopTest;
};

// The service window that sends calibration references and commands to the
// instrument: reference voltage and current, phase correction, range delay and
// low-frequency compensation, clearing, locking and unlocking. Shown without being
// modal; the instrument confirms nothing the window shows, the measurement buttons
// let the operator check the result.
class TForm2 {
public:
    explicit TForm2(const CalibrationLinks &links);
    TForm2(const TForm2 &) = delete;
    TForm2 &operator=(const TForm2 &) = delete;

    static constexpr const char *kCaption = "Form2";
    static constexpr int kWidth = 540;
    static constexpr int kHeight = 329;
    toolkit::Window &Form;

    // Voltage group.
    toolkit::Control GroupBox1{"Form2.GroupBox1"};
    toolkit::Edit Edit1{"Form2.Edit1"};
    toolkit::Button Button1{"Form2.Button1"};
    toolkit::Button Button12{"Form2.Button12"}, Button13{"Form2.Button13"},
        Button14{"Form2.Button14"}, Button15{"Form2.Button15"}, Button16{"Form2.Button16"};
    toolkit::Button Button31{"Form2.Button31"}, Button32{"Form2.Button32"};
    // Current group.
    toolkit::Control GroupBox2{"Form2.GroupBox2"};
    toolkit::Edit Edit2{"Form2.Edit2"};
    toolkit::Button Button2{"Form2.Button2"};
    toolkit::Button Button19{"Form2.Button19"}, Button18{"Form2.Button18"},
        Button17{"Form2.Button17"}, Button30{"Form2.Button30"};
    toolkit::Button Button20{"Form2.Button20"}, Button21{"Form2.Button21"},
        Button22{"Form2.Button22"}, Button23{"Form2.Button23"}, Button24{"Form2.Button24"},
        Button25{"Form2.Button25"}, Button26{"Form2.Button26"};
    // Phase group (hidden).
    toolkit::Control GroupBox3{"Form2.GroupBox3"};
    toolkit::Edit Edit3{"Form2.Edit3"};
    toolkit::Button Button3{"Form2.Button3"}, Button9{"Form2.Button9"}, Button10{"Form2.Button10"},
        Button11{"Form2.Button11"}, Button28{"Form2.Button28"}, Button29{"Form2.Button29"};
    // Bottom row.
    toolkit::Button Button4{"Form2.Button4"}, Button27{"Form2.Button27"}, Button5{"Form2.Button5"};
    toolkit::Button Button6{"Form2.Button6"}, Button7{"Form2.Button7"}, Button8{"Form2.Button8"};
    toolkit::Button Button33{"Form2.Button33"}, Button34{"Form2.Button34"},
        Button35{"Form2.Button35"};

    // The controls whose captions come from the language file (the preset buttons keep
    // their values as captions).
    std::vector<toolkit::Control *> CaptionedControls();

    // Handlers.
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button9Click();
    void Button11Click();
    // The phase correction read back from the instrument (bytes of a 9-byte reply).
    void CalibrationPhaseRead(float seconds);

    // Registers.
    static constexpr std::uint16_t kVoltageRegister = 7100;
    static constexpr std::uint16_t kCurrentRegister = 7108;
    static constexpr std::uint16_t kPhaseRegister = 7116;
    static constexpr std::uint16_t kLockRegister = 7120;
    static constexpr std::uint16_t kRangeDelayRegister = 7122;
    static constexpr std::uint16_t kLowFrequencyRegister = 7124;
    static constexpr std::uint16_t kClearRegister = 30005;

    static constexpr const char *kSyncFailed =
        "与仪器数据同步失败，仪器已经关闭或和电脑还没有正常连接。";
    static constexpr const char *kNoUnlockValue =
        "没有设置开锁值：请在 SysSet.ini 的 [Calibration] 节中设置 UnlockValue (1-255)。\r"
        "No unlock value: set UnlockValue (1-255) in section [Calibration] of SysSet.ini.";

private:
    void WriteSingle(std::uint16_t reg, float value);
    void WriteCommand(std::uint16_t reg, std::uint16_t value);
    // The edit's value; `fallback` when empty. Raises std::invalid_argument with the
    // number parser's message when the text is not a number.
    static double ValueOf(const toolkit::Edit &edit, double fallback);
    void OpenPortIfClosed();
    void Preset(toolkit::Button &button, toolkit::Edit &edit, toolkit::Button &action);

    CalibrationLinks links_;
};

} // namespace analyzer::instrument
