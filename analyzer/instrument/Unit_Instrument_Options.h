#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "analyzer/instrument/InstrumentValues.h"
#include "protocol/InstrumentSettings.h"
#include "toolkit/Controls.h"
#include "toolkit/Timer.h"

namespace protocol {
class Communication;
}
namespace serial {
class TComm;
}
namespace toolkit {
class Dialogs;
class EventLoop;
} // namespace toolkit

namespace analyzer::instrument {

// What the instrument settings frame drives besides its own controls.
struct InstrumentFrameLinks {
    protocol::Instrument_SetDataType &Instrument_SetData;
    const std::array<std::string, 51> &dString;
    protocol::Communication &Link; // frame builders; Link.InstrumentAddress is the instrument
    serial::TComm &Comm1;          // the port whose rate the slave scan switches
    toolkit::EventLoop &loop;
    toolkit::Dialogs &dialogs;
    toolkit::StatusBar &sStatusBar1;
    toolkit::ComboBox &RecordVoltageRange; // the Record page's range lists
    toolkit::ComboBox &RecordCurrentRange;
};

// The instrument settings frame of the Options page: edits the instrument's
// measuring set-up (transformer ratios, CT phase shift, trigger, THD method,
// smoothing, ranges, wiring, crossover filter, integration stop time, automatic
// send time), reads it from the instrument and writes it back after checking it;
// finds a single slave on the bus and changes its address and baud rate.
class TFrame_Instrument_Options {
public:
    explicit TFrame_Instrument_Options(const InstrumentFrameLinks &links);
    TFrame_Instrument_Options(const TFrame_Instrument_Options &) = delete;
    TFrame_Instrument_Options &operator=(const TFrame_Instrument_Options &) = delete;

#define INS(x) "TFrame_Instrument_Options." x
    // External transformers.
    toolkit::Label sLabel2{INS("sLabel2")};
    toolkit::Label sLabel25{INS("sLabel25")}; // CT phase shift
    toolkit::Edit sEdit8{INS("sEdit8")};
    toolkit::Label sLabel8{INS("sLabel8")}; // reference frequency
    toolkit::Edit sEdit5{INS("sEdit5")};
    toolkit::Label sLabel26{INS("sLabel26")}; // CT ratio
    toolkit::Edit sEdit9{INS("sEdit9")};
    toolkit::Label sLabel30{INS("sLabel30")}; // PT ratio
    toolkit::Edit sEdit11{INS("sEdit11")};
    toolkit::Label sLabel24{INS("sLabel24")}; // CT phase compensation
    toolkit::ComboBox sComboBox8{INS("sComboBox8")};
    // Sampling.
    toolkit::Label sLabel6{INS("sLabel6")};
    toolkit::Label sLabel22{INS("sLabel22")}; // trigger
    toolkit::ComboBox sComboBox11{INS("sComboBox11")};
    toolkit::Label sLabel5{INS("sLabel5")}; // crossover filter
    toolkit::Edit sEdit2{INS("sEdit2")};
    toolkit::Label sLabel15{INS("sLabel15")}; // "uS "
    toolkit::Label sLabel19{INS("sLabel19")}; // wiring
    toolkit::ComboBox sComboBox7{INS("sComboBox7")};
    toolkit::Label sLabel20{INS("sLabel20")}; // range mode
    toolkit::ComboBox sComboBox10{INS("sComboBox10")};
    toolkit::Label sLabel21{INS("sLabel21")}; // manual voltage range
    toolkit::ComboBox sComboBox3{INS("sComboBox3")};
    toolkit::Label sLabel23{INS("sLabel23")}; // manual current range
    toolkit::ComboBox sComboBox5{INS("sComboBox5")};
    toolkit::Label sLabel17{INS("sLabel17")}; // automatic send time
    toolkit::Edit sEdit3{INS("sEdit3")};
    toolkit::Label sLabel18{INS("sLabel18")}; // "x10mS "
    // Calculation.
    toolkit::Label sLabel10{INS("sLabel10")};
    toolkit::Label sLabel7{INS("sLabel7")}; // THD method
    toolkit::ComboBox sComboBox1{INS("sComboBox1")};
    toolkit::Label sLabel9{INS("sLabel9")}; // smoothing
    toolkit::ComboBox sComboBox2{INS("sComboBox2")};
    toolkit::Label sLabel4{INS("sLabel4")}; // integration stop time
    toolkit::Edit sEdit1{INS("sEdit1")};
    toolkit::Label sLabel16{INS("sLabel16")}; // 0 integrates without end
    // Instrument communication (one slave on the bus).
    toolkit::Label sLabel11{INS("sLabel11")};
    toolkit::Label sLabel14{INS("sLabel14")}; // baud rate
    toolkit::ComboBox sComboBox4{INS("sComboBox4")};
    toolkit::Label sLabel12{INS("sLabel12")}; // new slave address
    toolkit::Edit sEdit10{INS("sEdit10")};
    toolkit::Label sLabel13{INS("sLabel13")};    // only one instrument on the bus
    toolkit::Button sButton9{INS("sButton9")};   // change address and rate
    toolkit::Button sButton10{INS("sButton10")}; // scan
    toolkit::Label sLabel1{INS("sLabel1")};      // found baud rate
    toolkit::Label sLabel3{INS("sLabel3")};      // found address
    // Response speed (hidden).
    toolkit::ComboBox sComboBox6{INS("sComboBox6")};
    toolkit::Button sButton5{INS("sButton5")}; // read
    toolkit::Button sButton4{INS("sButton4")}; // save
    // State and the three buttons at the bottom.
    toolkit::Label sLabel42{INS("sLabel42")};
    toolkit::Button sButton3{INS("sButton3")}; // defaults
    toolkit::Button sButton1{INS("sButton1")}; // read from the instrument
    toolkit::Button sButton2{INS("sButton2")}; // save to the instrument
#undef INS

