/*
 * Builds and runs the volt-ampere chart window: a Qt chart of voltage against current, a commander
 * bar of file, source, campaign and report controls, a runs panel in a splitter below and a
 * campaign panel at the bottom. The diagram's points live in SeriesT1 and arrive through AddPoint,
 * the Add button or a loaded .vtxt file; that series' signals drive SeriesT1AfterAdd and
 * SeriesT1ClearValues, which stamp the diagram time, set the buttons and refit the axes while
 * axesFollowData_ holds. The services given to Serve can be absent, and the handlers check them
 * before use. The sweep lock, on from BeginSweep to EndSweep, keeps Add, Save and Load disabled
 * and lets closing stop the sweep.
 */
#include "ui/uChartTessel.h"

#include <QAction>
#include <QChart>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QStyle>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "files/Log.h"
#include "ui/campaign/CampaignDtChart.h"
#include "ui/campaign/CampaignPanel.h"
#include "ui/OperatorDialogs.h"
#include "ui/SaveFolder.h"
#include "ui/WindowPlacement.h"
#include "ui/recording/AxisFit.h"
#include "ui/recording/AxisScrollChartView.h"
#include "ui/recording/ChartHover.h"
#include "ui/recording/DiagramFile.h"
#include "ui/recording/ProposedFileName.h"
#include "ui/recording/RunsPanel.h"
#include "measure/BenchSession.h"
#include "measure/LoadCommand.h"
#include "ui/widgets/LedSlider.h"
#include "ui/widgets/ShadowButton.h"

using kelvara::recording::VoltAmpPoint;

namespace {

// Pixel layout of the commander bar: buttons sit 4 px from the top of a 33 px strip and measure 60
// by 25; the status text is 209 px wide.
constexpr int kCommanderHeight = 33;
constexpr int kButtonTop = 4;
constexpr int kButtonWidth = 60;
constexpr int kButtonHeight = 25;
constexpr int kStatusWidth = 209;
constexpr int kStatusTop = 12;
constexpr int kSourceLabelMargin = 3;

// Save offers both formats; btCommand1Click writes a PNG when the chosen name ends in .png and a
// .vtxt diagram otherwise.
const QString kDiagramFilter = QStringLiteral("Volt-Amps Diagram (*.vtxt);;PNG image (*.png)");
// Day-month-year then 24-hour time: the stamp written into a saved diagram.
const QString kDiagramTimeFormat = QStringLiteral("dd-MM-yyyy hh:mm:ss");

// Creates one flat tool button at a fixed left offset in the bar; each starts disabled, so the
// caller enables the ones that are always usable.
QToolButton* MakeButton(QWidget* bar, const char* name, const QString& caption, const QString& tip,
                        QStyle::StandardPixmap glyph, int left) {
    auto* button = new QToolButton(bar);
    button->setObjectName(QLatin1String(name));
    button->setAutoRaise(true);   // flat
    button->setText(caption);
    button->setToolTip(tip);
    button->setIcon(bar->style()->standardIcon(glyph));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setGeometry(left, kButtonTop, kButtonWidth, kButtonHeight);
    button->setEnabled(false);
    return button;
}

}  // namespace

// The chart is built before the commander bar because BuildCommanderBar puts Chart1 into the tab
// widget, and FormCreate comes last because it places its buttons after lbSource and cbSource,
// which must already exist.
TfrmChart::TfrmChart(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmChart"));
    setWindowTitle(QLatin1String(kCaption));
    resize(637, 301);
    BuildChart();
    BuildCommanderBar();
    HTMLabel1->clear();
    FormCreate();
}

// Placement is stored only if it was restored once, so a window never shown does not overwrite the
// saved position with its construction-time geometry.
TfrmChart::~TfrmChart() {
    if (placementRestored_) StoreWindowPlacement();
}

// The campaign panel gets the new session at once; ReleaseSession clears these services again.
void TfrmChart::Serve(Services services) {
    services_ = std::move(services);
    if (campaign_) campaign_->SetSession(services_.session);
}

