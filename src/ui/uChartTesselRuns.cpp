// The chart window's characterized runs: each drawn in its own colour (points, fitted line, power
// curve on the right-hand axis, maximum-power point), listed in the results table, exported as
// CSV files for other programs.

#include "ui/uChartTessel.h"

#include <QChart>
#include <QCoreApplication>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QSplitter>
#include <QToolButton>
#include <QValueAxis>
#include <array>

#include "ui/OperatorDialogs.h"
#include "ui/recording/ChartHover.h"
#include "ui/recording/IncompleteRun.h"
#include "ui/recording/RunCurves.h"
#include "ui/recording/RunTable.h"
#include "ui/recording/RunsPanel.h"

namespace {

namespace rec = kelvara::recording;

// Colours that stay apart from each other, from the diagram's own points and on the plot's
// light background; a ninth run takes the first colour again.
QColor RunColour(std::size_t index) {
    static const std::array<QColor, 8> colours = {
        QColor(0xC0, 0x39, 0x2B), QColor(0x1F, 0x4E, 0x9E), QColor(0x2E, 0x8B, 0x3E), QColor(0xE6, 0x7E, 0x22),
        QColor(0x8E, 0x44, 0xAD), QColor(0x16, 0xA0, 0x85), QColor(0x6D, 0x4C, 0x41), QColor(0xD0, 0x36, 0x8A),
    };
    // The index wraps around the eight colours: the first run (index 0) gets the first colour, and
    // the ninth run (index 8) gets 8 % 8 = 0, the first colour again.
    return colours[index % colours.size()];
}

// Converts plotting points to Qt's point list in the same order; the list is reserved up front,
// and an empty input gives an empty list.
QList<QPointF> ToQt(const std::vector<rec::PlotPoint>& points) {
    QList<QPointF> list;
    list.reserve(static_cast<qsizetype>(points.size()));
    for (const rec::PlotPoint& p : points) list.append(QPointF(p.x, p.y));
    return list;
}

// The window grows to make room for the table the first time it appears, unless the operator
// already made it tall enough.
constexpr int kHeightWithRuns = 560;

}  // namespace

