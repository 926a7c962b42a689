/*
 * Builds the software settings frame out of Qt widgets. Three columns sit side by side with
 * separators and stretch factors 3, 4 and 3, above a right-aligned row of two buttons. Each widget
 * is named after its headless control and bound to it with Bind. The colour selectors are the
 * exception: they are tool buttons that observe their control, redraw a swatch and write back the
 * colour picked in QColorDialog. Colours travel as integers with red in the low byte, converted by
 * FromBgr and ToBgr. The address edit also gets a three-character limit and a key filter that runs
 * the control's OnKeyPress.
 */
#include "analyzer/qt/OptionsFrame.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "analyzer/options/Unit_Options.h"
#include "toolkit/qt/Bindings.h"
#include "toolkit/qt/Widgets.h"
#include "toolkit/qt/Guard.h"

namespace analyzer::qt {

namespace tq = toolkit::qt;

namespace {

QColor FromBgr(std::int32_t c)
{
    // Red is the low byte and blue the third byte, so 0x123456 gives red 0x56, green 0x34 and blue
    // 0x12. The top byte is ignored.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

std::int32_t ToBgr(const QColor& c)
{
    // This is the inverse of FromBgr and drops the alpha channel, so QColor(0x56, 0x34, 0x12)
    // becomes 0x123456.
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// Runs an edit's key filter on every typed character; a key the filter sets to 0
// never reaches the widget. Keys without a character (arrows, Delete) pass.
class KeyFilter : public QObject {
public:
    // The watched edit widget is passed as parent, so the filter is deleted together with it.
    KeyFilter(QObject* parent, toolkit::Edit& edit) : QObject(parent), edit_(edit) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Events other than key presses, and edits that have no OnKeyPress handler, go to the
        // default filter untouched.
        if (event->type() != QEvent::KeyPress || !edit_.OnKeyPress)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        char32_t c = 0;
        // Backspace is handed to the handler as the frame's kBackspace constant instead of its key
        // text.
        if (key->key() == Qt::Key_Backspace)
            c = analyzer::TFrame_Options::kBackspace;
        else if (!key->text().isEmpty())
            c = key->text().toUcs4().value(0);
        else
            return false;
        // The handler receives c by reference and may overwrite it.
        tq::RunGuarded([this, &c] { edit_.OnKeyPress(c); });
        // The event is consumed only when the handler set c to zero. Any other value lets the
        // original key event continue to the widget.
        return c == 0;
    }

private:
    toolkit::Edit& edit_;
};

// Widgets carry the names of their controls ("TFrame_Options.sEdit1").
template <class W>
W* Named(W* widget, const toolkit::Control& control)
{
    // The control's name becomes the Qt object name, so the widget can be found by that name.
    widget->setObjectName(QString::fromStdString(control.name()));
    return widget;
}

QLabel* Heading(QWidget* parent, toolkit::Control& control)
{
    auto* label = Named(new QLabel(parent), control);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    tq::Bind(label, control);
    return label;
}

QLabel* Label(QWidget* parent, toolkit::Control& control)
{
    auto* label = Named(new QLabel(parent), control);
    tq::Bind(label, control);
    return label;
}

QComboBox* Combo(QWidget* parent, toolkit::ComboBox& control)
{
    auto* combo = Named(new QComboBox(parent), control);
    tq::Bind(combo, control);
    return combo;
}

QLineEdit* LineEdit(QWidget* parent, toolkit::Edit& control)
{
    auto* edit = Named(new QLineEdit(parent), control);
    tq::Bind(edit, control);
    return edit;
}

// A colour selector: its caption beside a swatch of its colour; a click offers the
// colour dialog.
QToolButton* ColorButton(QWidget* parent, analyzer::ColorSelect& control)
{
    auto* button = Named(new QToolButton(parent), control);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setIconSize(QSize(28, 14));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The lambda holds the control by reference, so the control must outlive the button and its
    // observer registration.
    auto refresh = [button, &control] {
        QPixmap swatch(28, 14);
        swatch.fill(FromBgr(control.ColorValue()));
        QPainter p(&swatch);
        p.setPen(Qt::gray);
        // The rectangle is 27×13 because a one-pixel pen covers one extra pixel on the right and
        // bottom, so the border fits the 28×14 swatch.
        p.drawRect(0, 0, 27, 13);
        button->setIcon(QIcon(swatch));
        button->setText(QString::fromStdString(control.caption()));
        button->setEnabled(control.enabled());
        button->setVisible(control.visible());
    };
    // Each change the control reports repaints the swatch and reapplies the caption, enabled state
    // and visibility.
    control.addObserver(refresh);
    // This first call brings the new button in line with the control's current state.
    refresh();
    QObject::connect(button, &QToolButton::clicked, button, [button, &control] {
        // The dialog opens on the current colour and uses the trimmed caption as its title.
        const QColor chosen = QColorDialog::getColor(FromBgr(control.ColorValue()), button->window(),
                                                     QString::fromStdString(control.caption()).trimmed());
        // Cancelling returns an invalid colour, and then the control is left unchanged.
        if (chosen.isValid())
            tq::RunGuarded([&control, chosen] { control.userSetColor(ToBgr(chosen)); });
    });
    return button;
}

QWidget* CommunicationColumn(QWidget* parent, analyzer::TFrame_Options& o)
{
    auto* column = new QWidget(parent);
    auto* v = new QVBoxLayout(column);
    v->addWidget(Heading(column, o.sLabel2));
    auto* grid = new QGridLayout;
    grid->addWidget(Label(column, o.sLabel3), 0, 0);
    grid->addWidget(Combo(column, o.sComboBox1), 0, 1);
    grid->addWidget(Label(column, o.sLabel1), 1, 0);
    auto* address = LineEdit(column, o.sEdit1);
    // The address is at most three characters long; the key filter below then screens each typed
    // character.
    address->setMaxLength(3);
    address->installEventFilter(new KeyFilter(address, o.sEdit1));
    grid->addWidget(address, 1, 1);
    v->addLayout(grid);
    v->addWidget(Label(column, o.sLabel8));
    auto* ports = Named(new QGroupBox(column), o.sRadioGroup1);
    ports->setMinimumHeight(120);
    (new QVBoxLayout(ports))->setAlignment(Qt::AlignTop); // the ports stay at the top
    tq::Bind(ports, o.sRadioGroup1);
    // A stretch factor of 1 lets the ports group take the column's spare height.
    v->addWidget(ports, 1);
    auto* rescan = Named(new QPushButton(column), o.sButton1);
    tq::Bind(rescan, o.sButton1);
    v->addWidget(rescan);
    return column;
}

QWidget* DisplayColumn(QWidget* parent, analyzer::TFrame_Options& o)
{
    auto* column = new QWidget(parent);
    auto* v = new QVBoxLayout(column);
    v->addWidget(Heading(column, o.sLabel5));
    v->addWidget(Label(column, o.sLabel6));
    auto* colors = new QGridLayout;
    // Zero vertical spacing packs the colour buttons tightly.
    colors->setVerticalSpacing(0);
    // The order of this array fixes where each selector lands in the grid.
    analyzer::ColorSelect* selects[] = {&o.sColorSelect3, &o.sColorSelect6, &o.sColorSelect4,
                                        &o.sColorSelect7, &o.sColorSelect5, &o.sColorSelect8,
                                        &o.sColorSelect9, &o.sColorSelect1, &o.sColorSelect2};
    // Button i goes to row i / 2, column i % 2, so the nine buttons fill five rows; for example i
    // = 8 lands alone at row 4, column 0.
    for (int i = 0; i < 9; ++i)
        colors->addWidget(ColorButton(column, *selects[i]), i / 2, i % 2);
    v->addLayout(colors);
    auto* grid = new QGridLayout;
    grid->addWidget(Label(column, o.sLabel10), 0, 0);
    grid->addWidget(Combo(column, o.sComboBox3), 0, 1);
    grid->addWidget(Label(column, o.sLabel7), 1, 0);
    grid->addWidget(Combo(column, o.sComboBox2), 1, 1);
    grid->addWidget(Label(column, o.sLabel4), 2, 0);
    grid->addWidget(Combo(column, o.sComboBox4), 2, 1);
    grid->addWidget(Label(column, o.sLabel9), 3, 0);
    auto* power = Named(new QCheckBox(column), o.sCheckBox2);
    tq::Bind(power, o.sCheckBox2);
    grid->addWidget(power, 3, 1);
    grid->setColumnStretch(1, 1);
    v->addLayout(grid);
    v->addStretch(1);
    return column;
}

QWidget* PrintColumn(QWidget* parent, analyzer::TFrame_Options& o)
{
    auto* column = new QWidget(parent);
    auto* v = new QVBoxLayout(column);
    v->addWidget(Heading(column, o.sLabel11));
    auto* grid = new QGridLayout;
    toolkit::Label* labels[] = {&o.sLabel12, &o.sLabel13, &o.sLabel14, &o.sLabel15};
    toolkit::Edit* edits[] = {&o.sEdit2, &o.sEdit3, &o.sEdit4, &o.sEdit5};
    // Label i and edit i share row i of the grid.
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(Label(column, *labels[i]), i, 0);
        grid->addWidget(LineEdit(column, *edits[i]), i, 1);
    }
    grid->setColumnStretch(1, 1);
    v->addLayout(grid);
    v->addStretch(1);
    return column;
}

} // namespace

void BuildOptionsFrame(QWidget* frame, analyzer::TFrame_Options& options)
{
    auto* outer = new QVBoxLayout(frame);
    auto* columns = new QHBoxLayout;
    // Stretch factors 3, 4 and 3 give the display column the largest share of the width.
    columns->addWidget(CommunicationColumn(frame, options), 3);
    columns->addWidget(toolkit::qt::VerticalSeparator(frame));
    columns->addWidget(DisplayColumn(frame, options), 4);
    columns->addWidget(toolkit::qt::VerticalSeparator(frame));
    columns->addWidget(PrintColumn(frame, options), 3);
    outer->addLayout(columns, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // sButton3 comes first, then sButton2; the stretch added before them pushes both to the right
    // edge.
    for (toolkit::Button* b : {&options.sButton3, &options.sButton2}) {
        auto* button = Named(new QPushButton(frame), *b);
        button->setMinimumWidth(110);
        tq::Bind(button, *b);
        buttons->addWidget(button);
    }
    outer->addLayout(buttons);
}

} // namespace analyzer::qt
