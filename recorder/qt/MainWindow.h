#pragma once
#include <QMainWindow>
#include <array>

class QLabel;
class QWidget;

namespace recorder {
class TForm1;
class TRecSetForm;
class TCommForm;
} // namespace recorder

namespace recorder::qt {

// The recorder's main window: menus, toolbars, the Panel page and the Record and Open
// Record pages with their charts (tabs at the bottom) and the status bar with its progress bar, bound to TForm1.
class MainWindow : public QMainWindow {
public:
    MainWindow(TForm1& form, TRecSetForm& recSet, TCommForm& comm);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* BuildPanelPage();
    void BuildMenus();
    void BuildStatusBar();

    TForm1& form_;
    TRecSetForm& recSet_;
    TCommForm& comm_;
};

// Places the Panel page's twelve name labels and value panels for a page of W x H:
// three columns, four rows.
void ArrangeControls(QWidget* page, const std::array<QLabel*, 12>& names,
                     const std::array<QLabel*, 12>& values);

} // namespace recorder::qt
