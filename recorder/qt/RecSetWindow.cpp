/*
 * Builds the settings window and defines ShowOverParent, which the port window also uses. The
 * window is a grid of twelve channel rows, each with slave, parameter, place, unit and on/off
 * fields plus six register fields. Below it is a row with the sample and save step lists, the mode
 * group and the OK and Exit buttons. Every field is bound to its control of TRecSetForm.
 */
#include <QComboBox>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <memory>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "recorder/RecSet.h"
#include "recorder/qt/Windows.h"
#include "toolkit/qt/Bindings.h"
#include "toolkit/Controls.h"

namespace recorder::qt {

void ShowOverParent(QWidget* window, toolkit::Window& control)
{
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    // Escape goes through control.Close, the same path as the form's own close.
    QObject::connect(escape, &QShortcut::activated, window, [&control] { control.Close(); });
    // The last visibility seen is kept in a shared flag, so only a change from hidden to shown
    // centres and raises the window; repeated notifications while it is shown leave it where the
    // user moved it.
    auto shown = std::make_shared<bool>(false);
    QPointer<QWidget> w(window);
    control.addObserver([w, shown, &control] {
        if (!w || control.visible() == *shown)
            return;
        *shown = control.visible();
        if (!*shown)
            return;
        w->adjustSize();
        if (QWidget* parent = w->parentWidget()) {
            const QRect frame = parent->geometry();
            // Centres the window on the parent's frame: for a parent at (100, 100) sized 800 x 600
            // the centre is (499, 399), so a 200 x 100 window moves to (399, 349).
            w->move(frame.center() - QPoint(w->width() / 2, w->height() / 2));
        }
        w->raise();
        w->activateWindow();
    });
}

QWidget* BuildRecSetWindow(TRecSetForm& form, QWidget* parent)
{
    using toolkit::qt::Bind;
    auto* window = new QWidget(parent, Qt::Window);
    auto* layout = new QVBoxLayout(window);
    auto* input = new QGroupBox(window);
    toolkit::qt::BindTitle(input, form.InputGroup);
    auto* grid = new QGridLayout(input);
    // Grid row 0 holds four bound headers in columns 0 to 3, a fixed ON/OFF label in column 4 and
    // six register headers in columns 5 to 10.
    for (int c = 0; c < 4; ++c) {
        auto* header = new QLabel(input);
        Bind(header, form.Headers[c]);
        grid->addWidget(header, 0, c);
    }
    grid->addWidget(new QLabel("ON/OFF", input), 0, 4);
    // The register columns: kind, register, type, order, scale and offset.
    for (int c = 0; c < 6; ++c) {
        auto* header = new QLabel(input);
        Bind(header, form.RegisterHeaders[c]);
        grid->addWidget(header, 0, 5 + c);
    }
    // Channel k takes grid row k + 1, so the first channel sits under the headers.
    for (int k = 0; k < 12; ++k) {
        auto* slave = new QLineEdit(input);
        slave->setMaximumWidth(90);
        auto* param = new QComboBox(input);
        param->setMinimumWidth(190);
        auto* place = new QLineEdit(input);
        place->setMinimumWidth(190);
        auto* unit = new QLineEdit(input);
        unit->setMaximumWidth(80);
        auto* on = new QCheckBox(input);
        Bind(slave, form.SlaveEdit[k]);
        Bind(param, form.ParamBox[k]);
        Bind(place, form.PlaceEdit[k]);
        Bind(unit, form.UnitEdit[k]);
        Bind(on, form.SwitchBox[k]);
        grid->addWidget(slave, k + 1, 0);
        grid->addWidget(param, k + 1, 1);
        grid->addWidget(place, k + 1, 2);
        grid->addWidget(unit, k + 1, 3);
        grid->addWidget(on, k + 1, 4);

        auto* kind = new QComboBox(input);
        auto* reg = new QLineEdit(input);
        reg->setMaximumWidth(70);
        auto* type = new QComboBox(input);
        auto* order = new QComboBox(input);
        auto* scale = new QLineEdit(input);
        scale->setMaximumWidth(80);
        auto* offset = new QLineEdit(input);
        offset->setMaximumWidth(80);
        Bind(kind, form.KindBox[k]);
        Bind(reg, form.RegisterEdit[k]);
        Bind(type, form.TypeBox[k]);
        Bind(order, form.OrderBox[k]);
        Bind(scale, form.ScaleEdit[k]);
        Bind(offset, form.OffsetEdit[k]);
        grid->addWidget(kind, k + 1, 5);
        grid->addWidget(reg, k + 1, 6);
        grid->addWidget(type, k + 1, 7);
        grid->addWidget(order, k + 1, 8);
        grid->addWidget(scale, k + 1, 9);
        grid->addWidget(offset, k + 1, 10);
        // A register not in the catalogue: the parameter list reads what the logic
        // says of it (no item is chosen).
        auto& box = form.ParamBox[k];
        // Copies the list's text into the placeholder now and on every change of the bound
        // control, so the text shows when no item is chosen.
        auto placeholder = [param, &box] { param->setPlaceholderText(QString::fromStdString(box.text())); };
        box.addObserver(placeholder);
        placeholder();
    }
    layout->addWidget(input);

    auto* row = new QHBoxLayout;
    auto* sample = new QGroupBox(window);
    toolkit::qt::BindTitle(sample, form.SampleStepGroup);
    auto* sampleBox = new QComboBox(sample);
    (new QVBoxLayout(sample))->addWidget(sampleBox);
    // ComboBox13 holds the sample step and ComboBox14 the save step, going by the group boxes that
    // hold them.
    Bind(sampleBox, form.ComboBox13);
    auto* save = new QGroupBox(window);
    toolkit::qt::BindTitle(save, form.SaveStepGroup);
    auto* saveBox = new QComboBox(save);
    (new QVBoxLayout(save))->addWidget(saveBox);
    Bind(saveBox, form.ComboBox14);
    auto* mode = new QGroupBox(window);
    Bind(mode, form.RadioGroup1);
    row->addWidget(sample);
    row->addWidget(save);
    row->addWidget(mode);
    row->addStretch(1);
    auto* buttons = new QVBoxLayout;
    auto* ok = new QPushButton(window);
    auto* exit = new QPushButton(window);
    Bind(ok, form.Button1);
    Bind(exit, form.Button2);
    buttons->addWidget(ok);
    buttons->addWidget(exit);
    row->addLayout(buttons);
    layout->addLayout(row);
    // The window is bound to form.Window and comes up centred over its parent each time the form
    // shows it.
    toolkit::qt::BindWindow(window, form.Window);
    ShowOverParent(window, form.Window);
    return window;
}

} // namespace recorder::qt
