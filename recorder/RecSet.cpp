#include "recorder/RecSet.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

#include "recorder/Steps.h"
#include "settings/IniFile.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Timer.h"

namespace recorder {

namespace {

// A whole number of the settings, or the default when the text is not one.
int IntOr(const std::string& text, int fallback)
{
    try {
        return settings::StrToInt(text);
    } catch (const settings::EConvertError&) {
        return fallback;
    }
}

} // namespace

bool ReadCatalogue(const std::string& path, std::vector<std::string>& lines)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    lines.clear();
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return true;
}

const std::vector<std::string>& TRecSetForm::BuiltInParameters()
{
    static const std::vector<std::string> list = {
        "True RMS Voltage", "Peak Voltage",  "Frequency",      "True RMS Current",
        "Peak Current",     "Current Phase", "PF",             "Power",
        "Apparent Power",   "Reactive Power", "Voltage THD",   "Current THD",
        "Voltage Crest Factor", "Current Crest Factor"};
    return list;
}

const std::vector<std::string>& TRecSetForm::BuiltInUnits()
{
    static const std::vector<std::string> list = {"V", "V", "Hz", "A", "A", "'", "", "W", "VA", "VAR",
                                                  "%", "%", " ",  " ", " ", " ", " ", " ", " ", " "};
    return list;
}

TRecSetForm::TRecSetForm(comDataType& comData, RecSetTargets targets, settings::IniFile& ini,
                         toolkit::Dialogs& dialogs, std::string catalogueDir)
    : SlaveEdit{}, ParamBox{}, PlaceEdit{}, UnitEdit{}, SwitchBox{}, comData_(comData), t_(targets),
      ini_(ini), dialogs_(dialogs), catalogueDir_(std::move(catalogueDir))
{
    Window.setCaption("Record Setting");
    Button1.setCaption("OK");
    Button2.setCaption("EXIT");
    parameters_ = BuiltInParameters();
    UnitList = BuiltInUnits();
    std::vector<std::string> samples(kSampleStepItems.begin(), kSampleStepItems.end());
    std::vector<std::string> saves(kSaveStepItems.begin(), kSaveStepItems.end());
    ComboBox13.setItems(samples);
    ComboBox14.setItems(saves);
    RadioGroup1.setItems({"Single Slave Mode", "Bus Mode"});
    RadioGroup1.setCaption("Mode");
    InputGroup.setCaption(" Input Set ");
    const char* headers[] = {"Slave address", "Register address", "Place name", "Unit"};
    for (int i = 0; i < 4; ++i)
        Headers[i].setCaption(headers[i]);
    SampleStepGroup.setCaption("Sample step");
    SaveStepGroup.setCaption("Save step");
    for (int k = 0; k < kChannels; ++k) {
        ParamBox[k].setItems(parameters_);
        SwitchBox[k].setCaption(std::string("Channel ") + static_cast<char>('A' + k) + " ");
        SlaveEdit[k].OnChange = [this, k] { RowChanged(k); };
        ParamBox[k].OnChange = [this, k] { RowChanged(k); };
    }
    // The window never lets the user switch ChA off.
    SwitchBox[0].setEnabled(false);
    RadioGroup1.OnClick = [this] { RadioGroup1Click(); };
    Button1.OnClick = [this] { Button1Click(); };
    Button2.OnClick = [this] { Button2Click(); };
}

void TRecSetForm::LoadCatalogues()
{
    // A missing catalogue is reported and the built-in list stays in use, so the
    // settings still load and "OK" never writes empty rows over them.
    std::vector<std::string> lines;
    const std::string parameterFile = catalogueDir_ + "/Parameter.txt";
    if (ReadCatalogue(parameterFile, lines)) {
        parameters_ = lines;
        for (auto& box : ParamBox)
            box.setItems(parameters_);
    } else {
        dialogs_.error("Cannot open file \"" + parameterFile + "\". " + std::strerror(errno));
    }
    const std::string unitFile = catalogueDir_ + "/Unit.txt";
    if (ReadCatalogue(unitFile, lines))
        UnitList = lines;
    else
        dialogs_.error("Cannot open file \"" + unitFile + "\". " + std::strerror(errno));
}

void TRecSetForm::ReadSettings()
{
    for (int k = 0; k < kChannels; ++k) {
        const std::string& key = kChannelKeys[k];
        SlaveEdit[k].setText(ini_.ReadString("SlaveAddress", key, "2"));
        ParamBox[k].setItemIndex(IntOr(ini_.ReadString("RegisterAddress", key, "2"), 2));
        PlaceEdit[k].setText(ini_.ReadString("PlaceName", key, "2"));
        UnitEdit[k].setText(ini_.ReadString("Unit", key, "2"));
        SwitchBox[k].setChecked(ini_.ReadString("Switch", key, "2") == "1");
    }
    ComboBox13.setItemIndex(IntOr(ini_.ReadString("SampleStep", "Time", "2"), 2));
    ComboBox14.setItemIndex(IntOr(ini_.ReadString("SaveStep", "Time", "2"), 2));
    const int mode = IntOr(ini_.ReadString("Mode", "Mode", "2"), 2);
    RadioGroup1.setItemIndex(mode > 1 ? kBusMode : mode);
}