// The colour and the series' object names use runs_.size() before this run is appended, so the
// first run gets colour 0 and names starting with "Run1". Four series are built: the fit line, the
// dashed power curve, the named points and the maximum-power marker.
void TfrmChart::AddRun(const kelvara::measure::SweepRun& run, const kelvara::measure::RunResults& results,
                       bool incomplete, int plannedPoints, const std::string& origin) {
    const QColor colour = RunColour(runs_.size());
    const rec::RunCurves curves = rec::CurvesOf(run, results);

    auto* fit = new QLineSeries();
    fit->setPen(QPen(colour, 2));
    fit->replace(ToQt(curves.fitLine));

    auto* power = new QLineSeries();
    QPen dashed(colour, 1.5, Qt::DashLine);
    power->setPen(dashed);
    power->replace(ToQt(curves.power));

    auto* points = new QScatterSeries();
    // The points actually taken, used by the incomplete note in the legend and in the table.
    const int taken = static_cast<int>(run.points.size());
    const std::string label = (origin.empty() ? std::string() : origin + ", ") + rec::RunLabel(run, results);
    // Only the points series gets a name; the other three series hide their legend markers below,
    // so the legend shows one entry per run.
    points->setName(QString::fromStdString(label + (incomplete ? rec::IncompleteNote(taken, plannedPoints) : std::string())));
    points->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    points->setMarkerSize(8);
    points->setColor(colour);
    points->setBorderColor(colour.darker(140));
    points->replace(ToQt(curves.points));

    auto* mpp = new QScatterSeries();
    mpp->setMarkerShape(QScatterSeries::MarkerShapeRotatedRectangle);
    mpp->setMarkerSize(13);
    mpp->setColor(colour);
    mpp->setBorderColor(Qt::black);
    // When the curves have no maximum-power point, this series stays empty but is still added to
    // the chart and tracked by the hover.
    if (curves.mpp) mpp->append(curves.mpp->x, curves.mpp->y);

    // Lines first, so that the markers are drawn over them.
    for (QXYSeries* series : {static_cast<QXYSeries*>(fit), static_cast<QXYSeries*>(power),
                              static_cast<QXYSeries*>(points), static_cast<QXYSeries*>(mpp)}) {
        // The power curve and its maximum go against PowerAxis on the right; the fit and the
        // points go against the current axis.
        const bool onPowerAxis = series == power || series == mpp;
        series->setObjectName(QStringLiteral("Run%1%2")
                                  .arg(runs_.size() + 1)
                                  .arg(series == fit      ? QStringLiteral("Fit")
                                       : series == power  ? QStringLiteral("Power")
                                       : series == points ? QStringLiteral("Points")
                                                          : QStringLiteral("Mpp")));
        // The series must belong to the chart before attachAxis can bind it to the chart's axes.
        chart_->addSeries(series);
        series->attachAxis(axisX_);
        series->attachAxis(onPowerAxis ? PowerAxis : axisY_);
        if (series != points) {
            for (QLegendMarker* marker : chart_->legend()->markers(series)) marker->setVisible(false);
        }
        // All four series are recorded so that RemoveRuns can take them off the chart again.
        runSeries_.push_back(series);
    }
    const QString name = QString::fromStdString(label);
    // Markers answer before the power curve they lie on.
    hover_->Track(points, {}, 1);
    hover_->Track(power, rec::ChartHover::Labelled(name));
    hover_->Track(mpp, rec::ChartHover::MaximumPower(name), 2);

    runs_.push_back({run, results});
    std::vector<rec::TableCell> row = rec::RunTableRow(run, results, DecimalSeparator());
    // With an origin, the first cell shows the full label so that the table matches the legend.
    if (!origin.empty() && !row.empty()) row.front().text = label;
    if (incomplete) rec::MarkIncomplete(row, taken, plannedPoints);
    // The row gets the run's colour so that it matches its series on the chart.
    pnRuns->Model()->AddRow(std::move(row), colour);
    ShowRuns(true);
    btClear->setEnabled(true);
    FollowData();
}

// removeSeries gives ownership back to the caller, so each series is deleted here; afterwards the
// chart holds only the diagram's own series.
void TfrmChart::RemoveRuns() {
    for (QAbstractSeries* series : runSeries_) {
        chart_->removeSeries(series);
        delete series;
    }
    runSeries_.clear();
    runs_.clear();
    pnRuns->Model()->Clear();
    ShowRuns(false);
    // Clear stays enabled only while the diagram itself still has points.
    btClear->setEnabled(SeriesT1->count() > 0);
}

void TfrmChart::ShowRuns(bool shown) {
    chart_->legend()->setVisible(shown);
    PowerAxis->setVisible(shown);
    // The legend and the power axis are set on every call, but the panel, the window height and
    // the splitter change only when the panel's visibility changes. isVisibleTo works even while
    // the window itself is hidden.
    if (shown == pnRuns->isVisibleTo(this)) return;
    pnRuns->setVisible(shown);
    if (shown && height() < kHeightWithRuns) resize(width(), kHeightWithRuns);
    // The table gets a quarter of the splitter: at a height of 400 the sizes are 300 and 100.
    if (shown) splitter_->setSizes({splitter_->height() * 3 / 4, splitter_->height() / 4});
}

void TfrmChart::btExportRunsClick() {
    OperatorDialogs* dialogs = Dialogs();
    if (!dialogs) return;
    const std::optional<QString> folder =
        dialogs->ChooseFolder(this, QStringLiteral("Export the runs to a folder"), QCoreApplication::applicationDirPath());
    if (folder) ExportSession(*folder);
}

bool TfrmChart::ExportSession(const QString& folder) {
    // An empty string means the export succeeded; any other text describes the failure and is
    // shown to the operator.
    const std::string failure = kelvara::measure::ExportSession(folder.toStdString(), runs_);
    if (!failure.empty()) {
        ReportError(QStringLiteral("The runs were not exported: %1.").arg(QString::fromStdString(failure)));
        return false;
    }
    return true;
}
