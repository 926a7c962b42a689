#pragma once
#include <QDialog>

namespace toolkit {
class Control;
}
namespace recorder {
class TRecSetForm;
class TCommForm;
} // namespace recorder

namespace recorder::qt {

// A secondary window shown without blocking the main one; it follows its control's
// visible state, and closing it hides the control.
class SecondaryWindow : public QDialog {
public:
    SecondaryWindow(toolkit::Control& control, QWidget* parent);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    toolkit::Control& control_;
};

// The settings window ("Record Setting") and the port window ("Communication Port").
SecondaryWindow* BuildRecSetWindow(TRecSetForm& form, QWidget* parent);
SecondaryWindow* BuildCommWindow(TCommForm& form, QWidget* parent);

} // namespace recorder::qt
