/*
 * Runs the record settings window. It fills its rows from the settings file and the parameter and
 * unit catalogues, keeps each row's slave, parameter, register, place name and unit in step as the
 * user edits, and on OK writes the rows back and applies them. UpdataComData carries the window's
 * rows into comDataType, the panel labels and the progress bar, while ApplyIntervals sets the
 * timers' intervals. FormCreate fixes the order: catalogues first so the parameter boxes have
 * items, then the stored settings, intervals, mode and data. In Bus Mode a row counts as its own
 * register once its kind, register, type or order differs from what its parameter reads.
 */
#include "recorder/RecSet.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>

#include "modbus/DataType.h"
#include "recorder/Steps.h"
#include "settings/IniFile.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Timer.h"

namespace recorder {

namespace {

// A whole number of the settings, or the default when the text is not one.
int IntOr(const std::string& text, int fallback)
{
    // StrToInt signals text that is not a whole number with EConvertError; that is turned into the
    // fallback here.
    try {
        return settings::StrToInt(text);
    } catch (const settings::EConvertError&) {
        return fallback;
    }
}

// A decimal number of the settings or the window ("0.5", "0,5", "-1e3"); nothing
// for another text.
std::optional<double> DecimalOf(std::string text)
{
    // Blank or empty text gives nothing at once, so the substr below never works from npos.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    // A comma is accepted as the decimal separator by turning it into a point, the only separator
    // from_chars reads.
    std::replace(text.begin(), text.end(), ',', '.');
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole trimmed text must be the number: "1.5x" gives nothing, and inf or nan parse but
    // are rejected by isfinite.
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The shortest text that reads back as the same number.
std::string DecimalText(double value)
{
    // 32 characters hold any double's shortest form; if conversion still fails the text is "0".
    char text[32];
    const auto [ptr, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, ptr) : std::string("0");
}

std::vector<std::string> TypeNames()
{
    std::vector<std::string> names;
    // The list index is the enum value, so a box's itemIndex casts straight back to the DataType;
    // OrderNames works the same way for WordOrder.
    for (int t = 0; t < modbus::kDataTypes; ++t)
        names.push_back(modbus::DataTypeName(static_cast<modbus::DataType>(t)));
    return names;
}

std::vector<std::string> OrderNames()
{
    std::vector<std::string> names;
    for (int o = 0; o < modbus::kWordOrders; ++o)
        names.push_back(modbus::WordOrderName(static_cast<modbus::WordOrder>(o)));
    return names;
}

// A whole number of the window, or nothing.
std::optional<int> WholeOf(const std::string& text)
{
    // Unlike IntOr, this tells a text that is no number apart from any number, which OwnRegister
    // and RegisterChanged need.
    try {
        return settings::StrToInt(text);
    } catch (const settings::EConvertError&) {
        return std::nullopt;
    }
}

// Item indexes of the kind boxes, in the order the constructor gives them.
constexpr int kHolding = 0, kInput = 1;
// What the parameter list reads for a register that is not in the catalogue.

} // namespace

bool ReadCatalogue(const std::string& path, std::vector<std::string>& lines)
{
    // Binary mode keeps carriage returns, so each line's trailing one is stripped below, which
    // reads Windows and Unix files alike.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // On failure `lines` is left as it was; on success it is replaced, not appended to, so one
    // vector can be reused.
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
    // Fourteen parameters. Their position is the parameter index from which RegisterOffset and the
    // catalogue register are worked out.
    static const std::vector<std::string> list = {
        "True RMS Voltage", "Peak Voltage",  "Frequency",      "True RMS Current",
        "Peak Current",     "Current Phase", "PF",             "Power",
        "Apparent Power",   "Reactive Power", "Voltage THD",   "Current THD",
        "Voltage Crest Factor", "Current Crest Factor"};
    return list;
}

const std::vector<std::string>& TRecSetForm::BuiltInUnits()
{
    // Twenty units, indexed by parameter in RowChanged, so a parameter's unit sits at the same
    // position as the parameter.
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
    // A step box's item index is also the index into kSampleStepMs or kSaveStepMs in
    // ApplyIntervals.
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
    const char* registerHeaders[] = {"Kind", "Register", "Type", "Order", "Scale", "Offset"};
    for (int i = 0; i < 6; ++i)
        RegisterHeaders[i].setCaption(registerHeaders[i]);
    SampleStepGroup.setCaption("Sample step");
    SaveStepGroup.setCaption("Save step");
    for (int k = 0; k < kChannels; ++k) {
        ParamBox[k].setItems(parameters_);
        // Channel letters count from A: channel 2 is captioned "Channel C ".
        SwitchBox[k].setCaption(std::string("Channel ") + static_cast<char>('A' + k) + " ");
        SlaveEdit[k].OnChange = [this, k] { RowChanged(k); };
        // Picking a parameter first resets the row's kind, register, type and order to the
        // catalogue's, so the row stops being its own register and RowChanged then renames it.
        ParamBox[k].OnChange = [this, k] {
            if (ParamBox[k].itemIndex() >= 0)
                FillFromCatalogue(k, ParamBox[k].itemIndex());
            RowChanged(k);
        };
        KindBox[k].setItems({"Holding", "Input"});
        TypeBox[k].setItems(TypeNames());
        OrderBox[k].setItems(OrderNames());
        // Every row starts on the first parameter's register, unscaled, until ReadSettings loads
        // the stored values.
        FillFromCatalogue(k, 0);
        ScaleEdit[k].setText("1");
        OffsetEdit[k].setText("0");
        KindBox[k].OnChange = [this, k] { RegisterChanged(k); };
        RegisterEdit[k].OnChange = [this, k] { RegisterChanged(k); };
        TypeBox[k].OnChange = [this, k] { RegisterChanged(k); };
        OrderBox[k].OnChange = [this, k] { RegisterChanged(k); };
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
        // The boxes are refilled because the constructor gave them the built-in list.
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
        // Each key defaults to the text "2" when absent: slave 2, parameter index 2, place name
        // and unit "2". The switch is then off, since only "1" means on.
        SlaveEdit[k].setText(ini_.ReadString("SlaveAddress", key, "2"));
        ParamBox[k].setItemIndex(IntOr(ini_.ReadString("RegisterAddress", key, "2"), 2));
        PlaceEdit[k].setText(ini_.ReadString("PlaceName", key, "2"));
        UnitEdit[k].setText(ini_.ReadString("Unit", key, "2"));
        SwitchBox[k].setChecked(ini_.ReadString("Switch", key, "2") == "1");
    }
    ComboBox13.setItemIndex(IntOr(ini_.ReadString("SampleStep", "Time", "2"), 2));
    ComboBox14.setItemIndex(IntOr(ini_.ReadString("SaveStep", "Time", "2"), 2));
    const int mode = IntOr(ini_.ReadString("Mode", "Mode", "2"), 2);
    // A stored mode above 1 becomes kBusMode, so the default of 2 selects Bus Mode.
    RadioGroup1.setItemIndex(mode > 1 ? kBusMode : mode);
    // Register settings are read after the parameter index is set, because their defaults are that
    // parameter's register.
    for (int k = 0; k < kChannels; ++k)
        ReadRegisterSettings(k);
}

void TRecSetForm::FormCreate()
{
    LoadCatalogues();
    ReadSettings();
    ApplyIntervals();
    // The stored place names stay: loading only sets the slave edits to the mode.
    FollowMode(false);
    // A stored slave address that is no whole number raises from here, after the intervals and
    // mode are already applied.
    UpdataComData();
}

void TRecSetForm::ApplyIntervals()
{
    // Example: item 2 sets RecordTimer to kSampleStepMs[2] and GridTimer to that times
    // DisplayStep, taken as at least 1. An entry of 0 or less leaves both timers as they were.
    const int sample = ComboBox13.itemIndex();
    if (sample >= 0 && sample < static_cast<int>(kSampleStepMs.size()) && kSampleStepMs[sample] > 0) {
        t_.RecordTimer.setInterval(kSampleStepMs[sample]);
        t_.GridTimer.setInterval(kSampleStepMs[sample] * std::max(t_.DisplayStep, 1));
    }
    const int save = ComboBox14.itemIndex();
    // No selection (-1) leaves TimerSave's interval unchanged.
    if (save >= 0 && save < static_cast<int>(kSaveStepMs.size()))
        t_.TimerSave.setInterval(kSaveStepMs[save]);
}

void TRecSetForm::Button1Click()
{
    // `each` writes one section with a key per channel, taking the value from that channel's row.
    auto each = [this](const char* section, auto value) {
        for (int k = 0; k < kChannels; ++k)
            ini_.WriteString(section, kChannelKeys[k], value(k));
    };
    each("SlaveAddress", [this](int k) { return SlaveEdit[k].text(); });
    // The parameter is stored as its index, so a row whose parameter box has no selection writes
    // -1.
    each("RegisterAddress", [this](int k) { return std::to_string(ParamBox[k].itemIndex()); });
    each("PlaceName", [this](int k) { return PlaceEdit[k].text(); });
    each("Unit", [this](int k) { return UnitEdit[k].text(); });
    each("Switch", [this](int k) { return std::string(SwitchBox[k].checked() ? "1" : "0"); });
    WriteRegisterSettings();
    ini_.WriteInteger("SampleStep", "Time", ComboBox13.itemIndex());
    ini_.WriteInteger("SaveStep", "Time", ComboBox14.itemIndex());
    ini_.WriteInteger("Mode", "Mode", RadioGroup1.itemIndex());
    // A bad slave address throws out of UpdataComData after the settings are written, so
    // ApplyIntervals and the close are skipped and the window stays open.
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
            // The address is cast to 8 bits: 300 is stored as 44.
            comData_.SlaveAddress[k] = static_cast<std::uint8_t>(settings::StrToInt(SlaveEdit[k].text()));
        } catch (const settings::EConvertError& e) {
            // Only the first error is kept, so the raised message is about the first bad row.
            if (!bad)
                bad = e;
        }
        // No parameter chosen counts as the first one.
        comData_.RegisterOffset[k] = static_cast<std::uint16_t>(2 * std::max(ParamBox[k].itemIndex(), 0));
        ChannelRegister r;
        r.own = OwnRegister(k);
        if (r.own) {
            // Input kind reads with function 4, every other kind with 3.
            r.function = KindBox[k].itemIndex() == kInput ? 4 : 3;
            // The max turns a box with no selection into the first type or order.
            r.type = static_cast<modbus::DataType>(std::max(TypeBox[k].itemIndex(), 0));
            r.order = static_cast<modbus::WordOrder>(std::max(OrderBox[k].itemIndex(), 0));
            // A register so high that the value would run past 65535 reads the last ones.
            const int address = IntOr(RegisterEdit[k].text(), 0);
            // Example: a two-register type at 65535 is clamped to 65534 so both registers exist; a
            // negative address reads from 0.
            r.address = static_cast<std::uint16_t>(
                std::clamp(address, 0, 65536 - modbus::RegisterCount(r.type)));
        }
        // Text that is no number scales by 1 and shifts by 0.
        r.scale = DecimalOf(ScaleEdit[k].text()).value_or(1.0);
        r.offset = DecimalOf(OffsetEdit[k].text()).value_or(0.0);
        // For a catalogue row only own, scale and offset are set; the other fields keep
        // ChannelRegister's defaults.
        comData_.Register[k] = r;
        comData_.Switch[k] = SwitchBox[k].checked();
        comData_.UnitName[k] = UnitEdit[k].text();
        t_.PanelNames[k].setCaption(PlaceEdit[k].text());
        t_.RecordNames[k].setCaption(PlaceEdit[k].text());
    }
    int count = 0;
    for (int k = 0; k < kChannels; ++k) {
        // LastChannel ends as the highest switched-on channel, and is left as it was when none is
        // on.
        const bool on = comData_.Switch[k];
        t_.PanelNames[k].setVisible(on);
        t_.PanelValues[k].setVisible(on);
        if (on) {
            comData_.LastChannel = k;
            ++count;
        }
    }
    comData_.ChannelCount = count;
    // Example: three switched-on channels set the bar's max to 2.
    t_.ProgressBar1.setMax(count - 1);
    // Raised only after every row, label and count has been applied.
    if (bad)
        throw *bad;
}