bool TfrmChart::CampaignRunning() const { return campaign_ && campaign_->Running(); }

void TfrmChart::StopCampaign() {
    if (campaign_) campaign_->Stop();
}

// Clears the status text and both point series so the sweep starts on an empty diagram, disables
// the source combo, and takes the lock before SelectSource so that Add stays disabled for the
// whole sweep.
void TfrmChart::BeginSweep(std::int8_t source) {
    cbSource->setCurrentIndex(source == kelvara::recording::kSourceLoad ? 1 : 0);
    cbSource->setEnabled(false);
    HTMLabel1->clear();
    Series1->clear();
    SeriesT1->clear();
    SetSweepLock(true);
    SelectSource(source);
    show();
    raise();
}

// HTMLabel1 is set to rich text, so markup in the sweep's status is rendered.
void TfrmChart::ShowSweepStatus(const QString& text) { HTMLabel1->setText(text); }

// Releasing the lock re-enables Add and the file buttons; the source combo stays disabled until
// Clear.
void TfrmChart::EndSweep() {
    HTMLabel1->clear();
    SetSweepLock(false);
}

void TfrmChart::BuildChart() {
    chart_ = new QChart();
    chart_->legend()->hide();
    chart_->setTitle(QString());
    chart_->setBackgroundRoundness(0);
    // ObjectMode makes 0..1 span the plot area, so the gradient runs from its top to its bottom at
    // any size.
    QLinearGradient fill(0, 0, 0, 1);   // decoration only
    fill.setCoordinateMode(QGradient::ObjectMode);
    fill.setColorAt(0, QColor(0xF4, 0xF7, 0xFB));
    fill.setColorAt(1, QColor(0xD9, 0xE2, 0xEE));
    chart_->setPlotAreaBackgroundBrush(fill);
    chart_->setPlotAreaBackgroundVisible(true);

    axisX_ = new QValueAxis(chart_);
    axisX_->setTitleText(QStringLiteral("U [V]"));
    axisY_ = new QValueAxis(chart_);
    axisY_->setTitleText(QStringLiteral("I [mA]"));
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    PowerAxis = new QValueAxis(chart_);
    PowerAxis->setObjectName(QStringLiteral("PowerAxis"));
    PowerAxis->setTitleText(QStringLiteral("P [mW]   (dashed, \u25C6 maximum)"));
    chart_->addAxis(PowerAxis, Qt::AlignRight);
    PowerAxis->setGridLineVisible(false);   // the current axis draws the grid; two grids would cross
    // Stays hidden; no series built here is attached to it, so FitAxes fits it from empty bounds.
    PowerAxis->setVisible(false);
    // Dynamic ticks: QValueAxis places ticks at multiples of the tick interval from its anchor
    // rather than at a fixed count.
    for (QValueAxis* axis : {axisX_, axisY_, PowerAxis}) axis->setTickType(QValueAxis::TicksDynamic);

    SeriesElemer = new QLineSeries();
    SeriesElemer->setObjectName(QStringLiteral("SeriesElemer"));
    SeriesElemer->setColor(Qt::black);
    SeriesElemer->setPointsVisible(true);
    // SeriesT1 holds the diagram's own points; Save, Points and the button states go by it alone.
    SeriesT1 = new QScatterSeries();
    SeriesT1->setObjectName(QStringLiteral("SeriesT1"));
    SeriesT1->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    SeriesT1->setMarkerSize(8);
    // Series1 is cleared with SeriesT1 when a sweep or a campaign starts, and the hover tracks
    // both.
    Series1 = new QScatterSeries();
    Series1->setObjectName(QStringLiteral("Series1"));
    Series1->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    // The chart's order, which Clear follows.
    for (QXYSeries* series : {static_cast<QXYSeries*>(SeriesElemer), static_cast<QXYSeries*>(SeriesT1),
                              static_cast<QXYSeries*>(Series1)}) {
        // Every series shares the voltage and current axes; the legend markers are hidden per
        // series as well as the legend itself.
        chart_->addSeries(series);
        series->attachAxis(axisX_);
        series->attachAxis(axisY_);
        for (QLegendMarker* marker : chart_->legend()->markers(series)) marker->setVisible(false);
    }
    chart_->legend()->setAlignment(Qt::AlignTop);
    // A first fit with no points, so the axes start from what FitAxes gives empty bounds.
    FitAxes();

    Chart1 = new kelvara::recording::AxisScrollChartView(chart_, this);
    Chart1->setObjectName(QStringLiteral("Chart1"));
    Chart1->setRenderHint(QPainter::Antialiasing);
    Chart1->setFocusPolicy(Qt::StrongFocus);
    Chart1->SetAxes(axisX_, axisY_, PowerAxis);
    // Any drag or zoom by the operator stops the axes following new points until Fit to data,
    // Clear or a load sets axesFollowData_ again.
    connect(Chart1, &kelvara::recording::AxisScrollChartView::AxesMovedByOperator, this,
            [this] { axesFollowData_ = false; });
    // Fit to data is reachable from the chart's context menu as well as the runs panel's Fit
    // button.
    auto* fitToData = new QAction(QStringLiteral("Fit to data"), Chart1);
    fitToData->setObjectName(QStringLiteral("acFitToData"));
    Chart1->addAction(fitToData);
    Chart1->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(fitToData, &QAction::triggered, this, [this] { FitToData(); });
    // Hover tracking covers the two point series only; the line series is not tracked.
    hover_ = new kelvara::recording::ChartHover(Chart1);
    hover_->Track(SeriesT1);
    hover_->Track(Series1);

    // SeriesT1's own signals, not the code that adds points, keep the stamp, buttons and axes
    // current, so append, replace and removal all take this path.
    connect(SeriesT1, &QXYSeries::pointAdded, this, [this](int) { SeriesT1AfterAdd(); });
    // A replace that leaves no points counts as a clear.
    connect(SeriesT1, &QXYSeries::pointsReplaced, this, [this] {
        if (SeriesT1->count() > 0) SeriesT1AfterAdd(); else SeriesT1ClearValues();
    });
    connect(SeriesT1, &QXYSeries::pointsRemoved, this, [this](int, int) {
        if (SeriesT1->count() == 0) SeriesT1ClearValues();
    });
    connect(SeriesT1, &QXYSeries::pointRemoved, this, [this](int) {
        if (SeriesT1->count() == 0) SeriesT1ClearValues();
    });
}

