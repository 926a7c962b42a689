/*
 * Builds the main window around the headless TForm1: a ribbon of tabs and button pages, a client
 * area holding every frame widget, and a status bar, each bound to the form's controls. The
 * constructor builds these in that order, creates the calibration and statistics windows, and
 * takes its size from the form; the form's OnClientSizeRequest resizes it later. Frame widgets are
 * kept in frames_ by control name, and buildClientArea uses them to fill the live, record, trend
 * and about frames. Surface creation for the live and record views is handed to the form as
 * CreateSurfaces. Qt resize and close events are forwarded to the form through the error guard.
 */
#include "analyzer/qt/MainWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "analyzer/qt/LiveViewWidgets.h"
#include "analyzer/qt/RecordViewWidgets.h"
#include "analyzer/qt/RibbonIcons.h"
#include "analyzer/qt/TrendPageWidgets.h"
#include "toolkit/qt/Bindings.h"
#include "toolkit/qt/Widgets.h"
#include "toolkit/qt/Guard.h"
#include "toolkit/qt/ReadoutWindow.h"

namespace analyzer::qt {

namespace tq = toolkit::qt;

namespace {

// In the style sheet below, each tab is at least kTabWidth - 24 = 56 px wide and kTabHeight - 6 =
// 18 px high.
constexpr int kRibbonHeight = 83;
constexpr int kTabHeight = 24;
constexpr int kTabWidth = 80;

} // namespace

MainWindow::MainWindow(TForm1& form) : form_(form)
{
    setWindowTitle(QString::fromStdString(form.Caption));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildRibbon());
    layout->addWidget(buildClientArea(), 1);
    setCentralWidget(central);
    buildStatusBar();

    // The calibration window: a window of its own, hidden until it is shown.
    calibration_ = new QWidget(this, Qt::Window);
    calibration_->setObjectName(QStringLiteral("Form2"));
    tq::BindWindow(calibration_, form.Form2);
    toolkit::Button* const statisticsButtons[] = {&form.StatisticsForm.ResetButton,
                                                  &form.StatisticsForm.CloseButton};
    // This array supplies the statistics readout window's reset and close buttons.
    tq::BuildReadoutWindow(this, form.StatisticsForm.Window, form.StatisticsForm.Lines, statisticsButtons);

    // The form's size is the window's inside the window manager's frame: ribbon, client
    // panel and status bar, as the form's client area holds its status bar. Start-up and
    // the compact switch both set it so.
    form.OnClientSizeRequest = [this](int w, int h) { resize(w, h); };
    // Resizes at once to the form's client size; later size changes arrive through the handler set
    // just above.
    resize(form.ClientWidth(), form.ClientHeight());
}