void TRecSetForm::RowChanged(int k)
{
    auto& box = ParamBox[k];
    // A register of the row's own keeps the place name and unit the user gave it.
    if (!OwnRegister(k)) {
        // A catalogue row with no parameter chosen is set to the first, so its name and unit come
        // from somewhere.
        if (box.itemIndex() < 0)
            box.setItemIndex(0);
        // Example: slave 5 on Frequency names the place "#5 Frequency".
        PlaceEdit[k].setText("#" + SlaveEdit[k].text() + " " + box.text());
        const int p = box.itemIndex();
        // The unit comes from UnitList at the parameter's index, and is blank past its end.
        UnitEdit[k].setText(p >= 0 && p < static_cast<int>(UnitList.size()) ? UnitList[p] : "");
    }
    // In Single Slave Mode a change to ChA's slave is copied to each row that differs, and that
    // row is renamed. RowChanged for other rows never copies again, so the recursion is one level
    // deep.
    if (k == 0 && RadioGroup1.itemIndex() == kSingleSlaveMode)
        for (int j = 1; j < kChannels; ++j)
            if (SlaveEdit[j].text() != SlaveEdit[0].text()) {
                SlaveEdit[j].setText(SlaveEdit[0].text());
                RowChanged(j);
            }
}

void TRecSetForm::FillFromCatalogue(int k, int p)
{
    KindBox[k].setItemIndex(kHolding);
    // Example: parameter 4 sets the register to kCatalogueFirstRegister + 8; no selection (-1) is
    // taken as parameter 0.
    RegisterEdit[k].setText(std::to_string(kCatalogueFirstRegister + 2 * std::max(p, 0)));
    TypeBox[k].setItemIndex(static_cast<int>(kCatalogueType));
    OrderBox[k].setItemIndex(static_cast<int>(kCatalogueOrder));
}