void TfrmChart::BuildCommanderBar() {
    TeeCommander1 = new QWidget(this);
    TeeCommander1->setObjectName(QStringLiteral("TeeCommander1"));
    TeeCommander1->setFixedHeight(kCommanderHeight);

    HTMLabel1 = new QLabel(TeeCommander1);
    HTMLabel1->setObjectName(QStringLiteral("HTMLabel1"));
    // Right-aligned rich text in a strip whose place PlaceStatusText sets.
    HTMLabel1->setTextFormat(Qt::RichText);
    HTMLabel1->setAlignment(Qt::AlignRight | Qt::AlignTop);
    HTMLabel1->setAttribute(Qt::WA_TranslucentBackground);

    lbSource = new QLabel(QStringLiteral("source"), TeeCommander1);
    lbSource->setObjectName(QStringLiteral("lbSource"));
    cbSource = new QComboBox(TeeCommander1);
    cbSource->setObjectName(QStringLiteral("cbSource"));
    cbSource->addItems({QStringLiteral("GEN"), QStringLiteral("LOAD")});
    // No source at start: index -1 matches kSourceNone.
    cbSource->setCurrentIndex(-1);
    lbSource->setBuddy(cbSource);
    // Only the operator's pick runs the handler; the program's own changes do not.
    connect(cbSource, &QComboBox::activated, this, [this](int) { cbSourceChange(); });

    // Starts hidden; its Fit and Export buttons are wired here.
    pnRuns = new kelvara::recording::RunsPanel(this);
    pnRuns->hide();
    connect(pnRuns->FitButton(), &QToolButton::clicked, this, [this] { FitToData(); });
    connect(pnRuns->ExportButton(), &QToolButton::clicked, this, [this] { btExportRunsClick(); });

    // The chart against dT joins as a second tab once the campaign panel is shown; with one tab
    // the tab bar stays hidden and the window looks as it always has.
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabCharts"));
    tabs_->setTabBarAutoHide(true);
    tabs_->setDocumentMode(true);
    tabs_->addTab(Chart1, QStringLiteral("I-V"));

    // Each run the campaign finishes is passed to AddRun.
    campaign_ = new kelvara::ui::CampaignPanel(this);
    campaign_->hide();
    campaign_->onRunFinished = [this](const kelvara::measure::SweepRun& run, const kelvara::measure::RunResults& results) {
        AddRun(run, results);
    };
    // A campaign starting is the next sweep: the diagram's points go with the runs they belonged
    // to, or they would stay as unlabelled dots among the campaign's runs.
    campaign_->onRunsCleared = [this] {
        Series1->clear();
        SeriesT1->clear();
        RemoveRuns();
    };
    // The panel's finished signal is forwarded as the window's own campaignFinished.
    connect(campaign_, &kelvara::ui::CampaignPanel::finished, this, &TfrmChart::campaignFinished);

    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(tabs_);
    splitter_->addWidget(pnRuns);
    // The chart area gets three parts of the height to the runs panel's one.
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(TeeCommander1);
    layout->addWidget(splitter_, 1);
    // The campaign panel sits outside the splitter, so its height is set by the layout, not by the
    // splitter handle.
    layout->addWidget(campaign_);
}

