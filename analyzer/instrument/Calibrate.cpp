/*
 * Provides the instrument calibration window, whose buttons write calibration values and commands
 * to instrument registers. The constructor sets captions and default entries and wires every
 * button. The voltage and current presets only fill the matching edit box and click the calibrate
 * button, so every voltage write goes through Button1Click and every current write through
 * Button2Click. The phase row works the same way through Button3Click. The phase read-back arrives
 * later through CalibrationPhaseRead, which fills Edit3 with the value the instrument holds.
 */
#include "analyzer/instrument/Calibrate.h"

#include <cstring>
#include <stdexcept>

#include "analyzer/instrument/InstrumentValues.h"
#include "protocol/Frames.h"
#include "protocol/SamplingData.h"
#include "serial/TComm.h"
#include "toolkit/Dialogs.h"

namespace analyzer::instrument {

namespace {

// Pairs a control with its fixed caption so that all captions can be set in one loop.
struct Caption {
    toolkit::Control &control;
    const char *text;
};

} // namespace

// The handlers are all assigned here, and the preset buttons depend on Button1, Button2 and
// Button3 having theirs. If a calibrate handler changes, every preset that clicks that button
// follows the change.
TForm2::TForm2(const CalibrationLinks &links) : Form(links.Form), links_(links) {
    Form.setCaption(kCaption);
    Form.SetClientSize(kWidth, kHeight);
    Form.Hide();
    const Caption captions[] = {{GroupBox1, "电压校准"},
                                {Button1, "校准"},
                                {Button12, "500"},
                                {Button13, "220"},
                                {Button14, "110"},
                                {Button15, "75"},
                                {Button16, "35"},
                                {Button31, "清除量程延迟"},
                                {Button32, "校准量程延迟"},
                                {GroupBox2, "电流校准"},
                                {Button2, "校准"},
                                {Button19, "1.0003"},
                                {Button18, "0.20005"},
                                {Button17, "0.040005"},
                                {Button30, "0.0080005"},
                                {Button20, "0.20"},
                                {Button21, "0.5"},
                                {Button22, "1"},
                                {Button23, "2"},
                                {Button24, "3"},
                                {Button25, "5"},
                                {Button26, "8"},
                                {GroupBox3, "角度校准"},
                                {Button3, "校准"},
                                {Button9, "读设置"},
                                {Button10, "复零"},
                                {Button11, "计算"},
                                {Button28, "-0.01"},
                                {Button29, "+0.01"},
                                {Button4, "开锁"},
                                {Button27, "上锁"},
                                {Button5, "恢复默认"},
                                {Button6, "单次测试"},
                                {Button7, "连续测试"},
                                {Button8, "停止"},
                                {Button33, "校准低频补偿"},
                                {Button34, "清零补偿"},
                                {Button35, "清除校准值"}};
    for (const Caption &c : captions)
        c.control.setCaption(c.text);
    Edit1.setText("220");
    Edit2.setText("1");
    Edit3.setText("0");
    // The phase group and the current presets Button20 to Button26 start hidden, and nothing in
    // this code shows them.
    GroupBox3.setVisible(false);
    for (toolkit::Button *b :
         {&Button20, &Button21, &Button22, &Button23, &Button24, &Button25, &Button26})
        b->setVisible(false);

    Button1.OnClick = [this] { Button1Click(); };
    Button2.OnClick = [this] { Button2Click(); };
    Button3.OnClick = [this] { Button3Click(); };
    // The voltage presets are what the reference source gives for the nominal values.
    const std::pair<toolkit::Button *, const char *> voltages[] = {{&Button12, "500.05"},
                                                                   {&Button13, "220.05"},
                                                                   {&Button14, "110.03"},
                                                                   {&Button15, "75.005"},
                                                                   {&Button16, "35.005"}};
    // Each preset stores its own copy of the reference text. It puts that text in Edit1 and clicks
    // Button1, so the port is opened first if it is closed.
    for (const auto &[button, text] : voltages)
        button->OnClick = [this, text = std::string(text)] {
            Edit1.setText(text);
            Button1.click();
        };
    // The button's caption is the value written. For example, Button18 puts "0.20005" in Edit2 and
    // sends 0.20005 to the current register.
    for (toolkit::Button *b : {&Button19, &Button18, &Button17, &Button30, &Button20, &Button21,
                               &Button22, &Button23, &Button24, &Button25, &Button26})
        b->OnClick = [this, b] {
            Edit2.setText(b->caption());
            Button2.click();
        };
    // Clear and calibrate share one register and differ only in the value written, 0 or 1.
    Button31.OnClick = [this] { WriteCommand(kRangeDelayRegister, 0); };
    Button32.OnClick = [this] { WriteCommand(kRangeDelayRegister, 1); };

    Button9.OnClick = [this] { Button9Click(); };
    Button10.OnClick = [this] {
        Edit3.setText("0");
        Button3.click();
    };
    Button11.OnClick = [this] { Button11Click(); };
    // The step is captured by value. With Edit3 at 0.05, Button29 writes 0.06 and Button28 writes
    // 0.04.
    for (auto [button, step] : {std::pair{&Button28, -0.01}, std::pair{&Button29, 0.01}})
        button->OnClick = [this, step = step] {
            Edit3.setText(FormatGeneral(ValueOf(Edit3, 0) + step));
            Button3.click();
        };

    Button4.OnClick = [this] { Button4Click(); };
    Button27.OnClick = [this] { WriteCommand(kLockRegister, 0); };
    // Restores the instrument defaults and then saves them, in that order, using the main window's
    // buttons.
    Button5.OnClick = [this] {
        links_.InstrumentDefaults.click();
        links_.InstrumentSave.click();
    };
    Button6.OnClick = [this] { links_.SingleTest.click(); };
    Button7.OnClick = [this] { links_.ContinuousTest.click(); };
    Button8.OnClick = [this] { links_.StopTest.click(); };
    Button33.OnClick = [this] { WriteCommand(kLowFrequencyRegister, 1); };
    Button34.OnClick = [this] { WriteCommand(kLowFrequencyRegister, 2); };
    Button35.OnClick = [this] { WriteCommand(kClearRegister, 255); };
}

// An empty box gives the fallback value. Text that cannot be parsed throws, so a bad entry ends
// the click before anything is written.
double TForm2::ValueOf(const toolkit::Edit &edit, double fallback) {
    if (edit.text().empty())
        return fallback;
    const std::optional<double> v = ParseDecimal(edit.text());
    if (!v)
        throw std::invalid_argument("'" + edit.text() + "' is not a valid floating point value");
    return *v;
}

// Sends the float's four bytes in the order they sit in memory.
void TForm2::WriteSingle(std::uint16_t reg, float value) {
    std::uint8_t bytes[4];
    std::memcpy(bytes, &value, sizeof bytes);
    links_.Link.WriteInstrumentBlockByte(links_.Link.InstrumentAddress, reg, bytes, sizeof bytes);
}

// Splits the value low byte first. For example, 255 is sent as {255, 0} and 300 as {44, 1}.
void TForm2::WriteCommand(std::uint16_t reg, std::uint16_t value) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value % 256),
                                   static_cast<std::uint8_t>(value / 256)};
    links_.Link.WriteInstrumentBlockByte(links_.Link.InstrumentAddress, reg, bytes, sizeof bytes);
}