bool TRecSetForm::OwnRegister(int k) const
{
    // Single Slave Mode reads the meters' block: the catalogue's registers only.
    if (RadioGroup1.itemIndex() == kSingleSlaveMode)
        return false;
    // A register text that is no whole number counts as the row's own, so it is never mistaken for
    // a catalogue register.
    const auto address = WholeOf(RegisterEdit[k].text());
    return KindBox[k].itemIndex() != kHolding || TypeBox[k].itemIndex() != static_cast<int>(kCatalogueType) ||
           OrderBox[k].itemIndex() != static_cast<int>(kCatalogueOrder) || !address ||
           *address != kCatalogueFirstRegister + 2 * std::max(ParamBox[k].itemIndex(), 0);
}

void TRecSetForm::SetRegisterTexts(const std::string& holding, const std::string& input,
                                   const std::string& notInCatalogue)
{
    NotInCatalogueText = notInCatalogue;
    for (int k = 0; k < kChannels; ++k) {
        // The chosen kind is saved and set again around setItems, so it survives the new captions.
        const int kind = KindBox[k].itemIndex();
        KindBox[k].setItems({holding, input});
        KindBox[k].setItemIndex(kind);
        // A row with no parameter selected shows the given not-in-catalogue text in its parameter
        // box.
        if (ParamBox[k].itemIndex() < 0)
            ParamBox[k].setText(NotInCatalogueText);
    }
}