void TfrmChart::ShowCampaign(bool shown) {
    // The dT chart tab is added the first time the panel is shown; hiding the panel keeps the tab.
    if (shown && tabs_->indexOf(campaign_->DtChart()) < 0) {
        tabs_->addTab(campaign_->DtChart(), QStringLiteral("Against dT"));
        campaign_->DtChart()->show();
    }
    campaign_->setVisible(shown);
    // The panel takes room from the chart; a window of the diagram's own small size grows for it.
    constexpr int kCampaignWindowHeight = 680;
    // The window only grows: one already 680 px or taller keeps its size, and hiding the panel
    // never shrinks it. Example: at y=500 on a screen whose available area ends at 1040, 500+680
    // passes 1040, so the window moves up to 1040-680=360.
    if (shown && height() < kCampaignWindowHeight) {
        const QRect room = screen() ? screen()->availableGeometry() : QRect();
        const int h = room.isValid() ? std::min(kCampaignWindowHeight, room.height()) : kCampaignWindowHeight;
        if (room.isValid() && y() + h > room.bottom()) move(x(), std::max(room.top(), room.bottom() - h));
        resize(width(), h);
    }
    // When they differ, setChecked re-enters ShowCampaign once through toggled, and that second
    // pass finds the button matching and stops.
    if (btCampaign && btCampaign->isChecked() != shown) btCampaign->setChecked(shown);
}

// With every service cleared, later clicks find no session or dialogs and return early.
void TfrmChart::ReleaseSession() {
    if (campaign_) campaign_->ReleaseSession();
    services_ = {};
}