// Only the calibrate buttons open the port. The command buttons and the phase read rely on the
// link as it stands.
void TForm2::OpenPortIfClosed() {
    if (!links_.Comm1.PortOpen())
        links_.Comm1.SetPortOpen(true);
}

std::vector<toolkit::Control *> TForm2::CaptionedControls() {
    return {&GroupBox1, &Button1,  &Button31, &Button32, &GroupBox2, &Button2, &GroupBox3,
            &Button3,   &Button9,  &Button10, &Button11, &Button4,   &Button27, &Button5,
            &Button6,   &Button7,  &Button8,  &Button33, &Button34,  &Button35};
}

// An empty Edit1 writes 1.0 to the voltage register.
void TForm2::Button1Click() {
    OpenPortIfClosed();
    WriteSingle(kVoltageRegister, static_cast<float>(ValueOf(Edit1, 1)));
}

void TForm2::Button2Click() {
    OpenPortIfClosed();
    WriteSingle(kCurrentRegister, static_cast<float>(ValueOf(Edit2, 1)));
}

// Edit3 holds a phase, which PhaseToDelay converts before it is written. An empty box counts as 0.
void TForm2::Button3Click() {
    OpenPortIfClosed();
    WriteSingle(kPhaseRegister, PhaseToDelay(ValueOf(Edit3, 0)));
}

void TForm2::Button4Click() {
    // The unlock value is the instrument's key: it comes from the settings and is
    // never shown. Without one nothing is sent.
    const std::optional<std::uint8_t> key =
        links_.UnlockValue ? links_.UnlockValue() : std::nullopt;
    if (!key) {
        links_.dialogs.information(kNoUnlockValue);
        return;
    }
    WriteCommand(kLockRegister, *key);
}

// Only a failed send is reported here. The value itself comes back in a later reply, through
// CalibrationPhaseRead.
void TForm2::Button9Click() {
    if (!links_.Link.ReadInstrumentCommand(links_.Link.InstrumentAddress, kPhaseRegister, 2))
        links_.dialogs.information(kSyncFailed);
}

// Writes the negative of the last measured I1_Phase as the correction. For example, a reading of
// 0.3 puts -0.3 in Edit3 and sends it through Button3.
void TForm2::Button11Click() {
    Edit3.setText(FormatGeneral(0.0 - static_cast<double>(links_.Sampling_Data.I1_Phase)));
    Button3.click();
}

// Converts the delay read from the instrument back into a phase, so that Edit3 shows the same unit
// that Button3Click writes.
void TForm2::CalibrationPhaseRead(float seconds) {
    Edit3.setText(FormatGeneral(DelayToPhase(seconds), 7));
}

} // namespace analyzer::instrument
