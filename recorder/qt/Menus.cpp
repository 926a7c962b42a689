/*
 * Builds the main window's menu bar; its menus and actions are captioned and run through the
 * TMainMenu controls they are bound to.
 */
#include <QDesktopServices>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

#include "recorder/MainForm.h"
#include "recorder/qt/Windows.h"
#include "toolkit/qt/Bindings.h"

namespace recorder::qt {

void BuildMainMenu(QMainWindow *window, TForm1 &form) {
    using toolkit::qt::Bind;
    TMainMenu &m = form.MainMenu1;
    // Exit closes the main window, which raises its close event; About opens a fixed web address
    // with the desktop's default handler.
    m.Exit.OnClick = [window] { window->close(); };
    m.About.OnClick = [] { QDesktopServices::openUrl(QUrl("https://www.vexlo.com/")); };
    // Each item starts as an empty action; the binding gives it its caption and click handling.
    auto item = [window](QMenu *menu, toolkit::Control &control) {
        Bind(menu->addAction(QString()), control);
    };

    QMenuBar *bar = window->menuBar();
    auto *file = bar->addMenu(QString());
    Bind(file, m.File);
    item(file, m.New);
    item(file, m.Open);
    item(file, m.ExportExcel);
    file->addSeparator();
    item(file, m.Exit);

    auto *options = bar->addMenu(QString());
    Bind(options, m.Options);
    item(options, m.ComPort);
    item(options, m.RecordSet);
    auto *language = options->addMenu(QString());
    Bind(language, m.Language);
    for (auto &choice : m.Languages)
        item(language, choice);
    item(options, m.LinkStatistics);
    item(options, m.Publishing);

    auto *run = bar->addMenu(QString());
    Bind(run, m.Run);
    for (auto &control : m.RunItems)
        item(run, control);

    // About is an action placed directly on the bar, not a menu.
    Bind(bar->addAction(QString()), m.About);
}

} // namespace recorder::qt