// The commander bar's own buttons, in the order and at the places the window has always had them.
void TfrmChart::FormCreate() {
    QWidget* bar = TeeCommander1;
    // Left offsets chain: Save at 3 and 60 wide, Clear at 66, then each button 3 px after the
    // previous one's right edge, so Load starts at 129 and Add at 192.
    btCommand1 = MakeButton(bar, "btCommand1", QStringLiteral("Save"), QStringLiteral("Save to file"),
                            QStyle::SP_DialogSaveButton, 3);
    btClear = MakeButton(bar, "btClear", QStringLiteral("Clear"), QStringLiteral("clear values"),
                         QStyle::SP_DialogResetButton, btCommand1->width() + 6);
    btLoad = MakeButton(bar, "btLoad", QStringLiteral("Load"), QStringLiteral("load from file.."),
                        QStyle::SP_DialogOpenButton, btClear->geometry().right() + 1 + 3);
    btAddPoint = MakeButton(bar, "btAddPoint", QStringLiteral("Add"), QStringLiteral("add new point"),
                            QStyle::SP_ArrowDown, btLoad->geometry().right() + 1 + 3);
    connect(btCommand1, &QToolButton::clicked, this, [this] { btCommand1Click(); });
    btCommand1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));   // pressed only while enabled
    connect(btClear, &QToolButton::clicked, this, [this] { btClearClick(); });
    connect(btLoad, &QToolButton::clicked, this, [this] { btLoadClick(); });
    connect(btAddPoint, &QToolButton::clicked, this, [this] { btAddPointClick(); });

    // The label is as wide as its text and the combo as its size hint, both centred in the 33 px
    // bar; Campaign then starts 8 px after the combo.
    const int labelLeft = btAddPoint->geometry().right() + 1 + 3;
    const int labelWidth = lbSource->fontMetrics().horizontalAdvance(lbSource->text());
    const int comboHeight = cbSource->sizeHint().height();
    lbSource->setGeometry(labelLeft, (kCommanderHeight - comboHeight) / 2, labelWidth, comboHeight);
    cbSource->setGeometry(labelLeft + labelWidth + kSourceLabelMargin, (kCommanderHeight - comboHeight) / 2,
                          cbSource->sizeHint().width(), comboHeight);
    // Campaign and Report are enabled at once and sized to their text, unlike the fixed 60 px
    // buttons.
    btCampaign = MakeButton(bar, "btCampaign", QStringLiteral("Campaign"),
                            QStringLiteral("characterize the module over several temperature differences"),
                            QStyle::SP_FileDialogDetailedView, cbSource->geometry().right() + 1 + 8);
    btCampaign->setCheckable(true);
    btCampaign->setEnabled(true);
    btCampaign->resize(btCampaign->sizeHint().width(), btCampaign->height());
    connect(btCampaign, &QToolButton::toggled, this, [this](bool on) { ShowCampaign(on); });
    btReport = MakeButton(bar, "btReport", QStringLiteral("Report..."),
                          QStringLiteral("write the PDF report of a result folder"), QStyle::SP_FileIcon,
                          btCampaign->geometry().right() + 1 + 3);
    btReport->setEnabled(true);
    btReport->resize(btReport->sizeHint().width(), btReport->height());
    connect(btReport, &QToolButton::clicked, this, [this] { btReportClick(); });
    // Runs last, as PlaceStatusText needs Report and Campaign in place.
    UpdateFileButtons();
    PlaceStatusText();
}

// The status text goes to the bar's right edge but never left of 4 px past the last control.
// Example: a bar 637 wide gives 637-209-4=424; if Report ends at 450 the label starts at 454
// instead and may reach past the edge.
void TfrmChart::PlaceStatusText() {
    const QWidget* lastControl = btReport     ? static_cast<QWidget*>(btReport)
                                 : btCampaign ? static_cast<QWidget*>(btCampaign)
                                              : cbSource;
    const int left = std::max(lastControl->geometry().right() + 4, TeeCommander1->width() - kStatusWidth - 4);
    // Top at 6 px and height 33-6=27, so the label fills the bar below that offset.
    HTMLabel1->setGeometry(left, kStatusTop - 6, kStatusWidth, kCommanderHeight - (kStatusTop - 6));
}

void TfrmChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceStatusText();
}

void TfrmChart::SelectSource(std::int8_t index) {
    // Any index is taken; only -1, 0 and 1 change the title, and Add is enabled for every index
    // but -1 while unlocked.
    sourceIndex_ = index;
    cbSource->setCurrentIndex(index);
    btAddPoint->setEnabled(!sweepLock_ && index != kelvara::recording::kSourceNone);
    switch (index) {
    case kelvara::recording::kSourceNone: setWindowTitle(QLatin1String(kCaption)); break;
    case kelvara::recording::kSourceGen: setWindowTitle(QLatin1String(kCaption) + QStringLiteral(" GEN")); break;
    case kelvara::recording::kSourceLoad: setWindowTitle(QLatin1String(kCaption) + QStringLiteral(" LOAD")); break;
    default: break;
    }
}

