/*
 * Ties headless controls to Qt widgets in both directions. Each binding builds a refresh closure
 * that copies the control's state into the widget, registers it as an observer of the control and
 * runs it once, so the widget starts current. User signals go back into the control's user-facing
 * calls, each wrapped in RunGuarded. Refreshes block the widget's signals while they set values,
 * so a change made by the control is not reported back to it as a user action. Closures hold the
 * control by reference and widgets by raw pointer.
 */
#include "toolkit/qt/Bindings.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QVBoxLayout>

#include "toolkit/qt/Guard.h"

namespace toolkit::qt {

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

void ApplyState(QWidget* w, const Control& c)
{
    w->setEnabled(c.enabled());
    // Only hide or show widgets whose parent is shown: a control that is visible in
    // its own right follows its parent.
    w->setVisible(c.visible());
    // The hint is the tool tip: a hint taken away takes its tip away too.
    if (w->toolTip() != Q(c.hint()))
        w->setToolTip(Q(c.hint()));
}

} // namespace

QColor FromBgr(std::int32_t c)
{
    // The low byte is red, the next green, the third blue: 0x00FF0000 gives pure blue.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

void BindState(QWidget* widget, Control& control)
{
    auto refresh = [widget, &control] { ApplyState(widget, control); };
    control.addObserver(refresh);
    refresh();
}

void Bind(QAbstractButton* widget, Control& control)
{
    auto refresh = [widget, &control] {
        ApplyState(widget, control);
        widget->setText(Q(control.caption()));
    };
    control.addObserver(refresh);
    refresh();
    // Only the click is forwarded; the caption and state come back through the observer.
    QObject::connect(widget, &QAbstractButton::clicked, [&control] {
        RunGuarded([&control] { control.click(); });
    });
}

void Bind(QLabel* widget, Control& control)
{
    auto refresh = [widget, &control] {
        ApplyState(widget, control);
        widget->setText(Q(control.caption()));
    };
    control.addObserver(refresh);
    refresh();
}

void Bind(QCheckBox* widget, CheckBox& control)
{
    auto refresh = [widget, &control] {
        ApplyState(widget, control);
        widget->setText(Q(control.caption()));
        QSignalBlocker block(widget);
        widget->setChecked(control.checked());
    };
    control.addObserver(refresh);
    refresh();
    QObject::connect(widget, &QCheckBox::clicked, [&control](bool checked) {
        RunGuarded([&control, checked] {
            // The new state is set before click, so the click handler already sees it.
            control.setChecked(checked);
            control.click();
        });
    });
}

void Bind(QComboBox* widget, ComboBox& control)
{
    auto refresh = [widget, &control] {
        ApplyState(widget, control);
        QSignalBlocker block(widget);
        QStringList items;
        for (const auto& i : control.items())
            items << Q(i);
        // The list is rebuilt only when some text differs, so an unchanged list keeps its items
        // and popup.
        bool same = widget->count() == items.size();
        for (int i = 0; same && i < items.size(); ++i)
            same = widget->itemText(i) == items[i];
        if (!same) {
            widget->clear();
            widget->addItems(items);
        }
        widget->setCurrentIndex(control.itemIndex());
    };
    control.addObserver(refresh);
    refresh();
    // activated comes from user choices only, not from setCurrentIndex in the refresh.
    QObject::connect(widget, &QComboBox::activated, [&control](int index) {
        RunGuarded([&control, index] { control.userSelect(index); });
    });
}

void Bind(QLineEdit* widget, Edit& control)
{
    auto refresh = [widget, &control] {
        ApplyState(widget, control);
        QSignalBlocker block(widget);
        // Setting only a different text keeps the cursor and selection during typing, which
        // setText would reset.
        if (widget->text() != Q(control.text()))
            widget->setText(Q(control.text()));
        // The normal colour is the current skin's text colour (a palette that sets no
        // role follows the application's); another colour overrides the text role only.
        QPalette p;
        if (control.fontColor() != kWindowTextColor)
            p.setColor(QPalette::Text, FromBgr(control.fontColor()));
        widget->setPalette(p);
    };
    control.addObserver(refresh);
    refresh();
    // textEdited is emitted for user edits only, so the refresh's setText does not loop back.
    QObject::connect(widget, &QLineEdit::textEdited, [&control](const QString& text) {
        RunGuarded([&control, text] { control.userSetText(text.toStdString()); });
    });
}

void Bind(QProgressBar* widget, ProgressBar& control)
{
    auto refresh = [widget, &control] {
        ApplyState(widget, control);
        // A negative maximum counts as 0 and the position is clamped into range: max 100 with
        // position 150 shows 100, max -5 shows an empty bar.
        widget->setMaximum(std::max(control.max(), 0));
        widget->setValue(std::clamp(control.position(), 0, std::max(control.max(), 0)));
    };
    control.addObserver(refresh);
    refresh();
}

void Bind(QScrollBar* widget, ScrollBar& control)
{
    auto refresh = [widget, &control] {
        ApplyState(widget, control);
        QSignalBlocker block(widget);
        widget->setRange(control.min(), control.max());
        widget->setValue(control.position());
    };
    control.addObserver(refresh);
    refresh();
    // valueChanged fires on any value change, including one caused by setRange clamping; the
    // refresh blocks it so only user moves reach the control.
    QObject::connect(widget, &QScrollBar::valueChanged, [&control](int v) {
        RunGuarded([&control, v] { control.userSetPosition(v); });
    });
}

void Bind(QTabBar* widget, PageControl& control)
{
    auto refresh = [widget, &control] {
        ApplyState(widget, control);
        QSignalBlocker block(widget);
        const auto& tabs = control.tabs();
        // Tabs past the count are removed from the end, existing ones retitled and missing ones
        // appended, so unchanged tabs are reused.
        while (widget->count() > static_cast<int>(tabs.size()))
            widget->removeTab(widget->count() - 1);
        for (size_t i = 0; i < tabs.size(); ++i) {
            if (static_cast<int>(i) < widget->count())
                widget->setTabText(static_cast<int>(i), Q(tabs[i]));
            else
                widget->addTab(Q(tabs[i]));
        }
        widget->setCurrentIndex(control.activePage());
    };
    control.addObserver(refresh);
    refresh();
    // currentChanged also fires when tabs are added or removed, which is why the refresh blocks
    // the bar's signals.
    QObject::connect(widget, &QTabBar::currentChanged, [&control](int index) {
        RunGuarded([&control, index] { control.userSelect(index); });
    });
}

void Bind(QStatusBar* widget, StatusBar& control)
{
    std::vector<QLabel*> labels;
    // The labels are made once here, so the refresh sets the texts of exactly this many panels.
    for (int i = 0; i < control.panelCount(); ++i) {
        auto* label = new QLabel(widget);
        label->setFixedWidth(control.panelWidth(i));
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        label->setContentsMargins(3, 0, 3, 0);
        widget->addWidget(label);
        labels.push_back(label);
    }
    auto refresh = [labels, &control] {
        for (size_t i = 0; i < labels.size(); ++i)
            labels[i]->setText(Q(control.panelText(static_cast<int>(i))));
    };
    control.addObserver(refresh);
    refresh();
}

void Bind(QGroupBox* widget, RadioGroup& control)
{
    // An existing layout of the group box is reused; otherwise a vertical one is made.
    auto* layout = widget->layout() ? widget->layout() : new QVBoxLayout(widget);
    auto* group = new QButtonGroup(widget);
    auto refresh = [widget, layout, group, &control] {
        ApplyState(widget, control);
        widget->setTitle(Q(control.caption()));
        const auto& items = control.items();
        auto buttons = group->buttons();
        // Buttons past the item count are taken out of the group and deleted.
        for (int i = static_cast<int>(items.size()); i < buttons.size(); ++i) {
            group->removeButton(buttons[i]);
            delete buttons[i];
        }
        for (size_t i = 0; i < items.size(); ++i) {
            // Each button's id is its item index, so idClicked reports the item the user chose.
            QAbstractButton* b = group->button(static_cast<int>(i));
            if (!b) {
                b = new QRadioButton(widget);
                group->addButton(b, static_cast<int>(i));
                layout->addWidget(b);
            }
            b->setText(Q(items[i]));
        }
        QSignalBlocker block(group);
        if (QAbstractButton* b = group->button(control.itemIndex())) {
            b->setChecked(true);
        } else if (QAbstractButton* checked = group->checkedButton()) {
            group->setExclusive(false);
            checked->setChecked(false);
            group->setExclusive(true);
        }
    };
    control.addObserver(refresh);
    refresh();
    QObject::connect(group, &QButtonGroup::idClicked, [&control](int id) {
        RunGuarded([&control, id] { control.userSelect(id); });
    });
}

void Bind(QAction* action, Control& control)
{
    auto refresh = [action, &control] {
        action->setText(Q(control.caption()));
        // A menu item has no tool tip here, so only text, enabled and visible state are copied.
        action->setEnabled(control.enabled());
        action->setVisible(control.visible());
    };
    control.addObserver(refresh);
    refresh();
    QObject::connect(action, &QAction::triggered, [&control] { RunGuarded([&control] { control.click(); }); });
}

void Bind(QMenu* menu, Control& control)
{
    auto refresh = [menu, &control] { menu->setTitle(Q(control.caption())); };
    control.addObserver(refresh);
    refresh();
}

void BindTitle(QGroupBox* widget, Control& control)
{
    auto refresh = [widget, &control] { widget->setTitle(Q(control.caption())); };
    control.addObserver(refresh);
    refresh();
}

} // namespace toolkit::qt
