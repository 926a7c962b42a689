#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "serial/PortMap.h"
#include "serial/TComm.h"
#include "settings/IniFile.h"
#include "settings/Locations.h"
#include "toolkit/Controls.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Timer.h"

namespace analyzer {

class TForm1;

class LanguageLoader;

// A colour selector: a caption and a colour (0x00BBGGRR).
class ColorSelect : public toolkit::Control {
public:
    using Control::Control;
    std::int32_t ColorValue() const { return color_; }
    void SetColorValue(std::int32_t color);
    // A colour the user picked: sets it, then runs OnChange.
    void userSetColor(std::int32_t color);
    std::function<void()> OnChange;

private:
    std::int32_t color_ = 0;
};

// The port and rate given on the command line; they replace the configured ones
// for this run without being stored.
struct PortOverride {
    std::optional<int> number;
    std::optional<serial::TBaudRate> rate;
};

// The software settings frame: the communication column (baud rate, the ports
// found, the instrument address, rescan), the display column (nine colours, pen
// width, skin, language, power waveform switch), the print column (report header
// texts and the date), restore defaults and save. Its Timer1 runs the USB link
// supervision. Settings are read from and written to SysSet.ini.
class TFrame_Options {
public:
    // sComboBox2 and Timer1 are the form's skin list and supervisor timer, which the
    // form's start-up fills and wires. ports: the port map that discovery enumerates.
    TFrame_Options(TForm1& form, settings::Locations files, serial::PortMap& ports,
                   toolkit::SkinManager* skins = nullptr);
    TFrame_Options(const TFrame_Options&) = delete;
    TFrame_Options& operator=(const TFrame_Options&) = delete;

    // Communication column.
    toolkit::Label sLabel2{"TFrame_Options.sLabel2"};   // heading
    toolkit::Label sLabel3{"TFrame_Options.sLabel3"};   // baud rate
    toolkit::ComboBox sComboBox1{"TFrame_Options.sComboBox1"};
    toolkit::Label sLabel8{"TFrame_Options.sLabel8"};   // port
    toolkit::RadioGroup sRadioGroup1{"TFrame_Options.sRadioGroup1"};
    toolkit::Label sLabel1{"TFrame_Options.sLabel1"};   // instrument address
    toolkit::Edit sEdit1{"TFrame_Options.sEdit1"};
    toolkit::Button sButton1{"TFrame_Options.sButton1"}; // rescan

    // Display column.
    toolkit::Label sLabel5{"TFrame_Options.sLabel5"};   // heading
    toolkit::Label sLabel6{"TFrame_Options.sLabel6"};   // drawing colours
    ColorSelect sColorSelect3{"TFrame_Options.sColorSelect3"}, sColorSelect4{"TFrame_Options.sColorSelect4"},
        sColorSelect5{"TFrame_Options.sColorSelect5"};  // CH1 to CH3 voltage
    ColorSelect sColorSelect6{"TFrame_Options.sColorSelect6"}, sColorSelect7{"TFrame_Options.sColorSelect7"},
        sColorSelect8{"TFrame_Options.sColorSelect8"};  // CH1 to CH3 current
    ColorSelect sColorSelect9{"TFrame_Options.sColorSelect9"}; // totals
    ColorSelect sColorSelect1{"TFrame_Options.sColorSelect1"}; // background
    ColorSelect sColorSelect2{"TFrame_Options.sColorSelect2"}; // scale
    toolkit::Label sLabel10{"TFrame_Options.sLabel10"}; // pen width
    toolkit::ComboBox sComboBox3{"TFrame_Options.sComboBox3"};
    toolkit::Label sLabel7{"TFrame_Options.sLabel7"};   // skin
    toolkit::ComboBox& sComboBox2;
    toolkit::Label sLabel4{"TFrame_Options.sLabel4"};   // "Language:  " (never translated)
    toolkit::ComboBox sComboBox4{"TFrame_Options.sComboBox4"};
    toolkit::Label sLabel9{"TFrame_Options.sLabel9"};   // power waveform display (hidden)
    toolkit::CheckBox sCheckBox2{"TFrame_Options.sCheckBox2"};

    // Print column.
    toolkit::Label sLabel11{"TFrame_Options.sLabel11"}; // heading
    toolkit::Label sLabel12{"TFrame_Options.sLabel12"};
    toolkit::Edit sEdit2{"TFrame_Options.sEdit2"};      // project
    toolkit::Label sLabel13{"TFrame_Options.sLabel13"};
    toolkit::Edit sEdit3{"TFrame_Options.sEdit3"};      // test organization
    toolkit::Label sLabel14{"TFrame_Options.sLabel14"};
    toolkit::Edit sEdit4{"TFrame_Options.sEdit4"};      // operator
    toolkit::Label sLabel15{"TFrame_Options.sLabel15"};
    toolkit::Edit sEdit5{"TFrame_Options.sEdit5"};      // date, never stored

    toolkit::Button sButton3{"TFrame_Options.sButton3"}; // restore defaults
    toolkit::Button sButton2{"TFrame_Options.sButton2"}; // save and update

    // The USB supervision's tick: 100 ms, 2000 ms while a recording runs.
    toolkit::Timer& Timer1;

    // Loads the display and print settings into the frame and DisplayControl.
    void Updata_Options();

    // Handlers.
    void sButton1Click();
    void sButton2Click();
    void sButton3Click();
    void sComboBox1Click();
    void sComboBox2Change();
    void sComboBox4Change();
    void sEdit1_KeyPress(char32_t& Key);
    void Timer1Timer();

    // The texts of this frame that come from the language file.
    void AttachCaptions(LanguageLoader& loader);

    const settings::Locations& Files() const { return files_; }
    settings::IniFile OpenSettings() const { return settings::IniFile(files_.settingsFile, files_.settingsDefaults); }
    serial::PortMap& Ports() { return ports_; }
    TForm1& Form() { return form_; }
    PortOverride CommandLinePort;

    static constexpr char32_t kBackspace = 8;
    static constexpr int kDefaultSkinItem = 15;

private:
    ColorSelect* colorSelects_[9];
    TForm1& form_;
    settings::Locations files_;
    serial::PortMap& ports_;
    toolkit::SkinManager* skins_;
};

} // namespace analyzer