// Unlocking enables Add even with no source; a press then adds nothing, as PointFor gives no point
// for -1.
void TfrmChart::SetSweepLock(bool locked) {
    sweepLock_ = locked;
    btAddPoint->setEnabled(!locked);
    UpdateFileButtons();
}

// Save needs points; neither file command runs while a sweep is still adding them.
void TfrmChart::UpdateFileButtons() {
    btCommand1->setEnabled(!sweepLock_ && SeriesT1->count() > 0);
    btLoad->setEnabled(!sweepLock_);
}

// Appending emits pointAdded, which runs SeriesT1AfterAdd.
void TfrmChart::AddPoint(const VoltAmpPoint& point) { SeriesT1->append(point.volts, point.milliamps); }

// Read back from SeriesT1, so the saved points are the plotted ones, in plot order.
std::vector<VoltAmpPoint> TfrmChart::Points() const {
    std::vector<VoltAmpPoint> points;
    const QList<QPointF> plotted = SeriesT1->points();
    points.reserve(plotted.size());
    for (const QPointF& p : plotted) points.push_back({p.x(), p.y()});
    return points;
}

void TfrmChart::btAddPointClick() {
    const kelvara::measure::BenchSession* session = services_.session;
    // Needs a session; a source other than GEN or LOAD yields no point.
    if (!session) return;
    if (const auto point = kelvara::recording::PointFor(sourceIndex_, session->Values())) AddPoint(*point);
}

void TfrmChart::btClearClick() {
    // A confirmation callback that declines stops Clear; with no callback Clear goes ahead.
    if (services_.confirmClear && !services_.confirmClear()) return;
    axesFollowData_ = true;
    RemoveRuns();
    // Every series of the chart is emptied, SeriesT1 included.
    for (QAbstractSeries* series : chart_->series()) {
        if (auto* xy = qobject_cast<QXYSeries*>(series)) xy->clear();
    }
    cbSource->setCurrentIndex(-1);
    cbSource->setEnabled(true);
}

void TfrmChart::SeriesT1AfterAdd() {
    // The stamp is taken at the first point, or at any point when none is held, so it marks when
    // the diagram began rather than when it was saved.
    if (SeriesT1->count() == 1 || diagramTime_.isEmpty()) {
        diagramTime_ = QDateTime::currentDateTime().toString(kDiagramTimeFormat);
    }
    // Clear stays enabled while points exist; SeriesT1ClearValues may disable it again.
    btClear->setEnabled(true);
    UpdateFileButtons();
    FollowData();
}

// The runs kept from earlier sweeps still need Clear while the next sweep starts afresh.
void TfrmChart::SeriesT1ClearValues() {
    diagramTime_.clear();
    btClear->setEnabled(!runs_.empty());
    UpdateFileButtons();
    FollowData();
}

void TfrmChart::FollowData() {
    if (axesFollowData_) FitAxes();
}

void TfrmChart::FitToData() {
    axesFollowData_ = true;
    FitAxes();
}

