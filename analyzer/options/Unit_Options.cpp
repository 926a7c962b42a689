/*
 * Implements the settings frame. The settings file is the store, DisplayControl in the form state
 * is the live copy, and the nine colour selectors sit between them in kColorKeys order.
 * Updata_Options reads the file into the controls and DisplayControl. sButton2Click writes the
 * controls back and then reloads, so every save ends with a fresh load. Rate, port and address
 * edits go through sComboBox1Click, and the frame's timer drives the form's USB supervisor.
 */
#include "analyzer/options/Unit_Options.h"

#include <cstdio>

#include "analyzer/MainForm.h"
#include "analyzer/options/AnalyzerLanguage.h"
#include "analyzer/options/PortSelection.h"
#include "toolkit/EventLoop.h"

namespace analyzer {

namespace {

// The nine colours: their key in section WaveColor, the DisplayControl field they
// feed and their restore-defaults value.
struct ColorKey {
    const char* key;
    // A pointer to member, so one loop can copy each colour into its matching DisplayControl
    // field.
    std::int32_t display::DisplayControlType::*field;
    std::int32_t defaultColor;
};
// A default-constructed DisplayControlType supplies the restore-defaults colours, so the defaults
// follow that type's initializers.
constexpr display::DisplayControlType kFactory{};
constexpr ColorKey kColorKeys[9] = {
    {"Background", &display::DisplayControlType::BackgroundColor, kFactory.BackgroundColor},
    {"Scale", &display::DisplayControlType::ScaleColor, kFactory.ScaleColor},
    {"CH1_Voltage", &display::DisplayControlType::CH1_VoltageColor, kFactory.CH1_VoltageColor},
    {"CH2_Voltage", &display::DisplayControlType::CH2_VoltageColor, kFactory.CH2_VoltageColor},
    {"CH3_Voltage", &display::DisplayControlType::CH3_VoltageColor, kFactory.CH3_VoltageColor},
    {"CH1_Current", &display::DisplayControlType::CH1_CurrentColor, kFactory.CH1_CurrentColor},
    {"CH2_Current", &display::DisplayControlType::CH2_CurrentColor, kFactory.CH2_CurrentColor},
    {"CH3_Current", &display::DisplayControlType::CH3_CurrentColor, kFactory.CH3_CurrentColor},
    {"Zonghecanshu", &display::DisplayControlType::ZonghecanshuColor, kFactory.ZonghecanshuColor},
};

// Item 7 of sComboBox1's list is 115.2Kbps, the rate that restore-defaults selects.
constexpr int kRestoredBaudItem = 7;

bool IsDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}

} // namespace

// Returns early on an unchanged colour, so changed() runs only on a real change.
void ColorSelect::SetColorValue(std::int32_t color)
{
    if (color == color_)
        return;
    color_ = color;
    changed();
}

// OnChange fires only for user picks; loads from the file use SetColorValue and run no handler.
void ColorSelect::userSetColor(std::int32_t color)
{
    SetColorValue(color);
    if (OnChange)
        OnChange();
}

TFrame_Options::TFrame_Options(TForm1& form, settings::Locations files, serial::PortMap& ports,
                               toolkit::SkinManager* skins)
    : sComboBox2(form.Frame_Options_sComboBox2), Timer1(form.loop(), UsbSupervisor::kIntervalMs, true), form_(form),
      files_(std::move(files)), ports_(ports), skins_(skins)
{
    // In the order of the colour keys.
    ColorSelect* selects[9] = {&sColorSelect1, &sColorSelect2, &sColorSelect3, &sColorSelect4, &sColorSelect5,
                               &sColorSelect6, &sColorSelect7, &sColorSelect8, &sColorSelect9};
    // Index i of colorSelects_ pairs with kColorKeys[i], which is why the selectors are listed out
    // of their numeric order.
    std::copy(std::begin(selects), std::end(selects), std::begin(colorSelects_));

    // Each rate's position is what gets stored and later mapped by serial::BaudRateOfIndex, so
    // reordering changes the meaning of saved files.
    sComboBox1.setItems({"4.8Kbps", "9.6Kbps", "14.4Kbps", "19.2Kbps", "38.4Kbps", "57,6Kbps", "76.8Kbps",
                         "115.2Kbps"});
    // Pen width is stored as the item index, and DisplayControl gets index + 1; item 1 gives a
    // 2-pixel pen.
    sComboBox3.setItems({"1 Pix", "2 Pix", "3 Pix"});
    sComboBox4.setItems({"Simplified Chinese", "Traditional Chinese", "English", "Auto"});
    sLabel4.setCaption("Language:  ");
    sEdit1.setText("1");
    sLabel9.setVisible(false);
    sCheckBox2.setVisible(false);

    sButton1.OnClick = [this] { sButton1Click(); };
    sButton2.OnClick = [this] { sButton2Click(); };
    sButton3.OnClick = [this] { sButton3Click(); };
    // Rate choice, port choice and address edits all run sComboBox1Click, so each one releases the
    // link and reapplies the chosen port.
    sComboBox1.OnClick = [this] { sComboBox1Click(); };
    sRadioGroup1.OnClick = [this] { sComboBox1Click(); };
    sEdit1.OnChange = [this] { sComboBox1Click(); };
    sEdit1.OnKeyPress = [this](char32_t& key) { sEdit1_KeyPress(key); };
    sComboBox2.OnChange = [this] { sComboBox2Change(); };
    // A pen-width change only reapplies the current skin; the width reaches DisplayControl on the
    // next save and load.
    sComboBox3.OnChange = [this] { sComboBox2Change(); };
    sComboBox4.OnChange = [this] { sComboBox4Change(); };
    Timer1.OnTimer = [this] { Timer1Timer(); };
    // A recording slows the supervision down while its packets stream in.
    form.Recording.SetSupervisorTimer(&Timer1);
    // Printing holds the supervision off while the document spools.
    form.Reports.SetSupervisorTimer(&Timer1);
}

