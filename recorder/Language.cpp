/*
 * Loads the recorder's interface texts from a language ini file, which is chosen from the stored
 * Language setting and the system language. The texts fill the dString and hString tables in
 * RecorderState and the captions of the main form, its charts and toolbars, the settings form, the
 * port form and the statistics window. ChooseLanguage stores a setting and then reloads.
 * LoadLanguage reads the setting, derives the file path, and reads each key with a fallback text.
 * A setting that does not parse is remembered, English is loaded, and the error is raised only
 * after every caption is set, so the interface is never left half translated.
 */
#include "recorder/Language.h"

#include <filesystem>
#include <optional>

#include "recorder/CommForm.h"
#include "recorder/MainForm.h"
#include "recorder/RecSet.h"
#include "recorder/ToolbarTexts.h"
#include "settings/IniFile.h"
#include "settings/LanguageChoice.h"

namespace recorder {

namespace {
// Adds three spaces on each side; used for page tab and group box captions.
std::string Padded(const std::string &text) {
    return "   " + text + "   ";
}
} // namespace

TLanguage::TLanguage(RecorderState &state, TForm1 &form, TRecSetForm &recSet, TCommForm &comm,
                     settings::IniFile &ini, std::string languageDir,
                     std::function<int()> systemLanguage)
    : state_(state), form_(form), recSet_(recSet), comm_(comm), ini_(ini),
      languageDir_(std::move(languageDir)), systemLanguage_(std::move(systemLanguage)) {
    // An empty function falls back to settings::SystemLanguageId, so systemLanguage_ is always
    // callable.
    if (!systemLanguage_)
        systemLanguage_ = settings::SystemLanguageId;
}

void TLanguage::ChooseLanguage(int setting) {
    // The setting is written before loading because LoadLanguage reads it back from the same ini.
    ini_.WriteInteger("Language", "Language", setting);
    LoadLanguage();
}

void TLanguage::LoadLanguage() {
    // A setting that is no number loads English, and is reported once the texts are in.
    std::optional<settings::EConvertError> bad;
    // 2 is the value used both for a missing key and for a setting that fails to convert.
    int setting = 2;
    try {
        setting = ini_.ReadInteger("Language", "Language", 2);
    } catch (const settings::EConvertError &e) {
        bad = e;
    }
    // The stored setting and the system's language identifier together pick the index of the
    // language file.
    const int index = settings::LanguageFileIndex(setting, systemLanguage_());
    form_.Window.setCaption(ini_.ReadString("title", "title", kProductCaption));
    languageFile_ =
        (std::filesystem::path(languageDir_) / settings::LanguageFileName(index)).string();
    const settings::IniFile texts(languageFile_);
    auto read = [&texts](const char *section, const char *key) {
        return texts.ReadString(section, key, "2");
    };

    for (int i = 0; i <= 31; ++i)
        state_.dString[i] = texts.ReadString("Dialog", "D" + std::to_string(i), "2") + "  ";
    for (int i = 0; i <= 9; ++i)
        state_.hString[i] = texts.ReadString("Hint", "Hint" + std::to_string(i), "2") + "  ";
    // The search text is copied after dString is filled, so it must stay below that loop.
    comm_.SearchingText = state_.dString[21];

    TMainMenu &m = form_.MainMenu1;
    m.File.setCaption(texts.ReadString("Menu", "File", "File"));
    m.Options.setCaption(texts.ReadString("Menu", "Options", "File"));
    m.Run.setCaption(texts.ReadString("Menu", "Run", "File"));
    m.About.setCaption(texts.ReadString("Menu", "About", "File"));
    m.New.setCaption(read("file", "new"));
    m.Open.setCaption(read("File", "open"));
    m.ExportExcel.setCaption(read("File", "Export"));
    m.Exit.setCaption(read("File", "Exit"));
    m.ComPort.setCaption(read("Options", "Com_Port"));
    m.RecordSet.setCaption(read("Options", "record"));
    const char *run[] = {"Single_Test", "Continuous_Test", "Stop_Test", "Start_Recording",
                         "Stop_Recording"};
    for (int i = 0; i < 5; ++i)
        m.RunItems[i].setCaption(read("Measure", run[i]));

    const char *tabs[] = {"Panel", "Record", "Open_Record"};
    for (int i = 0; i < 3; ++i)
        form_.PageControl1.setTabCaption(i, Padded(read("Form", tabs[i])));
    // Both charts get identical group and label captions.
    for (TChart *chart : {&form_.RecordChart, &form_.OpenChart}) {
        chart->WaveGroup.setCaption(Padded(read("Form", "Record_Wave")));
        chart->ParameterGroup.setCaption(Padded(read("Form", "Parameters")));
        chart->DateLabel.setCaption(read("Form", "Data"));
        chart->TimeLabel.setCaption(read("Form", "Time"));
    }

    recSet_.Window.setCaption(read("Form", "Record_Setting"));
    recSet_.InputGroup.setCaption(read("Form", "Sampling_Settings"));
    const char *headers[] = {"Slave_address", "Register_address", "Place_name", "Unit"};
    for (int i = 0; i < 4; ++i)
        recSet_.Headers[i].setCaption(read("Form", headers[i]));
    // The register columns: a key the file lacks gives the English text.
    const auto readOr = [&texts](const char *key, const char *english) {
        return texts.ReadString("Form", key, english);
    };
    const char *registerHeaders[][2] = {{"Register_kind", "Kind"}, {"Register", "Register"}, {"Data_type", "Type"},
                                        {"Byte_order", "Order"},   {"Scale", "Scale"},       {"Offset", "Offset"}};
    for (int i = 0; i < 6; ++i)
        recSet_.RegisterHeaders[i].setCaption(readOr(registerHeaders[i][0], registerHeaders[i][1]));
    recSet_.SetRegisterTexts(readOr("Holding_register", "Holding"), readOr("Input_register", "Input"),
                             readOr("Not_in_catalogue", "Not in the catalogue"));
    recSet_.SampleStepGroup.setCaption(read("Form", "Sample_step"));
    recSet_.SaveStepGroup.setCaption(read("Form", "Save_step"));
    recSet_.RadioGroup1.setCaption(read("Form", "Mode"));
    recSet_.RadioGroup1.setItem(0, read("Form", "Single_Slave_Mode"));
    recSet_.RadioGroup1.setItem(1, read("Form", "Bus_Mode"));

    // The toolbars: a key the file lacks gives the English text.
    const auto toolbar = [&texts](int i) {
        return texts.ReadString(kToolbarSection, kToolbarTexts[i].key, kToolbarTexts[i].english);
    };
    // Indices below kFirstChartButtonText belong to the main toolbar. Each chart then takes four
    // button texts from kFirstChartButtonText and four hints from kFirstChartHintText.
    for (int i = 0; i < kFirstChartButtonText; ++i)
        form_.ToolbarButtons()[i]->setCaption(toolbar(i));
    for (TChart *chart : {&form_.RecordChart, &form_.OpenChart})
        for (int i = 0; i < 4; ++i) {
            chart->ToolbarButtons()[i]->setCaption(toolbar(kFirstChartButtonText + i));
            chart->ToolbarButtons()[i]->setHint(toolbar(kFirstChartHintText + i));
        }
    form_.StatisticsForm.SetTexts(serial::ReadLinkStatisticsTexts(
        [&texts](const char *section, const char *key, const std::string &english) {
            return texts.ReadString(section, key, english);
        }));

    comm_.BaudGroup.setCaption(read("Form", "BaudRate"));
    comm_.RadioGroup1.setCaption(read("Form", "PortNumber"));
    comm_.Button1.setCaption(read("Form", "Search_again"));
    comm_.TcpGroup.setCaption(Padded(readOr("TCP_device", "TCP device")));
    comm_.TcpButton.setCaption(readOr("Connect", "Connect"));
    // The conversion error is rethrown only here, after every caption has been set.
    if (bad)
        throw *bad;
}

} // namespace recorder