// Each vertical axis spans the series drawn against it, the horizontal axis all of them; values
// that are not finite (a reading the board could not make) are left out.
void TfrmChart::FitAxes() {
    // Bounds start inverted (lo=+inf, hi=-inf), so bounds that took no value keep lo above hi.
    struct Bounds {
        double lo = std::numeric_limits<double>::infinity();
        double hi = -std::numeric_limits<double>::infinity();
        void Take(double v) {
            if (!std::isfinite(v)) return;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    };
    Bounds x, y, power;
    for (QAbstractSeries* series : chart_->series()) {
        auto* xy = qobject_cast<QXYSeries*>(series);
        if (!xy) continue;
        // Series attached to PowerAxis fill the power bounds; every other series fills the current
        // axis.
        Bounds& vertical = xy->attachedAxes().contains(PowerAxis) ? power : y;
        for (const QPointF& p : xy->points()) {
            // A point is dropped whole if either coordinate is not finite, so a NaN current does
            // not widen the voltage axis either.
            if (!std::isfinite(p.x()) || !std::isfinite(p.y())) continue;
            x.Take(p.x());
            vertical.Take(p.y());
        }
    }
    auto apply = [](QValueAxis* axis, const Bounds& bounds) {
        const kelvara::recording::AxisFit fit =
            kelvara::recording::FitAxis(bounds.lo, bounds.hi).value_or(kelvara::recording::AxisFit{});
        kelvara::recording::SetAxisRange(axis, fit.min, fit.max);
    };
    apply(axisX_, x);
    apply(axisY_, y);
    apply(PowerAxis, power);
}

// Dialogs come through a callback, so with no such service every command that needs a dialog
// returns without acting.
OperatorDialogs* TfrmChart::Dialogs() const { return services_.dialogs ? services_.dialogs() : nullptr; }

// '.' unless a callback supplies the locale's separator; it is used in the saved diagram's lines.
char TfrmChart::DecimalSeparator() const { return services_.decimalSeparator ? services_.decimalSeparator() : '.'; }

// With no dialogs available the error is not shown.
void TfrmChart::ReportError(const QString& text) {
    if (OperatorDialogs* dialogs = Dialogs()) dialogs->ShowError(this, text);
}

void TfrmChart::btCommand1Click() {
    OperatorDialogs* dialogs = Dialogs();
    if (!dialogs) return;
    const std::optional<QString> name = dialogs->ChooseSaveFile(
        this, kDiagramFilter, kelvara::ui::SaveStartFolder(),
        kelvara::recording::ProposedFileName(QDateTime::currentDateTime(), QStringLiteral(".vtxt")),
        QStringLiteral("vtxt"));
    // A cancelled dialog gives no name and nothing is saved.
    if (!name) return;
    kelvara::ui::RememberSaveFolder(*name);
    // The extension in any case picks the format: name.PNG is an image, any other name a .vtxt
    // diagram.
    if (name->endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
        SaveImage(*name);
    } else {
        SaveDiagram(*name);
    }
}

bool TfrmChart::SaveDiagram(const QString& fileName) {
    // A diagram must name GEN or LOAD; with no source nothing is written and the operator is told.
    if (sourceIndex_ != kelvara::recording::kSourceGen && sourceIndex_ != kelvara::recording::kSourceLoad) {
        ReportError(QStringLiteral("The diagram was not saved: choose its source (GEN or LOAD) first."));
        return false;
    }
    kelvara::recording::VoltAmpDiagram diagram;
    diagram.source = sourceIndex_;
    // A diagram with no stamp yet is given the save time.
    diagram.time = (diagramTime_.isEmpty() ? QDateTime::currentDateTime().toString(kDiagramTimeFormat) : diagramTime_)
                       .toStdString();
    diagram.points = Points();

    // Lines are written one by one; failure is checked once at the end through Good, and Error's
    // reason goes into the message.
    Log file(fileName.toStdString());
    for (const std::string& line : kelvara::recording::DiagramLines(diagram, DecimalSeparator())) {
        file.WriteLine(line);
    }
    if (!file.Good()) {
        ReportError(QStringLiteral("The diagram was not saved to \"%1\": %2")
                        .arg(fileName, QString::fromStdString(file.Error())));
        return false;
    }
    return true;
}

bool TfrmChart::SaveImage(const QString& fileName) {
    // grab renders the chart view as it is shown, at its current axes.
    const QPixmap image = Chart1->grab();
    // A null grab and a failed PNG write are reported alike.
    if (image.isNull() || !image.save(fileName, "PNG")) {
        ReportError(QStringLiteral("The chart image could not be written to \"%1\".").arg(fileName));
        return false;
    }
    return true;
}

void TfrmChart::btLoadClick() {
    OperatorDialogs* dialogs = Dialogs();
    if (!dialogs) return;
    // Opening starts in the program's own folder.
    const std::optional<QString> name =
        dialogs->ChooseFile(this, QStringLiteral("Volt-Amps Diagram (*.vtxt)"), QCoreApplication::applicationDirPath(),
                            QString(), QStringLiteral("vtxt"));
    if (name) LoadDiagram(*name);
}

bool TfrmChart::LoadDiagram(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ReportError(QStringLiteral("The diagram \"%1\" cannot be read: %2").arg(fileName, file.errorString()));
        return false;
    }
    // The size is checked before reading, so an oversized file is refused without being read into
    // memory.
    if (file.size() > static_cast<qint64>(kelvara::recording::kMaxDiagramFileBytes)) {
        ReportError(QStringLiteral("The file \"%1\" is not a volt-ampere diagram: it is too large.").arg(fileName));
        return false;
    }
    const QByteArray content = file.readAll();
    // ParseDiagram gives either a diagram or an error text; the chart is changed only after
    // success.
    const kelvara::recording::DiagramParseResult parsed =
        kelvara::recording::ParseDiagram(std::string_view(content.constData(), static_cast<std::size_t>(content.size())));
    if (!parsed.diagram) {
        ReportError(QStringLiteral("The file \"%1\" is not a valid volt-ampere diagram (%2). Nothing was loaded.")
                        .arg(fileName, QString::fromStdString(parsed.error)));
        return false;
    }

    // Only a fully read diagram reaches the chart, and it replaces what was plotted.
    const kelvara::recording::VoltAmpDiagram& diagram = *parsed.diagram;
    // Follow mode is reset and runs and every other series are removed; SeriesT1 is left for
    // replace, so its points change in one step.
    axesFollowData_ = true;
    RemoveRuns();
    for (QAbstractSeries* series : chart_->series()) {
        if (auto* xy = qobject_cast<QXYSeries*>(series); xy && xy != SeriesT1) xy->clear();
    }
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(diagram.points.size()));
    for (const VoltAmpPoint& p : diagram.points) points.append(QPointF(p.volts, p.milliamps));
    SeriesT1->replace(points);
    if (points.isEmpty()) SeriesT1ClearValues();
    // Set after replace, so the file's stamp overrides any stamp SeriesT1AfterAdd gave during the
    // replace.
    diagramTime_ = QString::fromStdString(diagram.time);
    // The file's source index is applied as read.
    SelectSource(static_cast<std::int8_t>(diagram.source));
    return true;
}