void TRecSetForm::RegisterChanged(int k)
{
    // The register of a parameter shows that parameter; any other shows none, and the
    // place name and unit are the user's own.
    const auto address = WholeOf(RegisterEdit[k].text());
    const bool catalogueKind = KindBox[k].itemIndex() == kHolding &&
                               TypeBox[k].itemIndex() == static_cast<int>(kCatalogueType) &&
                               OrderBox[k].itemIndex() == static_cast<int>(kCatalogueOrder);
    int p = -1;
    // Example: with the catalogue's kind, type and order, kCatalogueFirstRegister + 6 picks
    // parameter 3. An odd step, a register below the first, or one past the list shows
    // NotInCatalogueText instead.
    if (catalogueKind && address && *address >= kCatalogueFirstRegister && (*address - kCatalogueFirstRegister) % 2 == 0 &&
        (*address - kCatalogueFirstRegister) / 2 < static_cast<int>(parameters_.size()))
        p = (*address - kCatalogueFirstRegister) / 2;
    if (p < 0)
        ParamBox[k].setText(NotInCatalogueText);
    else
        ParamBox[k].setItemIndex(p);
}

void TRecSetForm::ReadRegisterSettings(int k)
{
    // Without these keys a row reads its parameter's register, unscaled.
    const std::string& key = kChannelKeys[k];
    // Catalogue defaults come first, so each key below that is absent leaves its part as the
    // parameter reads it.
    FillFromCatalogue(k, ParamBox[k].itemIndex());
    const std::string kind = ini_.ReadString("RegisterKind", key, "");
    if (!kind.empty())
        KindBox[k].setItemIndex(kind == "input" || kind == "Input" || kind == "4" ? kInput : kHolding);
    const std::string address = ini_.ReadString("Register", key, "");
    if (!address.empty())
        RegisterEdit[k].setText(address);
    // A type or order text that does not parse leaves the catalogue's value in place.
    if (const auto type = modbus::ParseDataType(ini_.ReadString("DataType", key, "")))
        TypeBox[k].setItemIndex(static_cast<int>(*type));
    if (const auto order = modbus::ParseWordOrder(ini_.ReadString("ByteOrder", key, "")))
        OrderBox[k].setItemIndex(static_cast<int>(*order));
    ScaleEdit[k].setText(ini_.ReadString("Scale", key, "1"));
    OffsetEdit[k].setText(ini_.ReadString("Offset", key, "0"));
    // Only an own register re-points the parameter box; a catalogue row keeps the index
    // ReadSettings set.
    if (OwnRegister(k))
        RegisterChanged(k);
}

