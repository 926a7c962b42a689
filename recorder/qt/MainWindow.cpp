#include "recorder/qt/MainWindow.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

#include "recorder/CommForm.h"
#include "recorder/MainForm.h"
#include "recorder/RecSet.h"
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
    std::array<QLabel*, 12> names{};
    std::array<QLabel*, 12> values{};
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent*) override { ArrangeControls(this, names, values); }
};

} // namespace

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
    form.Window.addObserver([this, &form] { setWindowTitle(Q(form.Window.caption())); });
    resize(1024, 700);

    // Toolbar: the seven command buttons.
    auto* bar = addToolBar("Commands");
    bar->setMovable(false);
    const std::pair<toolkit::Button*, const char*> buttons[] = {
        {&form.SeSkinSpeedButton1, "New"},
        {&form.SeSkinSpeedButton2, "Open"},
        {&form.SeSkinSpeedButton5, "Single sampling"},
        {&form.SeSkinSpeedButton6, "Continuous sampling"},
        {&form.SeSkinSpeedButton7, "Stop sampling"},
        {&form.SeSkinSpeedButton8, "Start recording"},
        {&form.SeSkinSpeedButton9, "Stop recording"},
    };
    for (const auto& [button, text] : buttons) {
        if (button == &form.SeSkinSpeedButton5)
            bar->addSeparator();
        auto* tool = new QToolButton(bar);
        button->setCaption(text);
        Bind(tool, *button);
        bar->addWidget(tool);
    }
    BuildMenus();

    // Pages, tabs at the bottom.
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* stack = new QStackedWidget(central);
    std::array<QLabel*, 12> recordNames{}, openNames{};
    stack->addWidget(BuildPanelPage());
    stack->addWidget(BuildStripPage(recordNames, false));
    stack->addWidget(BuildStripPage(openNames, true));
    auto* tabs = new QTabBar(central);
    tabs->setShape(QTabBar::RoundedSouth);
    tabs->setExpanding(false);
    layout->addWidget(stack, 1);
    layout->addWidget(tabs);
    setCentralWidget(central);
    Bind(tabs, form.PageControl1);
    stack->setCurrentIndex(form.PageControl1.activePage());
    form.PageControl1.addObserver([stack, &form] { stack->setCurrentIndex(form.PageControl1.activePage()); });
    for (int k = 0; k < 12; ++k) {
        Bind(recordNames[k], form.RecordNames[k]);
        Bind(openNames[k], form.OpenNames[k]);
    }
    BuildStatusBar();

    form.RecordChartChanged = [this] { RefreshRecordInfo(); };
    form.OpenChartChanged = [this] { RefreshRecordInfo(); };
    RefreshRecordInfo();
}

QWidget* MainWindow::BuildPanelPage()
{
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
        value->setFixedSize(175, 33);
        value->setFont(valueFont);
        value->setAutoFillBackground(true);
        value->setStyleSheet("background: white; color: black;");
        page->names[k] = name;
        page->values[k] = value;
        toolkit::qt::Bind(name, form_.PanelNames[k]);
        toolkit::qt::Bind(value, form_.PanelValues[k]);
    }
    return page;
}

QWidget* MainWindow::BuildStripPage(std::array<QLabel*, 12>& names, bool open)
{
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    auto* strip = new QVBoxLayout;
    for (int k = 0; k < 12; ++k) {
        names[k] = new QLabel(page);
        names[k]->setMinimumWidth(160);
        strip->addWidget(names[k]);
    }
    strip->addStretch(1);
    layout->addLayout(strip);
    auto* info = new QLabel(page);
    info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    info->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(info, 1);
    (open ? openInfo_ : recordInfo_) = info;
    return page;
}

void MainWindow::RefreshRecordInfo()
{
    const auto& live = form_.state.RecordControl;
    QString text;
    if (live.Active != 0)
        text = QString("Record file: %1\nSamples: %2").arg(Q(live.FileName)).arg(live.Count);
    else
        text = "No record file: File > New makes one.";
    if (live.Count > 0) {
        text += "\n\nLast sample:";
        const std::size_t i = static_cast<std::size_t>(live.Count - 1);
        for (int k = 0; k < 12; ++k)
            text += QString("\n%1  %2").arg(k + 1, 2).arg(static_cast<double>(live.Values[k][i]), 0, 'g', 7);
    }
    recordInfo_->setText(text);
    const auto& opened = form_.state.OpenControl;
    if (opened.Active != 0)
        openInfo_->setText(QString("Samples: %1").arg(opened.LastIndex + 1));
    else
        openInfo_->setText("No record file opened: File > Open.");
}

void MainWindow::BuildMenus()
{
    auto clickIfEnabled = [](toolkit::Button& b) {
        return [&b] {
            toolkit::qt::RunGuarded([&b] {
                if (b.enabled())
                    b.click();
            });
        };
    };
    auto* file = menuBar()->addMenu("File");
    file->addAction("New", this, clickIfEnabled(form_.SeSkinSpeedButton1));
    file->addAction("Open", this, clickIfEnabled(form_.SeSkinSpeedButton2));
    file->addSeparator();
    file->addAction("exit", this, [this] { close(); });
    auto* options = menuBar()->addMenu("Options");
    options->addAction("Com Port", this, [this] {
        comm_.Window.Show();
    });
    options->addAction("Record Set", this, [this] {
        recSet_.Window.Show();
    });
    toolkit::Button* const statisticsButtons[] = {&form_.StatisticsForm.ResetButton,
                                                  &form_.StatisticsForm.CloseButton};
    toolkit::qt::BuildReadoutWindow(this, form_.StatisticsForm.Window, form_.StatisticsForm.Lines,
                                    statisticsButtons);
    options->addAction("Link Statistics", this, [this] { form_.StatisticsForm.Window.Show(); });
    auto* run = menuBar()->addMenu("Run");
    run->addAction("Single sampling", this, clickIfEnabled(form_.SeSkinSpeedButton5));
    run->addAction("Continuous sampling", this, clickIfEnabled(form_.SeSkinSpeedButton6));
    run->addAction("Stop sampling", this, clickIfEnabled(form_.SeSkinSpeedButton7));
    run->addAction("Start recording", this, clickIfEnabled(form_.SeSkinSpeedButton8));
    run->addAction("Stop recording", this, clickIfEnabled(form_.SeSkinSpeedButton9));
    auto* about = menuBar()->addAction("About");
    connect(about, &QAction::triggered, this, [] { QDesktopServices::openUrl(QUrl("https://www.vexlo.com/")); });
}

void MainWindow::BuildStatusBar()
{
    auto* status = statusBar();
    std::vector<QLabel*> labels;
    for (int i = 0; i < form_.StatusBar1.panelCount(); ++i) {
        auto* label = new QLabel(status);
        label->setFixedWidth(form_.StatusBar1.panelWidth(i));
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
    auto refresh = [labels, this] {
        for (std::size_t i = 0; i < labels.size(); ++i)
            if (i != 1)
                labels[i]->setText(Q(form_.StatusBar1.panelText(static_cast<int>(i))));
    };
    form_.StatusBar1.addObserver(refresh);
    refresh();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    toolkit::qt::RunGuarded([this] { form_.FormClose(); });
    event->accept();
}

} // namespace recorder::qt
