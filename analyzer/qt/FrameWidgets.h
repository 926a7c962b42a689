#pragma once
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "toolkit/Controls.h"
#include "toolkit/qt/Bindings.h"
#include "toolkit/qt/Guard.h"

namespace analyzer::qt {

// Runs an edit's key filter on every typed character; a key the filter sets to 0
// never reaches the widget. Backspace reaches the filter as character 8. Keys that type
// no character pass untouched: arrows and Delete, and the keys whose text is a control
// character, so that Tab and Backtab move the focus on, Return and Escape reach the
// window, and the shortcuts (Ctrl+C, Ctrl+A, ...) keep working.
class KeyFilter : public QObject {
public:
    KeyFilter(QObject *parent, toolkit::Edit &edit) : QObject(parent), edit_(edit) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress || !edit_.OnKeyPress)
            return QObject::eventFilter(watched, event);
        auto *key = static_cast<QKeyEvent *>(event);
        char32_t c = 0;
        if (key->key() == Qt::Key_Backspace)
            c = 8;
        else if (!key->text().isEmpty())
            c = key->text().toUcs4().value(0);
        if (c == 0 || (c != 8 && (c < 0x20 || c == 0x7F)))
            return false;
        toolkit::qt::RunGuarded([this, &c] { edit_.OnKeyPress(c); });
        return c == 0;
    }

private:
    toolkit::Edit &edit_;
};

// Widgets carry the names of their controls ("TFrame_Options.sEdit1").
template <class W> W *Named(W *widget, const toolkit::Control &control) {
    widget->setObjectName(QString::fromStdString(control.name()));
    return widget;
}

inline QLabel *Heading(QWidget *parent, toolkit::Control &control) {
    auto *label = Named(new QLabel(parent), control);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    toolkit::qt::Bind(label, control);
    return label;
}

inline QLabel *Label(QWidget *parent, toolkit::Control &control) {
    auto *label = Named(new QLabel(parent), control);
    toolkit::qt::Bind(label, control);
    return label;
}

inline QComboBox *Combo(QWidget *parent, toolkit::ComboBox &control) {
    auto *combo = Named(new QComboBox(parent), control);
    toolkit::qt::Bind(combo, control);
    return combo;
}

inline QLineEdit *LineEdit(QWidget *parent, toolkit::Edit &control) {
    auto *edit = Named(new QLineEdit(parent), control);
    toolkit::qt::Bind(edit, control);
    return edit;
}

// A line edit whose typed keys go through the control's key filter.
inline QLineEdit *FilteredEdit(QWidget *parent, toolkit::Edit &control) {
    auto *edit = LineEdit(parent, control);
    edit->installEventFilter(new KeyFilter(edit, control));
    return edit;
}

inline QPushButton *PushButton(QWidget *parent, toolkit::Button &control) {
    auto *button = Named(new QPushButton(parent), control);
    toolkit::qt::Bind(button, control);
    return button;
}

} // namespace analyzer::qt