void TRecSetForm::WriteRegisterSettings()
{
    // A key is written when it is there already or says something else than its
    // absence would: settings that never used these keys stay as they are.
    auto write = [this](const char* section, int k, const std::string& value, const std::string& absent) {
        const std::string& key = kChannelKeys[k];
        if (value != absent || ini_.ValueExists(section, key))
            ini_.WriteString(section, key, value);
    };
    for (int k = 0; k < kChannels; ++k) {
        // The absent values are what ReadRegisterSettings fills in for this parameter, so a row
        // left at its defaults writes no new keys.
        const int p = std::max(ParamBox[k].itemIndex(), 0);
        write("RegisterKind", k, KindBox[k].itemIndex() == kInput ? "input" : "holding", "holding");
        write("Register", k, RegisterEdit[k].text(), std::to_string(kCatalogueFirstRegister + 2 * p));
        write("DataType", k, TypeBox[k].text(), modbus::DataTypeName(kCatalogueType));
        write("ByteOrder", k, OrderBox[k].text(), modbus::WordOrderName(kCatalogueOrder));
        const auto scale = DecimalOf(ScaleEdit[k].text());
        const auto offset = DecimalOf(OffsetEdit[k].text());
        // Scale and offset are written in a fixed form: "0,50" is stored as 0.5, and text that is
        // no number as 1 and 0.
        write("Scale", k, scale ? DecimalText(*scale) : "1", "1");
        write("Offset", k, offset ? DecimalText(*offset) : "0", "0");
    }
}

void TRecSetForm::RadioGroup1Click()
{
    FollowMode(true);
}

void TRecSetForm::FollowMode(bool rename)
{
    const bool single = RadioGroup1.itemIndex() == kSingleSlaveMode;
    // ChA is the source of the slave address, so the loop starts at channel 1.
    for (int k = 1; k < kChannels; ++k) {
        if (single && SlaveEdit[k].text() != SlaveEdit[0].text()) {
            SlaveEdit[k].setText(SlaveEdit[0].text());
            // Copied rows are renamed only when called from RadioGroup1Click; from FormCreate they
            // keep their stored names.
            if (rename)
                RowChanged(k);
        }
        // In Single Slave Mode the slave edits of B onwards are locked, so ChA's address is the
        // only one used.
        SlaveEdit[k].setEnabled(!single);
    }
    // Single Slave Mode reads the meters' block: the parameter picks the value.
    for (int k = 0; k < kChannels; ++k)
        for (toolkit::Control* c : std::initializer_list<toolkit::Control*>{&KindBox[k], &RegisterEdit[k], &TypeBox[k], &OrderBox[k]})
            c->setEnabled(!single);
    // Back in Bus Mode a row's own register shows as such again.
    for (int k = 0; k < kChannels && !single; ++k)
        if (OwnRegister(k))
            RegisterChanged(k);
}

} // namespace recorder
