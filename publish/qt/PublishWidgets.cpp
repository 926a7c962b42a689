/*
 * Builds the Qt side of the publishing form: a group box with the on/off check box, a grid of
 * labelled fields and a result line beside the Apply button, plus a framed status-bar label. Each
 * widget is created through Named, so its Qt object name is its control's name, and is then tied
 * to that control with toolkit::qt::Bind. Every widget gets a parent when it is created, so Qt
 * deletes it along with that parent.
 */
#include "publish/qt/PublishWidgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "publish/PublishForm.h"
#include "toolkit/qt/Bindings.h"

namespace publish::qt {

namespace {

// Returns the pointer it was given, so creating, naming and binding a widget fit in one
// expression.
template <class W>
W* Named(W* widget, const toolkit::Control& control)
{
    widget->setObjectName(QString::fromStdString(control.name()));
    return widget;
}

QLabel* Label(QWidget* parent, toolkit::Label& control)
{
    auto* label = Named(new QLabel(parent), control);
    toolkit::qt::Bind(label, control);
    return label;
}

QLineEdit* Field(QWidget* parent, toolkit::Edit& control)
{
    auto* edit = Named(new QLineEdit(parent), control);
    toolkit::qt::Bind(edit, control);
    // The control's hint shows as grey text while the field is empty.
    edit->setPlaceholderText(QString::fromStdString(control.hint()));
    return edit;
}

} // namespace

QWidget* BuildPublishSection(QWidget* parent, PublishForm& form)
{
    auto* box = Named(new QGroupBox(parent), form.Heading);
    toolkit::qt::BindTitle(box, form.Heading);
    auto* v = new QVBoxLayout(box);
    auto* enabled = Named(new QCheckBox(box), form.Enabled);
    toolkit::qt::Bind(enabled, form.Enabled);
    v->addWidget(enabled);
    auto* grid = new QGridLayout;
    const std::pair<toolkit::Label*, toolkit::Edit*> fields[] = {
        {&form.UrlLabel, &form.Url},
        {&form.UserLabel, &form.User},
        {&form.ClientIdLabel, &form.ClientId},
        {&form.PasswordFileLabel, &form.PasswordFile},
        {&form.TopicPrefixLabel, &form.TopicPrefix},
        {&form.PasswordEnvLabel, &form.PasswordEnv},
        {&form.BenchLabel, &form.Bench},
        {&form.CaFileLabel, &form.CaFile},
        {&form.QueueDirLabel, &form.QueueDir},
        {&form.CertFileLabel, &form.CertFile},
        {&form.QueueMBLabel, &form.QueueMB},
        {&form.KeyFileLabel, &form.KeyFile},
    };
    for (int i = 0; i < 12; ++i) {
        // Each row holds two label–field pairs. For example, i = 5 (PasswordEnv) gives row 2, with
        // its label in column 2 and its field in column 3, while even entries fill columns 0 and
        // 1. The 12 must stay equal to the array's length.
        const int row = i / 2, column = (i % 2) * 2;
        grid->addWidget(Label(box, *fields[i].first), row, column);
        grid->addWidget(Field(box, *fields[i].second), row, column + 1);
    }
    // Only the two field columns stretch, so the labels keep their natural width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    v->addLayout(grid);
    auto* row = new QHBoxLayout;
    auto* result = Label(box, form.Result);
    result->setWordWrap(true);
    // Stretch 1 gives the wrapped result text all the spare width and keeps Apply at the right
    // end.
    row->addWidget(result, 1);
    auto* apply = Named(new QPushButton(box), form.Apply);
    toolkit::qt::Bind(apply, form.Apply);
    apply->setMinimumWidth(110);
    row->addWidget(apply);
    v->addLayout(row);
    return box;
}

QLabel* AddPublishStatusPanel(QStatusBar* bar, PublishForm& form)
{
    auto* label = Named(new QLabel(bar), form.StatusPanel);
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    label->setContentsMargins(3, 0, 3, 0);
    label->setMinimumWidth(250);
    toolkit::qt::Bind(label, form.StatusPanel);
    bar->addPermanentWidget(label);
    return label;
}

} // namespace publish::qt