void MainWindow::centerOnScreen()
{
    // Puts the window's centre on the centre of the screen's available area; nothing happens when
    // there is no screen.
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

QWidget* MainWindow::buildRibbon()
{
    auto* ribbon = new QWidget(this);
    ribbon->setObjectName(QStringLiteral("ribbon"));
    ribbon->setFixedHeight(kRibbonHeight);
    // Like the form's controls, the ribbon is cut off in a narrow (compact) window rather
    // than keeping the window wide.
    ribbon->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* v = new QVBoxLayout(ribbon);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* tabs = new QTabBar(ribbon);
    tabs->setExpanding(false);
    tabs->setDrawBase(true);
    tabs->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: %1px; height: %2px; }")
                            .arg(kTabWidth - 24)
                            .arg(kTabHeight - 6));
    v->addWidget(tabs);

    auto* pages = new QStackedWidget(ribbon);
    pages->setFrameShape(QFrame::StyledPanel);
    v->addWidget(pages, 1);

    std::vector<QHBoxLayout*> rows;
    // Creates one page and one row for each RibbonPage value from 0 to PageTrend, so rows can be
    // indexed by spec.page. This requires the pages to be numbered in that order, with PageTrend
    // last.
    for (int page = 0; page <= PageTrend; ++page) {
        auto* w = new QWidget(pages);
        auto* row = new QHBoxLayout(w);
        row->setContentsMargins(4, 1, 4, 1);
        row->setSpacing(2);
        pages->addWidget(w);
        rows.push_back(row);
    }

    // The starting values mean the first button never gets a separator, and the count check covers
    // the first button of every page. Example: two icon-only buttons followed by a captioned one
    // on the same page put a separator before the captioned one.
    RibbonPage lastPage = PageHelp;
    bool lastHadText = true;
    for (const auto& spec : kRibbonButtons) {
        auto* b = new QToolButton(pages->widget(spec.page));
        b->setAutoRaise(true);
        b->setIcon(RibbonIconFor(spec.icon));
        b->setIconSize(QSize(28, 28));
        const bool hasText = spec.caption[0] != '\0';
        b->setToolButtonStyle(hasText ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
        // Captioned buttons are at least 64 px wide, icon-only ones 40 px.
        b->setMinimumWidth(hasText ? 64 : 40);
        // Icon-only buttons and captioned ones form separate groups on a page.
        if (spec.page == lastPage && hasText != lastHadText && rows[spec.page]->count() > 0)
            rows[spec.page]->addWidget(toolkit::qt::VerticalSeparator(pages));
        lastPage = spec.page;
        lastHadText = hasText;
        rows[spec.page]->addWidget(b);
        // Binds the button to the form's speed button with the spec's number.
        tq::Bind(b, form_.SpeedButton(spec.number));
    }

    // The Record page's lists: sampling rate, record length, voltage and current range.
    auto* lists = new QWidget(pages->widget(PageRecord));
    auto* grid = new QGridLayout(lists);
    grid->setContentsMargins(6, 0, 6, 0);
    grid->setVerticalSpacing(2);
    toolkit::ComboBox* boxes[] = {&form_.sComboBox1, &form_.sComboBox2, &form_.sComboBox3,
                                  &form_.sComboBox4};
    toolkit::Label* labels[] = {&form_.sLabel1, &form_.sLabel3, &form_.sLabel4, &form_.sLabel5};
    // Lays out two rows of label and list pairs: i / 2 picks the row and (i % 2) * 2 the column.
    // For example, item 3 goes to row 1, with its label in column 2 and its list in column 3.
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(lists);
        tq::Bind(label, *labels[i]);
        grid->addWidget(label, i / 2, (i % 2) * 2);
        auto* combo = new QComboBox(lists);
        combo->setMinimumWidth(110);
        grid->addWidget(combo, i / 2, (i % 2) * 2 + 1);
        tq::Bind(combo, *boxes[i]);
    }
    // The lists go before the page's last two items, and the separator then goes between the lists
    // and those two items. This runs before the stretches are appended. With fewer than two items
    // the index is negative, and Qt then appends instead.
    rows[PageRecord]->insertWidget(rows[PageRecord]->count() - 2, lists);
    rows[PageRecord]->insertWidget(rows[PageRecord]->count() - 2, toolkit::qt::VerticalSeparator(pages));

    // The compact display switch sits on the Measure page (hidden in the form).
    auto* compact = new QCheckBox(pages->widget(PageMeasure));
    rows[PageMeasure]->addWidget(compact);
    tq::Bind(compact, form_.sCheckBox1);

    BuildTrendRibbon(pages->widget(PageTrend), rows[PageTrend], form_.Trend);

    // The final stretch packs each page's items to the left.
    for (auto* row : rows)
        row->addStretch(1);

    // The ribbon's popup menu carries captions only.
    ribbon->setContextMenuPolicy(Qt::CustomContextMenu);
    // exec blocks until the menu closes; the menu lives on the stack and is destroyed when the
    // lambda returns.
    QObject::connect(ribbon, &QWidget::customContextMenuRequested, ribbon, [ribbon](const QPoint& at) {
        QMenu menu(ribbon);
        for (const char* caption : {"File", "Options", "Operation", "Help"})
            menu.addAction(QString::fromUtf8(caption));
        menu.exec(ribbon->mapToGlobal(at));
    });

    tq::Bind(tabs, form_.sPageControl2);
    // The stacked page follows the page control's active page, on every change and once now.
    auto showPage = [pages, this] { pages->setCurrentIndex(form_.sPageControl2.activePage()); };
    form_.sPageControl2.addObserver(showPage);
    showPage();
    return ribbon;
}

QWidget* MainWindow::makeFrame(toolkit::Control& frame, QWidget* parent)
{
    auto* w = new QFrame(parent);
    w->setObjectName(QString::fromStdString(frame.name()));
    // A second frame with the same name would replace the first in frames_.
    frames_[frame.name()] = w;
    tq::BindState(w, frame);
    return w;
}

