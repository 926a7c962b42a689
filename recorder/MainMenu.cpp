/*
 * Gives each menu item of the main window its English caption when the menu is built: the menu bar
 * titles, the File and Options items, the four language choices and the five Run commands. These
 * captions stay in place until the language file is read and replaces them.
 */
#include "recorder/MainMenu.h"

namespace recorder {

TMainMenu::TMainMenu() {
    // The English captions until the language file is read.
    const std::pair<toolkit::Control *, const char *> captions[] = {
        {&File, "File"},
        {&Options, "Options"},
        {&Run, "Run"},
        {&About, "About"},
        {&New, "New"},
        {&Open, "Open"},
        {&ExportExcel, "Export Excel"},
        {&Exit, "exit"},
        {&ComPort, "Com Port"},
        {&RecordSet, "Record Set"},
        {&Language, "Language"},
        {&LinkStatistics, "Link Statistics"},
        {&Publishing, "Publishing"},
    };
    for (const auto &[control, text] : captions)
        control->setCaption(text);
    const char *languages[] = {"Chinese (Simplified)", "Chinese (Traditional )", "English", "Auto"};
    // The loop counts 4 and 5 match the sizes of the Languages and RunItems arrays. Captions are
    // given in the same order as the arrays.
    for (int i = 0; i < 4; ++i)
        Languages[i].setCaption(languages[i]);
    const char *run[] = {"Single sampling", "Continuous sampling", "Stop sampling",
                         "Start recording", "Stop recording"};
    for (int i = 0; i < 5; ++i)
        RunItems[i].setCaption(run[i]);
}

} // namespace recorder
