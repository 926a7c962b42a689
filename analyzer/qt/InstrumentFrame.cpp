/*
 * Builds the instrument settings page from the frame's controls using the Column helper. Each
 * column stacks a bold heading over a three-column grid of caption, control and optional unit,
 * filled row by row from the top. Three columns (transformers, sampling, calculation) sit side by
 * side with separators between them. A fourth column for bus communication sits below a horizontal
 * line, in the left third. A status line with three buttons closes the page, and every edit goes
 * through FilteredEdit so typed keys pass the control's key filter.
 */
#include "analyzer/qt/InstrumentFrame.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "analyzer/instrument/Unit_Instrument_Options.h"
#include "analyzer/qt/FrameWidgets.h"
#include "toolkit/qt/Widgets.h"

namespace analyzer::qt {

namespace {

using Frame = instrument::TFrame_Instrument_Options;

// A column: its heading, then rows of a caption, a control and an optional unit.
class Column {
public:
    // The grid's middle column takes all extra width and is at least 100 pixels wide; the trailing
    // stretch keeps the rows at the top when the column is taller than its content.
    Column(QWidget *parent, toolkit::Label &heading)
        : widget(new QWidget(parent)), grid_(new QGridLayout) {
        auto *v = new QVBoxLayout(widget);
        v->addWidget(Heading(widget, heading));
        grid_->setColumnStretch(1, 1);
        grid_->setColumnMinimumWidth(1, 100);
        v->addLayout(grid_);
        v->addStretch(1);
    }
    // rows_ counts the used grid rows, so each row or line call lands on the next free row; a row
    // without a unit leaves grid column 2 empty.
    void row(toolkit::Label &caption, QWidget *control, QWidget *unit = nullptr) {
        grid_->addWidget(Label(widget, caption), rows_, 0);
        grid_->addWidget(control, rows_, 1);
        if (unit)
            grid_->addWidget(unit, rows_, 2);
        ++rows_;
    }
    // Places one widget across all three grid columns, for notes and button rows.
    void line(QWidget *w) { grid_->addWidget(w, rows_++, 0, 1, 3); }

    QWidget *widget;

private:
    QGridLayout *grid_;
    int rows_ = 0;
};

// A fixed unit caption. The text is read as UTF-8, which the degree sign needs.
QWidget *Unit(QWidget *parent, const char *text) {
    return new QLabel(QString::fromUtf8(text), parent);
}

} // namespace

void BuildInstrumentFrame(QWidget *frame, Frame &o) {
    auto *outer = new QVBoxLayout(frame);
    auto *columns = new QHBoxLayout;

    Column transformers(frame, o.sLabel2);
    transformers.row(o.sLabel25, FilteredEdit(transformers.widget, o.sEdit8),
                     Unit(transformers.widget, "°"));
    transformers.row(o.sLabel8, FilteredEdit(transformers.widget, o.sEdit5),
                     Unit(transformers.widget, "Hz"));
    transformers.row(o.sLabel26, FilteredEdit(transformers.widget, o.sEdit9));
    transformers.row(o.sLabel30, FilteredEdit(transformers.widget, o.sEdit11));
    transformers.row(o.sLabel24, Combo(transformers.widget, o.sComboBox8));
    columns->addWidget(transformers.widget, 1);
    columns->addWidget(toolkit::qt::VerticalSeparator(frame));

    Column sampling(frame, o.sLabel6);
    sampling.row(o.sLabel22, Combo(sampling.widget, o.sComboBox11));
    // This unit is a label bound to a control, so its text can change, unlike the fixed units.
    sampling.row(o.sLabel5, FilteredEdit(sampling.widget, o.sEdit2),
                 Label(sampling.widget, o.sLabel15));
    sampling.row(o.sLabel19, Combo(sampling.widget, o.sComboBox7));
    sampling.row(o.sLabel20, Combo(sampling.widget, o.sComboBox10));
    sampling.row(o.sLabel21, Combo(sampling.widget, o.sComboBox3));
    sampling.row(o.sLabel23, Combo(sampling.widget, o.sComboBox5));
    sampling.row(o.sLabel17, FilteredEdit(sampling.widget, o.sEdit3),
                 Label(sampling.widget, o.sLabel18));
    columns->addWidget(sampling.widget, 1);
    columns->addWidget(toolkit::qt::VerticalSeparator(frame));

    Column calculation(frame, o.sLabel10);
    calculation.row(o.sLabel7, Combo(calculation.widget, o.sComboBox1));
    calculation.row(o.sLabel9, Combo(calculation.widget, o.sComboBox2));
    calculation.row(o.sLabel4, FilteredEdit(calculation.widget, o.sEdit1),
                    Unit(calculation.widget, "S"));
    calculation.line(Label(calculation.widget, o.sLabel16));
    columns->addWidget(calculation.widget, 1);
    outer->addLayout(columns);

    // One instrument on the bus: its rate and address, the scan and the change.
    auto *line = new QFrame(frame);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    outer->addWidget(line);
    Column bus(frame, o.sLabel11);
    bus.row(o.sLabel14, Combo(bus.widget, o.sComboBox4));
    auto *address = FilteredEdit(bus.widget, o.sEdit10);
    // Limits typing to three characters, in addition to whatever the key filter allows.
    address->setMaxLength(3);
    bus.row(o.sLabel12, address);
    bus.line(Label(bus.widget, o.sLabel13));
    auto *scan = new QWidget(bus.widget);
    auto *scanRow = new QHBoxLayout(scan);
    // Zero margins keep the embedded row aligned with the grid's other lines.
    scanRow->setContentsMargins(0, 0, 0, 0);
    scanRow->addWidget(PushButton(scan, o.sButton10));
    scanRow->addWidget(PushButton(scan, o.sButton9));
    scanRow->addWidget(Label(scan, o.sLabel1));
    scanRow->addWidget(Label(scan, o.sLabel3));
    scanRow->addStretch(1);
    bus.line(scan);
    // The response speed controls exist but stay hidden.
    auto *speed = new QWidget(bus.widget);
    auto *speedRow = new QHBoxLayout(speed);
    speedRow->setContentsMargins(0, 0, 0, 0);
    speedRow->addWidget(Combo(speed, o.sComboBox6));
    speedRow->addWidget(PushButton(speed, o.sButton5));
    speedRow->addWidget(PushButton(speed, o.sButton4));
    bus.line(speed);
    auto *busRow = new QHBoxLayout;
    busRow->addWidget(bus.widget, 1);
    // Stretch 1 against 2 leaves the bus column about a third of the page width.
    busRow->addStretch(2);
    outer->addLayout(busRow, 1);

    auto *bottom = new QHBoxLayout;
    auto *status = Label(frame, o.sLabel42);
    QFont f = status->font();
    f.setBold(true);
    status->setFont(f);
    bottom->addWidget(status, 1);
    // Each of the three buttons is at least 130 pixels wide; the status label beside them takes
    // the rest.
    for (toolkit::Button *b : {&o.sButton3, &o.sButton1, &o.sButton2}) {
        auto *button = PushButton(frame, *b);
        button->setMinimumWidth(130);
        bottom->addWidget(button);
    }
    outer->addLayout(bottom);
}

} // namespace analyzer::qt