void TFrame_Options::AttachCaptions(LanguageLoader& loader)
{
    // Each control is attached under its own name, the key the language table targets. sLabel4,
    // the edits, combo boxes and radio group are left out.
    toolkit::Control* controls[] = {&sLabel2,       &sLabel3,       &sLabel8,       &sLabel1,       &sButton1,
                                    &sLabel5,       &sLabel6,       &sColorSelect3, &sColorSelect4, &sColorSelect5,
                                    &sColorSelect6, &sColorSelect7, &sColorSelect8, &sColorSelect9, &sColorSelect1,
                                    &sColorSelect2, &sLabel10,      &sLabel7,       &sLabel9,       &sCheckBox2,
                                    &sLabel11,      &sLabel12,      &sLabel13,      &sLabel14,      &sLabel15,
                                    &sButton3,      &sButton2};
    for (toolkit::Control* c : controls)
        loader.Attach(c->name(), *c);
}

void TFrame_Options::Updata_Options()
{
    const settings::IniFile ini = OpenSettings();
    auto& dc = form_.state().DisplayControl;
    // Sets both the selector and DisplayControl, so the display gets file values without waiting
    // for a user change.
    for (int i = 0; i < 9; ++i) {
        const std::int32_t color = ini.ReadInteger("WaveColor", kColorKeys[i].key, 2);
        colorSelects_[i]->SetColorValue(color);
        dc.*kColorKeys[i].field = color;
    }
    sComboBox2.setItemIndex(ini.ReadInteger("Theme", "SkinIndex", 2));
    const std::int32_t width = ini.ReadInteger("Pen", "Width", 2);
    sComboBox3.setItemIndex(width);
    dc.PenWidth = width + 1;
    sComboBox4.setItemIndex(ini.ReadInteger("Language", "Language", 2));
    // Only exactly 1 turns the power waveform on; any other number means off.
    const bool power = ini.ReadInteger("PowerDisplay", "Open", 2) == 1;
    sCheckBox2.setChecked(power);
    dc.PowerDisplay_Display = power;
    sEdit2.setText(ini.ReadString("Print", "Project", "2"));
    sEdit3.setText(ini.ReadString("Print", "Organization", "2"));
    sEdit4.setText(ini.ReadString("Print", "Operator", "2"));
    // Today's date in the user's short date form.
    sEdit5.setText(form_.loop().dateFormats().ShortDate(form_.loop().now()));
    form_.Timer_UpdataDisplay.setEnabled(true);
}

void TFrame_Options::sButton1Click()
{
    if (form_.Search_Communication_Port)
        form_.Search_Communication_Port();
}

void TFrame_Options::sButton2Click()
{
    settings::IniFile ini = OpenSettings();
    auto& s = form_.state();
    // The port switch comes first, then the rate, address and display settings are written whether
    // or not a port was applied.
    if (s.CommOpenEN == 1 && sRadioGroup1.itemIndex() >= 0)
        ApplyChosenPort(form_, *this, ini);
    ini.WriteInteger("CommBaudrate", "Baudrate", sComboBox1.itemIndex());

    // An empty field counts as 0 and is rejected, as is anything above 255. A rejected address is
    // not written, and the old InstrumentAddress stays.
    const std::int32_t address = sEdit1.text().empty() ? 0 : settings::StrToInt(sEdit1.text());
    if (address > 255 || address < 1) {
        sEdit1.setFontColor(toolkit::kRejectedTextColor);
        form_.dialogs().information(s.dString[text::AddressOutOfRange]);
    } else {
        ini.WriteInteger("CommAddress", "Address", address);
        sEdit1.setFontColor(toolkit::kWindowTextColor);
        s.InstrumentAddress = static_cast<std::uint8_t>(address);
        form_.Link.InstrumentAddress = s.InstrumentAddress;
    }

    for (int i = 0; i < 9; ++i)
        ini.WriteInteger("WaveColor", kColorKeys[i].key, colorSelects_[i]->ColorValue());
    ini.WriteInteger("Theme", "SkinIndex", sComboBox2.itemIndex());
    ini.WriteInteger("Pen", "Width", sComboBox3.itemIndex());
    ini.WriteInteger("Language", "Language", sComboBox4.itemIndex());
    ini.WriteString("PowerDisplay", "Open", sCheckBox2.checked() ? "1" : "0");
    ini.WriteString("Print", "Project", sEdit2.text());
    ini.WriteString("Print", "Organization", sEdit3.text());
    ini.WriteString("Print", "Operator", sEdit4.text());
    // Reloading from the file makes DisplayControl match exactly what was written.
    Updata_Options();
}