QWidget* MainWindow::buildClientArea()
{
    auto* client = new QWidget(this);
    auto* v = new QVBoxLayout(client);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    for (toolkit::Control* frame : {&form_.Frame_Test1, &form_.Frame_About1, &form_.Frame_Options,
                                    &form_.Frame_Instrument_Options, &form_.Frame_Record1, &form_.Frame_Trend1})
        v->addWidget(makeFrame(*frame, client), 1);
    // at throws for a missing name; here every frame has just been registered.
    BuildTrendFrame(frames_.at(form_.Frame_Trend1.name()), form_.Trend);

    // The live view: the panes follow the frame's layout and repaint by copying their
    // off-screen surfaces, which are made at the screen's pixel ratio (and made again
    // when the window moves to a screen of another ratio).
    auto surfaceRatio = std::make_shared<double>(0.0);
    // Both ratios are kept in shared_ptrs because the lambdas are copied into CreateSurfaces and
    // the view callbacks, and all copies must see the same value. The start value 0.0, together
    // with having no surfaces, forces the first creation. Nothing happens when the ratio is
    // unchanged and surfaces exist. Otherwise the surfaces are made at the screen's full size
    // (1920×1080 when there is no screen) and the display timer is switched on.
    auto makeSurfaces = [this, surfaceRatio](double ratio) {
        if (ratio == *surfaceRatio && form_.Frame_Test.HasSurfaces())
            return;
        *surfaceRatio = ratio;
        const QSize screenSize = screen() ? screen()->size() : QSize(1920, 1080);
        form_.Frame_Test.CreateSurfaces(screenSize.width(), screenSize.height(),
                                        ScreenSurfaceFactory(ratio));
        form_.Timer_UpdataDisplay.setEnabled(true);
    };
    // The record view's surface, screen sized, at the screen's pixel ratio as well.
    auto recordRatio = std::make_shared<double>(0.0);
    auto makeRecordSurface = [this, recordRatio](double ratio) {
        if (ratio == *recordRatio && form_.Frame_Record.HasSurface())
            return;
        *recordRatio = ratio;
        const QSize screenSize = screen() ? screen()->size() : QSize(1920, 1080);
        form_.Frame_Record.CreateSurface(screenSize.width(), screenSize.height(), ScreenSurfaceFactory(ratio));
        form_.Timer_Updata_Record_Display.setEnabled(true);
    };
    // The form calls this to create both views' surfaces at the window's current pixel ratio.
    form_.CreateSurfaces = [this, makeSurfaces, makeRecordSurface] {
        makeSurfaces(devicePixelRatioF());
        makeRecordSurface(devicePixelRatioF());
    };
    BuildRecordView(
        frames_.at(form_.Frame_Record1.name()), form_.Frame_Record,
        [this] { form_.Timer_Updata_Record_Display.setEnabled(true); }, makeRecordSurface);
    // After each resize the test form is laid out again and its display timer restarted;
    // makeSurfaces handles a change of pixel ratio.
    BuildLiveView(
        frames_.at(form_.Frame_Test1.name()), form_.Frame_Test,
        [this] {
            form_.Frame_Test.Initialize_Test_Form();
            form_.Timer_UpdataDisplay.setEnabled(true);
        },
        makeSurfaces);

    // The About frame: a picture, the version lines and a link to the maker's web site.
    auto* about = new QVBoxLayout(frames_.at(form_.Frame_About1.name()));
    about->addStretch(1);
    auto* picture = new QLabel(client);
    picture->setPixmap(RibbonIconFor(RibbonIcon::About).pixmap(96, 96));
    picture->setAlignment(Qt::AlignCenter);
    about->addWidget(picture);
    auto* text = new QLabel(client);
    text->setAlignment(Qt::AlignCenter);
    // Plain text, so the version lines are shown exactly as written.
    text->setTextFormat(Qt::PlainText);
    text->setText(QStringLiteral("Version Title :TQX4870  Plus Applications\n\n"
                                 "Date of publication: 2019_06_09\n\n"
                                 "Version Number : Lumetra_V3.0"));
    about->addWidget(text);
    auto* link = new QLabel(client);
    link->setAlignment(Qt::AlignCenter);
    link->setTextFormat(Qt::RichText);
    // The label opens its link in the system's browser when clicked.
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    link->setOpenExternalLinks(true);
    link->setText(QStringLiteral("<a href=\"https://www.vexlo.com\">www.vexlo.com</a>"));
    about->addWidget(link);
    about->addStretch(1);
    return client;
}

QWidget* MainWindow::frameWidget(const std::string& name) const
{
    auto it = frames_.find(name);
    // Returns nullptr for a name that makeFrame never registered.
    return it == frames_.end() ? nullptr : it->second;
}

void MainWindow::buildStatusBar()
{
    auto* bar = statusBar();
    bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    bar->setSizeGripEnabled(true);
    tq::Bind(bar, form_.sStatusBar1);
    // The progress bar lies over the second panel.
    const auto labels = bar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    QWidget* host = labels.size() > 1 ? static_cast<QWidget*>(labels[1]) : bar;
    auto* progress = new QProgressBar(host);
    progress->setTextVisible(false);
    progress->setGeometry(4, 3, 108, 14);
    tq::Bind(progress, form_.sProgressBar1);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    // Qt's own handling runs first, then the form's FormResize, inside the guard.
    QMainWindow::resizeEvent(event);
    tq::RunGuarded([this] { form_.FormResize(); });
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // allowed starts as true, so the window closes unless the form's query returns false.
    bool allowed = true;
    tq::RunGuarded([this, &allowed] { allowed = form_.FormCloseQuery(); });
    if (allowed)
        event->accept();
    else
        event->ignore();
}

} // namespace analyzer::qt
