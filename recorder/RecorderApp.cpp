/*
 * Builds the recorder's three windows over one shared state and settings file, hooks the menu to
 * them, and starts them in order: buffers, port search, channel settings, then language texts. The
 * windows reach each other only through the references and callbacks set here, so the members must
 * be constructed in their declared order.
 */
#include "recorder/RecorderApp.h"

#include "recorder/CsvExport.h"
#include "serial/PortRegistry.h"
#include "toolkit/Dialogs.h"

namespace recorder {

// The initializers use state, ini and ports, which the header declares before the windows, so each
// exists by the time a window takes it.
RecorderApp::RecorderApp(const RecorderEnvironment& env)
    : ini(env.settingsFile, env.settingsDefaults), form(state, env.loop, env.dialogs, env.devices),
      commForm(form.Comm1, form.Tcp, [this](bool tcp) { form.UseTcp(tcp); }, form.StatusBar1, ini, env.dialogs,
               ports),
      recSetForm(state.comData,
                 RecSetTargets{form.RecordTimer, form.GridTimer, form.TimerSave, form.ProgressBar1,
                               form.PanelNames, form.PanelValues, form.RecordNames, form.RecordChart.State.DisplayStep},
                 ini, env.dialogs, env.dataDir),
      language(state, form, recSetForm, commForm, ini, env.languageDir, env.systemLanguage),
      capacity_(env.capacity)
{
    ports.AddOverridesFromEnvironment();
    ports.AddOverridesFromRegistry(serial::PortRegistryDirectory());
    // These callbacks capture this, so the form asks the app for the current mode and New's texts
    // at each call.
    form.ModeOf = [this] { return recSetForm.Mode(); };
    form.TextsForNew = [this] { return CurrentTexts(); };
    form.PenDataDir = env.dataDir;
    // The Record chart's readout shows the settings window's units.
    form.RecordChart.CursorUnit = [this](int c) { return recSetForm.UnitEdit[c].text(); };
    WireMenu();
}

void RecorderApp::WireMenu()
{
    TMainMenu& m = form.MainMenu1;
    // A menu item clicks its toolbar button only when the button is enabled.
    auto clickIfEnabled = [](toolkit::Button& b) {
        return [&b] {
            if (b.enabled())
                b.click();
        };
    };
    m.New.OnClick = clickIfEnabled(form.SeSkinSpeedButton1);
    m.Open.OnClick = clickIfEnabled(form.SeSkinSpeedButton2);
    m.ExportExcel.OnClick = [this] { ExportShownRecording(form); };
    m.ComPort.OnClick = [this] { commForm.Window.Show(); };
    m.RecordSet.OnClick = [this] { recSetForm.Window.Show(); };
    m.LinkStatistics.OnClick = [this] { form.StatisticsForm.Window.Show(); };
    // Run items 0 to 4 click buttons 5 to 9, in that order.
    toolkit::Button* run[] = {&form.SeSkinSpeedButton5, &form.SeSkinSpeedButton6, &form.SeSkinSpeedButton7,
                              &form.SeSkinSpeedButton8, &form.SeSkinSpeedButton9};
    for (int i = 0; i < 5; ++i)
        m.RunItems[i].OnClick = clickIfEnabled(*run[i]);
    for (int i = 0; i < 4; ++i)
        m.Languages[i].OnClick = [this, i] { language.ChooseLanguage(i); };
}

bool RecorderApp::Start(bool searchPorts)
{
    // The buffers are allocated first, so the later steps find both recordings sized.
    InitializeRecorder(state, capacity_);
    if (searchPorts) {
        try {
            commForm.Search();
        } catch (const serial::ECommError& e) {
            form.dialogs().error(e.what());
        }
    }
    // A bad value in the settings is reported, and the start goes on: the settings
    // window has applied everything else, and the texts, the caption and the language
    // load whatever it found.
    bool applied = true;
    try {
        recSetForm.FormCreate();
    } catch (const settings::EConvertError& e) {
        form.dialogs().error(e.what());
        applied = false;
    }
    // A language error is reported but does not change the result, which reflects only the channel
    // settings.
    try {
        language.LoadLanguage();
    } catch (const settings::EConvertError& e) {
        form.dialogs().error(e.what());
    }
    return applied;
}

ChannelTexts RecorderApp::CurrentTexts() const
{
    ChannelTexts t;
    for (int k = 0; k < kChannels; ++k) {
        t.placeNames[k] = recSetForm.PlaceEdit[k].text();
        t.unitNames[k] = recSetForm.UnitEdit[k].text();
    }
    const int step = recSetForm.ComboBox13.itemIndex();
    // No selection (-1) falls back to step index 0.
    t.sampleStepIndex = static_cast<std::uint8_t>(step < 0 ? 0 : step);
    return t;
}

} // namespace recorder
