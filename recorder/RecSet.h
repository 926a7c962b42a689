#pragma once
#include <array>
#include <string>
#include <vector>

#include "recorder/Records.h"
#include "toolkit/Controls.h"

namespace toolkit {
class Dialogs;
class Timer;
} // namespace toolkit
namespace settings {
class IniFile;
}

namespace recorder {

// What the settings window drives in the main window.
struct RecSetTargets {
    toolkit::Timer& RecordTimer;
    toolkit::Timer& GridTimer;
    toolkit::Timer& TimerSave;
    toolkit::ProgressBar& ProgressBar1;
    std::array<toolkit::Label, kChannels>& PanelNames;  // Panel page name labels
    std::array<toolkit::Label, kChannels>& PanelValues; // Panel page value panels
    std::array<toolkit::Label, kChannels>& RecordNames; // Record page name labels
    int& DisplayStep;                                   // the Record chart's display step
};

// The settings window: twelve channel rows (slave address, parameter, place name,
// unit, switch), the sample and save steps and the bus mode, kept in SysSet.ini and
// applied to comData.
class TRecSetForm {
public:
    TRecSetForm(comDataType& comData, RecSetTargets targets, settings::IniFile& ini,
                toolkit::Dialogs& dialogs, std::string catalogueDir);

    toolkit::Window Window{"RecSetForm"};
    std::array<toolkit::Edit, kChannels> SlaveEdit;     // Edit1 .. Edit12
    std::array<toolkit::ComboBox, kChannels> ParamBox;  // ComboBox1 .. ComboBox12
    std::array<toolkit::Edit, kChannels> PlaceEdit;     // Edit13 .. Edit24
    std::array<toolkit::Edit, kChannels> UnitEdit;      // Edit25 .. Edit36
    std::array<toolkit::CheckBox, kChannels> SwitchBox; // CheckBox1 .. CheckBox12
    // Each channel's own register: kind, address, data type, byte order, and the
    // scale and offset of its value (raw x scale + offset).
    std::array<toolkit::ComboBox, kChannels> KindBox;   // "Holding", "Input"
    std::array<toolkit::Edit, kChannels> RegisterEdit;  // 0 .. 65535
    std::array<toolkit::ComboBox, kChannels> TypeBox;   // int16 .. float64
    std::array<toolkit::ComboBox, kChannels> OrderBox;  // ABCD .. DCBA
    std::array<toolkit::Edit, kChannels> ScaleEdit;
    std::array<toolkit::Edit, kChannels> OffsetEdit;
    toolkit::ComboBox ComboBox13{"ComboBox13"};         // sample step
    toolkit::ComboBox ComboBox14{"ComboBox14"};         // save step
    toolkit::RadioGroup RadioGroup1{"RadioGroup1"};     // mode
    toolkit::Control InputGroup{"GroupBox1"};           // the channel rows' group
    std::array<toolkit::Label, 4> Headers;              // slave, register, place name, unit
    std::array<toolkit::Label, 6> RegisterHeaders;      // kind, register, type, order, scale, offset
    toolkit::Control SampleStepGroup{"GroupBox2"};
    toolkit::Control SaveStepGroup{"GroupBox3"};
    toolkit::Button Button1{"Button1"};                 // OK
    toolkit::Button Button2{"Button2"};                 // EXIT
    std::vector<std::string> UnitList;                  // the hidden unit list
    // What the parameter list shows for a register the catalogue does not hold.
    std::string NotInCatalogueText = "Not in the catalogue";
    // Texts of the language: the register kinds' items and the text above, shown at once.
    void SetRegisterTexts(const std::string& holding, const std::string& input, const std::string& notInCatalogue);

    // Loads the catalogues and the settings and applies them (at program start).
    void FormCreate();
    void Button1Click();
    void Button2Click();
    // Copies the rows into comData and shows or hides the channels' panels. A slave
    // address that is no whole number raises settings::EConvertError after the other
    // rows are applied (that channel keeps its previous address).
    void UpdataComData();
    // Row auto-fill after the slave or parameter of row k changed.
    void RowChanged(int k);
    // After the user changed row k's kind, register, type or order: the parameter list
    // shows the catalogue's parameter of that register, or none.
    void RegisterChanged(int k);
    // True when row k reads a register of its own rather than the catalogue's.
    bool OwnRegister(int k) const;
    void RadioGroup1Click();
    // Sets RecordTimer, GridTimer and TimerSave from the chosen steps.
    void ApplyIntervals();

    int Mode() const { return RadioGroup1.itemIndex(); }
    const std::vector<std::string>& Parameters() const { return parameters_; }

    // The built-in catalogues, used until the files are read.
    static const std::vector<std::string>& BuiltInParameters();
    static const std::vector<std::string>& BuiltInUnits();

private:
    void LoadCatalogues();
    void ReadSettings();
    void ReadRegisterSettings(int k);
    void WriteRegisterSettings();
    // Fills row k's register columns with the catalogue's register of parameter p.
    void FillFromCatalogue(int k, int p);
    void FollowMode(bool rename);

    comDataType& comData_;
    RecSetTargets t_;
    settings::IniFile& ini_;
    toolkit::Dialogs& dialogs_;
    std::string catalogueDir_;
    std::vector<std::string> parameters_;
};

// Reads a catalogue file: one entry per line (a trailing carriage return dropped).
// False when it cannot be opened.
bool ReadCatalogue(const std::string& path, std::vector<std::string>& lines);

} // namespace recorder