    // The slave scan's second try (250 ms) and the address change's second write (200 ms).
    toolkit::Timer Timer1;
    toolkit::Timer Timer2;

    // Limits of the key filter, set by the edit a key is typed into.
    std::int32_t InputType = UnsignedInteger;
    double InputMax = 0;
    double InputMin = 0;

    // Block -> controls (after a settings reply was copied over Instrument_SetData).
    void Decode_Set_Data();
    // Controls -> block, after the checks; false, with the messages shown and nothing
    // stored, when a field is missing or out of its range.
    bool Get_Set_Data();

    // Handlers.
    void sButton1Click();
    void sButton2Click();
    void sButton3Click();
    void sButton4Click();
    void sButton5Click();
    void sButton9Click();
    void sButton10Click();
    void RangeModeChange();
    void Timer1Timer();
    void Timer2Timer();
    void KeyPress(toolkit::Edit &edit, char32_t &Key);

    // Replies routed here by the reply dispatcher.
    void SlaveScanAnswered(const std::string &baudLabel, const std::string &addressLabel);
    void ResponseSpeedRead(int index);
    void SettingsWriteAcknowledged(const std::string &text);
    // The instrument took the new address and rate: stops Timer2 and clears the found
    // labels after AdoptSlaveSettings has made them the program's own.
    void SlaveSettingsAcknowledged();
    // Makes the chosen rate (the software settings' baud item: 3 for 19.2 kbps, 7 for
    // 115.2 kbps) and the new address the program's settings and applies them.
    std::function<void(int baudItem, const std::string &address)> AdoptSlaveSettings;

    // The controls the language file captions ("TFrame_Instrument_Options.sLabel2" ...).
    std::vector<toolkit::Control *> CaptionedControls();

    // The edits and their key filter limits, in the frame's order.
    struct EditLimits {
        toolkit::Edit *edit;
        InputLimits limits;
    };
    const std::array<EditLimits, 7> &Limits() const {
        return limits_;
    }
    const InputLimits &LimitsOf(const toolkit::Edit &edit) const;

    // Texts of the lists.
    static const std::vector<std::string> kTriggerItems, kThdItems, kRangeModeItems,
        kVoltageRangeItems, kWiringItems, kCompensationItems, kBaudItems, kSpeedItems;

    // Message boxes of the phase-shift check.
    static constexpr const char *kPhaseAbove = "  角差不能大于30度，数据无效!    ";
    static constexpr const char *kPhaseBelow = "  角差不能小于-30度，数据无效!    ";

private:
    const std::string &D(int n) const {
        return links_.dString[static_cast<std::size_t>(n)];
    }
    void SetRangeTexts(const std::vector<std::string> &texts, int index);
    // Writes the pending address change at address 0 at `rate`, then (8 ms later)
    // sets the port to the rate the instrument is to use.
    void WriteSlaveRegister(int rate);
    void FieldMessage(const toolkit::Label &caption, const toolkit::Edit &edit,
                      const InputLimits &limits);

    InstrumentFrameLinks links_;
    std::array<EditLimits, 7> limits_;
    // The address change being sent: new address and baud index.
    std::uint8_t newAddress_ = 0;
    std::uint8_t newBaudIndex_ = 0;
};

} // namespace analyzer::instrument
