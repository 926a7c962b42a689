/*
 * Lays out the calibration window from TForm2's headless controls. Three titled groups (voltage,
 * current, phase) sit side by side, each with an edit, its button and rows of buttons, and two
 * rows of general buttons sit below them. Every widget comes from the FrameWidgets helpers, which
 * name it and bind it to its control. The window takes the form's client size and is centred on
 * the main window's screen, and a shortcut on the main window clicks the given button.
 */
#include "analyzer/qt/CalibrationWindow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

#include "analyzer/instrument/Calibrate.h"
#include "analyzer/qt/FrameWidgets.h"

namespace analyzer::qt {

namespace {

// The group box follows its control: the observer copies the caption and visibility on every
// change, and the direct call sets them once at creation.
QGroupBox *Group(QWidget *parent, toolkit::Control &control) {
    auto *box = Named(new QGroupBox(parent), control);
    auto show = [box, &control] {
        box->setTitle(QString::fromStdString(control.caption()));
        box->setVisible(control.visible());
    };
    control.addObserver(show);
    show();
    return box;
}

// A row of buttons.
QHBoxLayout *Buttons(QWidget *parent, std::initializer_list<toolkit::Button *> buttons) {
    auto *row = new QHBoxLayout;
    for (toolkit::Button *b : buttons)
        row->addWidget(PushButton(parent, *b));
    return row;
}

} // namespace

void BuildCalibrationWindow(QWidget *window, instrument::TForm2 &f,
                            toolkit::Control &calibrateButton) {
    // The window must have a parent, because both the screen and the shortcut's owner come from
    // it.
    QWidget *mainWindow = window->parentWidget();
    auto *v = new QVBoxLayout(window);

    auto *groups = new QHBoxLayout;
    auto *voltage = Group(window, f.GroupBox1);
    auto *vv = new QVBoxLayout(voltage);
    auto *vTop = new QHBoxLayout;
    vTop->addWidget(LineEdit(voltage, f.Edit1), 1);
    vTop->addWidget(PushButton(voltage, f.Button1));
    vv->addLayout(vTop);
    vv->addLayout(Buttons(voltage, {&f.Button12, &f.Button13, &f.Button14}));
    vv->addLayout(Buttons(voltage, {&f.Button15, &f.Button16}));
    vv->addLayout(Buttons(voltage, {&f.Button31, &f.Button32}));
    // Each of the three groups gets stretch 1, so they share the width equally.
    groups->addWidget(voltage, 1);

    auto *current = Group(window, f.GroupBox2);
    auto *cv = new QVBoxLayout(current);
    auto *cTop = new QHBoxLayout;
    cTop->addWidget(LineEdit(current, f.Edit2), 1);
    cTop->addWidget(PushButton(current, f.Button2));
    cv->addLayout(cTop);
    cv->addLayout(Buttons(current, {&f.Button19, &f.Button18}));
    cv->addLayout(Buttons(current, {&f.Button17, &f.Button30}));
    cv->addLayout(Buttons(current, {&f.Button20, &f.Button21, &f.Button22, &f.Button23}));
    cv->addLayout(Buttons(current, {&f.Button24, &f.Button25, &f.Button26}));
    groups->addWidget(current, 1);

    auto *phase = Group(window, f.GroupBox3);
    auto *pv = new QVBoxLayout(phase);
    auto *pTop = new QHBoxLayout;
    pTop->addWidget(LineEdit(phase, f.Edit3), 1);
    pTop->addWidget(PushButton(phase, f.Button3));
    pv->addLayout(pTop);
    pv->addLayout(Buttons(phase, {&f.Button9, &f.Button10, &f.Button11}));
    pv->addLayout(Buttons(phase, {&f.Button28, &f.Button29}));
    groups->addWidget(phase, 1);
    v->addLayout(groups, 1);

    v->addLayout(Buttons(window, {&f.Button4, &f.Button27, &f.Button5, &f.Button35}));
    v->addLayout(Buttons(window, {&f.Button6, &f.Button7, &f.Button8, &f.Button33, &f.Button34}));

    // Centred on the screen; it stays where the user puts it.
    window->resize(f.Form.ClientWidth(), f.Form.ClientHeight());
    // Moves the window's own centre onto the centre of the available screen area; without a screen
    // the window stays where Qt placed it.
    if (QScreen *screen = mainWindow->screen())
        window->move(screen->availableGeometry().center() - window->rect().center());

    // The service staff's way in: the ribbon's calibration button stays hidden.
    auto *shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+Shift+C")), mainWindow);
    // The shortcut belongs to the main window, so it fires while that window is active.
    // calibrateButton is captured by reference and must live as long as the shortcut.
    QObject::connect(shortcut, &QShortcut::activated, mainWindow, [&calibrateButton] {
        toolkit::qt::RunGuarded([&calibrateButton] { calibrateButton.click(); });
    });
}

} // namespace analyzer::qt