void TFrame_Options::sButton3Click()
{
    auto& dc = form_.state().DisplayControl;
    // Colours and the power switch change only in the controls and DisplayControl; they reach the
    // file on the next save.
    for (int i = 0; i < 9; ++i) {
        colorSelects_[i]->SetColorValue(kColorKeys[i].defaultColor);
        dc.*kColorKeys[i].field = kColorKeys[i].defaultColor;
    }
    // The default skin: item 15 where the list is that long, else the first (the
    // default look of the skin manager).
    const int items = static_cast<int>(sComboBox2.items().size());
    // With 10 skins listed, item 0 is chosen; with none, -1.
    sComboBox2.setItemIndex(kDefaultSkinItem < items ? kDefaultSkinItem : (items > 0 ? 0 : -1));
    sComboBox2Change();
    sCheckBox2.setChecked(false);
    dc.PowerDisplay_Display = false;
    sComboBox1.setItemIndex(kRestoredBaudItem);
    // When the address was not already 1, sComboBox1Click runs. It stores the restored rate and,
    // once discovery has run, address 1.
    if (sEdit1.text() != "1") {
        sEdit1.setText("1");
        sComboBox1Click();
    }
    form_.Timer_UpdataDisplay.setEnabled(true);
}

void TFrame_Options::sComboBox1Click()
{
    auto& s = form_.state();
    // Sends a link-release read to the current address first, even when no port switch follows.
    form_.Link.ReadInstrumentCommand(s.InstrumentAddress, protocol::reg::LinkRelease, 1);
    settings::IniFile ini = OpenSettings();
    if (s.CommOpenEN == 1 && sRadioGroup1.itemIndex() >= 0) {
        // Only an address the instrument can have is stored: a half-typed or empty
        // field must not leave a value that the next start cannot read.
        const std::string& text = sEdit1.text();
        // For example, '12' is stored, while '0', '256' and '12a' are not; the port is applied
        // either way.
        if (!text.empty() && text.size() <= 3 && text.find_first_not_of("0123456789") == std::string::npos) {
            const int address = std::stoi(text);
            if (address >= 1 && address <= 255)
                ini.WriteString("CommAddress", "Address", text);
        }
        ApplyChosenPort(form_, *this, ini);
    }
    // The rate index is stored on every call, even before discovery.
    ini.WriteInteger("CommBaudrate", "Baudrate", sComboBox1.itemIndex());
}

void TFrame_Options::sComboBox2Change()
{
    if (skins_ && sComboBox2.itemIndex() >= 0)
        skins_->applySkin(sComboBox2.text());
}

void TFrame_Options::sComboBox4Change()
{
    // Saves all settings, the new language index included, before the texts are reloaded.
    sButton2Click();
    if (form_.LoadLanguage)
        form_.LoadLanguage();
}

void TFrame_Options::sEdit1_KeyPress(char32_t& Key)
{
    const std::string& text = sEdit1.text();
    std::int64_t v = 0;
    // Predicts the value after the key. With '25' and key '7', v is 257, so the key is dropped and
    // the text takes the rejected colour.
    if (!text.empty())
        v = IsDigit(Key) ? static_cast<std::int64_t>(settings::StrToInt(text)) * 10 + (Key - U'0') : settings::StrToInt(text);
    if (v >= 256) {
        sEdit1.setFontColor(toolkit::kRejectedTextColor);
        // Backspace still goes through, so a number too large (pasted) can be shortened.
        if (Key != kBackspace)
            Key = 0;
    } else {
        sEdit1.setFontColor(toolkit::kWindowTextColor);
    }
    // Any key other than a digit or backspace is dropped, whatever the value.
    if (Key != kBackspace && !IsDigit(Key))
        Key = 0;
}

void TFrame_Options::Timer1Timer()
{
    form_.Supervisor.Tick();
}

} // namespace analyzer