void TRecSetForm::FormCreate()
{
    LoadCatalogues();
    ReadSettings();
    ApplyIntervals();
    // The stored place names stay: loading only sets the slave edits to the mode.
    FollowMode(false);
    UpdataComData();
}

void TRecSetForm::ApplyIntervals()
{
    const int sample = ComboBox13.itemIndex();
    if (sample >= 0 && sample < static_cast<int>(kSampleStepMs.size()) && kSampleStepMs[sample] > 0) {
        t_.RecordTimer.setInterval(kSampleStepMs[sample]);
        t_.GridTimer.setInterval(kSampleStepMs[sample] * std::max(t_.DisplayStep, 1));
    }
    const int save = ComboBox14.itemIndex();
    if (save >= 0 && save < static_cast<int>(kSaveStepMs.size()))
        t_.TimerSave.setInterval(kSaveStepMs[save]);
}

void TRecSetForm::Button1Click()
{
    auto each = [this](const char* section, auto value) {
        for (int k = 0; k < kChannels; ++k)
            ini_.WriteString(section, kChannelKeys[k], value(k));
    };
    each("SlaveAddress", [this](int k) { return SlaveEdit[k].text(); });
    each("RegisterAddress", [this](int k) { return std::to_string(ParamBox[k].itemIndex()); });
    each("PlaceName", [this](int k) { return PlaceEdit[k].text(); });
    each("Unit", [this](int k) { return UnitEdit[k].text(); });
    each("Switch", [this](int k) { return std::string(SwitchBox[k].checked() ? "1" : "0"); });
    ini_.WriteInteger("SampleStep", "Time", ComboBox13.itemIndex());
    ini_.WriteInteger("SaveStep", "Time", ComboBox14.itemIndex());
    ini_.WriteInteger("Mode", "Mode", RadioGroup1.itemIndex());
    UpdataComData();
    ApplyIntervals();
    Window.Close();
}

void TRecSetForm::Button2Click()
{
    Window.Close();
}

void TRecSetForm::UpdataComData()
{
    // A slave address that is no whole number keeps the channel's previous address; the
    // other rows are applied all the same, then the first conversion error is raised.
    std::optional<settings::EConvertError> bad;
    for (int k = 0; k < kChannels; ++k) {
        try {
            comData_.SlaveAddress[k] = static_cast<std::uint8_t>(settings::StrToInt(SlaveEdit[k].text()));
        } catch (const settings::EConvertError& e) {
            if (!bad)
                bad = e;
        }
        // No parameter chosen counts as the first one.
        comData_.RegisterOffset[k] = static_cast<std::uint16_t>(2 * std::max(ParamBox[k].itemIndex(), 0));
        comData_.Switch[k] = SwitchBox[k].checked();
        comData_.UnitName[k] = UnitEdit[k].text();
        t_.PanelNames[k].setCaption(PlaceEdit[k].text());
        t_.RecordNames[k].setCaption(PlaceEdit[k].text());
    }
    int count = 0;
    for (int k = 0; k < kChannels; ++k) {
        const bool on = comData_.Switch[k];
        t_.PanelNames[k].setVisible(on);
        t_.PanelValues[k].setVisible(on);
        if (on) {
            comData_.LastChannel = k;
            ++count;
        }
    }
    comData_.ChannelCount = count;
    t_.ProgressBar1.setMax(count - 1);
    if (bad)
        throw *bad;
}

void TRecSetForm::RowChanged(int k)
{
    auto& box = ParamBox[k];
    if (box.itemIndex() < 0)
        box.setItemIndex(0);
    PlaceEdit[k].setText("#" + SlaveEdit[k].text() + " " + box.text());
    const int p = box.itemIndex();
    UnitEdit[k].setText(p >= 0 && p < static_cast<int>(UnitList.size()) ? UnitList[p] : "");
    if (k == 0 && RadioGroup1.itemIndex() == kSingleSlaveMode)
        for (int j = 1; j < kChannels; ++j)
            if (SlaveEdit[j].text() != SlaveEdit[0].text()) {
                SlaveEdit[j].setText(SlaveEdit[0].text());
                RowChanged(j);
            }
}

void TRecSetForm::RadioGroup1Click()
{
    FollowMode(true);
}

void TRecSetForm::FollowMode(bool rename)
{
    const bool single = RadioGroup1.itemIndex() == kSingleSlaveMode;
    for (int k = 1; k < kChannels; ++k) {
        if (single && SlaveEdit[k].text() != SlaveEdit[0].text()) {
            SlaveEdit[k].setText(SlaveEdit[0].text());
            if (rename)
                RowChanged(k);
        }
        SlaveEdit[k].setEnabled(!single);
    }
}

} // namespace recorder
