/*
 * Builds the recorder's main window from TForm1's controls: a command toolbar, one toolbar per
 * chart, the menus and the statistics readout window, a stack of three pages switched by a tab bar
 * at the bottom, and a status bar. Form controls notify observers, which update the title, the
 * visible page and the status texts. The Panel page places its labels itself on each resize
 * through ArrangeControls. Closing the window runs the form's FormClose first.
 */
#include "recorder/qt/MainWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "recorder/CommForm.h"
#include "recorder/MainForm.h"
#include "recorder/RecSet.h"
#include "recorder/qt/Windows.h"
#include "recorder/qt/ChartWidgets.h"
#include "toolkit/qt/Bindings.h"
#include "toolkit/qt/Guard.h"
#include "toolkit/qt/ReadoutWindow.h"

namespace recorder::qt {

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// The Panel page: grey, its children placed by ArrangeControls on every resize.
class PanelPage : public QWidget {
public:
    // BuildPanelPage fills these arrays, and ArrangeControls moves every entry, so both must be
    // full before the page is first resized.
    std::array<QLabel*, 12> names{};
    std::array<QLabel*, 12> values{};
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent*) override { ArrangeControls(this, names, values); }
};

} // namespace

// Divides the page into three columns of w/3 and four rows of h/4, with the integer division done
// first. A name sits 10% into its cell from the left and 20% down; its value sits 40% down. For w
// = 900, h = 400 and k = 4 (column 1, row 1): left = 30 + 300 = 330, the name is at y = 20 + 100 =
// 120 and the value at y = 40 + 100 = 140.
void ArrangeControls(QWidget* page, const std::array<QLabel*, 12>& names, const std::array<QLabel*, 12>& values)
{
    const int w = page->width(), h = page->height();
    for (int k = 0; k < 12; ++k) {
        const int column = k % 3, row = k / 3;
        const int left = static_cast<int>(std::lround((w / 3) * 0.1)) + column * (w / 3);
        names[k]->move(left, static_cast<int>(std::lround((h / 4) * 0.2)) + row * (h / 4));
        values[k]->move(left, static_cast<int>(std::lround((h / 4) * 0.4)) + row * (h / 4));
    }
}

MainWindow::MainWindow(TForm1& form, TRecSetForm& recSet, TCommForm& comm)
    : form_(form), recSet_(recSet), comm_(comm)
{
    using toolkit::qt::Bind;
    setWindowTitle(Q(form.Window.caption()));
    // The title follows every later change of the form window's caption.
    form.Window.addObserver([this, &form] { setWindowTitle(Q(form.Window.caption())); });
    resize(1024, 700);

    // Toolbar: the seven command buttons, captioned by the form and the language file.
    auto* bar = addToolBar("Commands");
    bar->setMovable(false);
    for (toolkit::Button* button : form.ToolbarButtons()) {
        // A separator goes before SeSkinSpeedButton5, splitting the command buttons into two
        // groups.
        if (button == &form.SeSkinSpeedButton5)
            bar->addSeparator();
        auto* tool = new QToolButton(bar);
        tool->setObjectName(Q(button->name()));
        Bind(tool, *button);
        bar->addWidget(tool);
    }
    // The charts' toolbars: the Record chart's on the Record page, the Open chart's on
    // the Open Record page.
    const std::pair<toolkit::Control*, TChart*> chartBars[] = {{&form.RecordToolbar, &form.RecordChart},
                                                               {&form.OpenToolbar, &form.OpenChart}};
    for (const auto& [control, chart] : chartBars) {
        // Each chart toolbar is named after its control and bound to that control's state.
        auto* chartBar = addToolBar(control == &form.RecordToolbar ? "Record chart" : "Open chart");
        chartBar->setObjectName(QString::fromStdString(control->name()));
        chartBar->setMovable(false);
        AddChartButtons(chartBar, *chart);
        toolkit::qt::BindState(chartBar, *control);
    }
    BuildMenus();

    // Pages, tabs at the bottom.
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* stack = new QStackedWidget(central);
    // Stack indices 0, 1 and 2 are Panel, Record and Open Record. They must match PageControl1's
    // page numbers, which select the stack page here and in the observer below.
    stack->addWidget(BuildPanelPage());
    stack->addWidget(BuildChartPage(form.RecordChart, form.RecordNames, form.PenDataDir));
    stack->addWidget(BuildChartPage(form.OpenChart, form.OpenNames, form.PenDataDir));
    auto* tabs = new QTabBar(central);
    tabs->setShape(QTabBar::RoundedSouth);
    tabs->setExpanding(false);
    layout->addWidget(stack, 1);
    layout->addWidget(tabs);
    setCentralWidget(central);
    Bind(tabs, form.PageControl1);
    stack->setCurrentIndex(form.PageControl1.activePage());
    form.PageControl1.addObserver([stack, &form] { stack->setCurrentIndex(form.PageControl1.activePage()); });
    BuildStatusBar();
}