// The combo's index -1, 0 or 1 serves directly as kSourceNone, kSourceGen or kSourceLoad.
void TfrmChart::cbSourceChange() { SelectSource(static_cast<std::int8_t>(cbSource->currentIndex())); }

void TfrmChart::showEvent(QShowEvent* event) {
    // Placement is restored on the first show only, before the base showEvent, so later shows keep
    // where the operator left the window.
    if (!placementRestored_) {
        RestoreWindowPlacement();
        placementRestored_ = true;
    }
    QWidget::showEvent(event);
    FormShow();
}

// Focus on the chart so key presses reach the chart view at once.
void TfrmChart::FormShow() { Chart1->setFocus(); }

void TfrmChart::closeEvent(QCloseEvent* event) {
    FormClose();
    StoreWindowPlacement();
    event->accept();   // the window is hidden, never destroyed by closing
}

// Closing stops a running sweep and takes the load off at once; the sweep ends with its own
// restoring steps, and the main window, which hears of that end from the session, shows it.
void TfrmChart::FormClose() {
    HTMLabel1->clear();
    if (campaign_) campaign_->Stop();   // the bench is put back; the panel says when
    kelvara::measure::BenchSession* session = services_.session;
    if (!session || !sweepLock_) return;   // the lock is on from BeginSweep to EndSweep
    session->Submit(kelvara::measure::LoadCommandText(0), kelvara::measure::CommandOrigin::Operator);
    session->StopSweep();
}

void TfrmChart::RestoreWindowPlacement() {
    // A window with no stored placement is centred instead.
    if (!RestorePlacement(this, objectName())) CentreOnScreen(this);
}

// Stored under the object name frmChart, the key RestoreWindowPlacement reads.
void TfrmChart::StoreWindowPlacement() const { SavePlacement(this, objectName()); }