QWidget* MainWindow::BuildPanelPage()
{
    // The page is made without a parent; the stack takes ownership when it is added.
    auto* page = new PanelPage;
    page->setAutoFillBackground(true);
    QPalette grey = page->palette();
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    page->setPalette(grey);
    QFont valueFont("Tahoma");
    valueFont.setPixelSize(29);
    for (int k = 0; k < 12; ++k) {
        auto* name = new QLabel(page);
        name->setStyleSheet("color: white;");
        name->setMinimumWidth(175);
        auto* value = new QLabel(page);
        // The 175-pixel width matches the name labels' minimum, so each name and its value line up
        // in their column.
        value->setFixedSize(175, 33);
        value->setFont(valueFont);
        value->setAutoFillBackground(true);
        // A value that is no longer refreshed is greyed (its control is disabled).
        value->setStyleSheet("QLabel { background: white; color: black; } QLabel:disabled { color: #9a9a9a; }");
        page->names[k] = name;
        page->values[k] = value;
        toolkit::qt::Bind(name, form_.PanelNames[k]);
        toolkit::qt::Bind(value, form_.PanelValues[k]);
    }
    return page;
}

void MainWindow::BuildMenus()
{
    BuildMainMenu(this, form_);
    toolkit::Button* const statisticsButtons[] = {&form_.StatisticsForm.ResetButton,
                                                  &form_.StatisticsForm.CloseButton};
    toolkit::qt::BuildReadoutWindow(this, form_.StatisticsForm.Window, form_.StatisticsForm.Lines,
                                    statisticsButtons);
}

void MainWindow::BuildStatusBar()
{
    auto* status = statusBar();
    std::vector<QLabel*> labels;
    // Adds one sunken label per status bar panel, in panel order.
    for (int i = 0; i < form_.StatusBar1.panelCount(); ++i) {
        auto* label = new QLabel(status);
        // The panel widths are minimums: a longer text (a date and time) widens its panel.
        label->setMinimumWidth(form_.StatusBar1.panelWidth(i));
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        label->setContentsMargins(3, 0, 3, 0);
        status->addWidget(label);
        labels.push_back(label);
    }
    // Panel 1 holds the progress bar.
    auto* progress = new QProgressBar(labels[1]);
    progress->setTextVisible(false);
    auto* inner = new QHBoxLayout(labels[1]);
    inner->setContentsMargins(2, 2, 2, 2);
    inner->addWidget(progress);
    toolkit::qt::Bind(progress, form_.ProgressBar1);
    // Panel 1 is skipped so that no text covers the progress bar; the other labels copy panelText
    // by index.
    auto refresh = [labels, this] {
        for (std::size_t i = 0; i < labels.size(); ++i)
            if (i != 1)
                labels[i]->setText(Q(form_.StatusBar1.panelText(static_cast<int>(i))));
    };
    form_.StatusBar1.addObserver(refresh);
    // Called once so the panels show text before the first notification.
    refresh();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // FormClose always runs before the close is accepted, and the event is never refused.
    toolkit::qt::RunGuarded([this] { form_.FormClose(); });
    event->accept();
}

} // namespace recorder::qt
