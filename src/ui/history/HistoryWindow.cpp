/*
 * Shows a History window that lists past runs from the module history index and draws the chosen
 * runs in the chart window. The index is opened lazily on the first Load. Reload refreshes it and
 * RebuildIndex rebuilds it; both replace runs_, refill the module box and call ApplyFilter.
 * ApplyFilter turns runs_ and the filter widgets into rows_ and rebuilds the table, so table row r
 * is rows_[r], which ShowSelectedInChart relies on. Status and errors go to one label through Say.
 * The placement is restored on the first show and saved on close and on destruction.
 */
#include "ui/history/HistoryWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QSignalBlocker>
#include <algorithm>
#include <set>

#include "measure/CampaignFolderReader.h"
#include "measure/RunAnalysis.h"
#include "measure/SessionFiles.h"
#include "ui/WindowPlacement.h"
#include "ui/uChartTessel.h"

namespace kelvara::ui {
namespace {

// Also the format of sinceDate and untilDate, which HistoryRows compares as text.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

// Starts at today's date and disabled; its check box enables it.
QDateEdit* DateBox(QWidget* parent, const char* name) {
    auto* box = new QDateEdit(QDate::currentDate(), parent);
    box->setObjectName(QLatin1String(name));
    box->setDisplayFormat(kDateFormat);
    box->setCalendarPopup(true);
    box->setEnabled(false);
    box->setToolTip(QStringLiteral("date of the run's start, in UTC (inclusive)"));
    return box;
}

std::string DateText(const QCheckBox* on, const QDateEdit* box) {
    // An unchecked box gives "", which the filter reads as no bound.
    return on->isChecked() ? box->date().toString(kDateFormat).toStdString() : std::string();
}

}  // namespace

HistoryWindow::HistoryWindow(std::filesystem::path indexPath, std::filesystem::path sessionsRoot,
                             std::function<TfrmChart*()> chart, QWidget* parent)
    : QWidget(parent, Qt::Window), indexPath_(std::move(indexPath)), sessionsRoot_(std::move(sessionsRoot)),
      chart_(std::move(chart)) {
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(QStringLiteral("History"));
    resize(1000, 420);

    cbHistoryModule = new QComboBox(this);
    cbHistoryModule->setObjectName(QStringLiteral("cbHistoryModule"));
    cbHistoryModule->setToolTip(QStringLiteral("only the runs of this module"));
    cbHistoryModule->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    chHistorySince = new QCheckBox(QStringLiteral("from"), this);
    chHistorySince->setObjectName(QStringLiteral("chHistorySince"));
    edHistorySince = DateBox(this, "edHistorySince");
    chHistoryUntil = new QCheckBox(QStringLiteral("to"), this);
    chHistoryUntil->setObjectName(QStringLiteral("chHistoryUntil"));
    edHistoryUntil = DateBox(this, "edHistoryUntil");
    btHistoryRefresh = new QPushButton(QStringLiteral("Refresh"), this);
    btHistoryRefresh->setObjectName(QStringLiteral("btHistoryRefresh"));
    btHistoryRefresh->setToolTip(QStringLiteral("read the result folders again"));
    btHistoryRebuild = new QPushButton(QStringLiteral("Rebuild index"), this);
    btHistoryRebuild->setObjectName(QStringLiteral("btHistoryRebuild"));
    btHistoryRebuild->setToolTip(QStringLiteral("forget the index and make it anew from the folders"));
    btHistoryShow = new QPushButton(QStringLiteral("Show in chart"), this);
    btHistoryShow->setObjectName(QStringLiteral("btHistoryShow"));
    btHistoryShow->setToolTip(QStringLiteral("draw the selected runs over the chart window's, labelled with date and module"));
    // Disabled until a row is selected; the selection handler and ApplyFilter keep it up to date.
    btHistoryShow->setEnabled(false);

    auto* bar = new QHBoxLayout();
    bar->addWidget(new QLabel(QStringLiteral("Module"), this));
    bar->addWidget(cbHistoryModule);
    bar->addSpacing(12);
    bar->addWidget(chHistorySince);
    bar->addWidget(edHistorySince);
    bar->addWidget(chHistoryUntil);
    bar->addWidget(edHistoryUntil);
    bar->addStretch(1);
    bar->addWidget(btHistoryRefresh);
    bar->addWidget(btHistoryRebuild);
    bar->addWidget(btHistoryShow);

    tbHistory = new QTableWidget(this);
    tbHistory->setObjectName(QStringLiteral("tbHistory"));
    QStringList header;
    for (const std::string& title : HistoryHeader()) header << QString::fromStdString(title);
    // The columns come from HistoryHeader, so they match the cells that HistoryRows produces.
    tbHistory->setColumnCount(static_cast<int>(header.size()));
    tbHistory->setHorizontalHeaderLabels(header);
    tbHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    tbHistory->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tbHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbHistory->verticalHeader()->hide();
    tbHistory->horizontalHeader()->setStretchLastSection(true);

    lbHistoryStatus = new QLabel(this);
    lbHistoryStatus->setObjectName(QStringLiteral("lbHistoryStatus"));
    lbHistoryStatus->setWordWrap(true);
    lbHistoryStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(tbHistory, 1);
    layout->addWidget(lbHistoryStatus);

    // Every filter change rebuilds the rows from runs_ without reading the folders again.
    connect(cbHistoryModule, &QComboBox::currentIndexChanged, this, [this] { ApplyFilter(); });
    for (auto [check, box] : {std::pair{chHistorySince, edHistorySince}, std::pair{chHistoryUntil, edHistoryUntil}}) {
        // Ticking a box both enables its date and applies the filter again.
        connect(check, &QCheckBox::toggled, box, &QWidget::setEnabled);
        connect(check, &QCheckBox::toggled, this, [this] { ApplyFilter(); });
        connect(box, &QDateEdit::dateChanged, this, [this] { ApplyFilter(); });
    }
    connect(btHistoryRefresh, &QPushButton::clicked, this, [this] { Reload(); });
    connect(btHistoryRebuild, &QPushButton::clicked, this, [this] { RebuildIndex(); });
    connect(btHistoryShow, &QPushButton::clicked, this, [this] { ShowSelectedInChart(); });
    connect(tbHistory, &QTableWidget::itemSelectionChanged, this,
            [this] { btHistoryShow->setEnabled(!tbHistory->selectionModel()->selectedRows().isEmpty()); });
    // A double-click shows the current selection, just as the button does.
    connect(tbHistory, &QTableWidget::cellDoubleClicked, this, [this] { ShowSelectedInChart(); });
}

HistoryWindow::~HistoryWindow() {
    // Saves only after showEvent has restored the placement, so a window that was never shown does
    // not overwrite a stored placement.
    if (placementRestored_) SavePlacement(this, objectName());
}

void HistoryWindow::showEvent(QShowEvent* event) {
    if (!placementRestored_) {
        // Runs once, on the first show: a stored placement is used if there is one, otherwise the
        // window is centred.
        if (!RestorePlacement(this, objectName())) CentreOnScreen(this);
        placementRestored_ = true;
    }
    QWidget::showEvent(event);
}

void HistoryWindow::closeEvent(QCloseEvent* event) {
    SavePlacement(this, objectName());
    QWidget::closeEvent(event);
}

bool HistoryWindow::OpenIndex() {
    // Once the index is open, later calls return true at once; a failed open is tried again on the
    // next call. An empty indexPath_ means no data directory was found.
    if (indexOpen_) return true;
    if (indexPath_.empty()) {
        Say(QStringLiteral("No module history: neither XDG_DATA_HOME nor HOME is set."), true);
        return false;
    }
    indexOpen_ = index_.Open(indexPath_, sessionsRoot_);
    if (!indexOpen_) Say(QStringLiteral("The module history cannot be opened: %1").arg(QString::fromStdString(index_.Error())), true);
    return indexOpen_;
}

bool HistoryWindow::Reload() { return Load(false); }
bool HistoryWindow::RebuildIndex() { return Load(true); }

bool HistoryWindow::Load(bool rebuild) {
    if (!OpenIndex()) return false;
    // A freshly made index has just read every folder.
    const bool madeAnew = index_.Rebuilt() && !loaded_;
    // loaded_ is set before the read, so skipping the read applies only to the first load; later
    // loads call Rebuild or Refresh.
    loaded_ = true;
    const bool read = madeAnew || (rebuild ? index_.Rebuild() : index_.Refresh());
    // An empty query takes every run. If Error is set afterward, runs_ has already been replaced,
    // but the module box and the table keep their previous content.
    if (read) runs_ = index_.Query({});
    if (!read || !index_.Error().empty()) {
        Say(QStringLiteral("The module history cannot be read: %1").arg(QString::fromStdString(index_.Error())), true);
        return false;
    }
    FillModules();
    ApplyFilter();
    QString text = QStringLiteral("%1 runs in %2").arg(runs_.size()).arg(QString::fromStdString(indexPath_.string()));
    if (madeAnew || rebuild) text += QStringLiteral(" (index made anew from the result folders)");
    Say(text);
    return true;
}

void HistoryWindow::FillModules() {
    // Keeps the chosen module across refills. Index 0 is "every module"; a module that is gone
    // gives -1 from findText, which max turns into 0. The blocker stops each clear and add from
    // calling ApplyFilter, and Load calls it right after.
    const QString chosen = cbHistoryModule->currentIndex() > 0 ? cbHistoryModule->currentText() : QString();
    QSignalBlocker quiet(cbHistoryModule);
    cbHistoryModule->clear();
    cbHistoryModule->addItem(QStringLiteral("every module"));
    for (const std::string& id : HistoryModules(runs_)) cbHistoryModule->addItem(QString::fromStdString(id));
    const int again = chosen.isEmpty() ? 0 : cbHistoryModule->findText(chosen);
    cbHistoryModule->setCurrentIndex(std::max(0, again));
}

void HistoryWindow::ApplyFilter() {
    HistoryRowFilter filter;
    // Index 0 means every module, which is an empty moduleId.
    if (cbHistoryModule->currentIndex() > 0) filter.moduleId = cbHistoryModule->currentText().toStdString();
    filter.sinceDate = DateText(chHistorySince, edHistorySince);
    filter.untilDate = DateText(chHistoryUntil, edHistoryUntil);
    rows_ = HistoryRows(runs_, filter);

    // clearContents deletes the old items, and setRowCount sizes the table to rows_, keeping row r
    // matched to rows_[r].
    tbHistory->clearContents();
    tbHistory->setRowCount(static_cast<int>(rows_.size()));
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
        const HistoryRow& row = rows_[static_cast<std::size_t>(r)];
        for (int c = 0; c < static_cast<int>(row.cells.size()); ++c) {
            auto* item = new QTableWidgetItem(QString::fromStdString(row.cells[static_cast<std::size_t>(c)]));
            item->setToolTip(QString::fromStdString(row.tooltip));
            if (!row.readable) item->setForeground(QColor(0xC0, 0x39, 0x2B));
            // Columns 3 to 9, Steps through Pmax, hold numbers and are right-aligned.
            if (c >= 3 && c <= 9) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            tbHistory->setItem(r, c, item);
        }
    }
    tbHistory->resizeColumnsToContents();
    // Rebuilding the rows can drop the selection, so the Show button is checked again here.
    btHistoryShow->setEnabled(!tbHistory->selectionModel()->selectedRows().isEmpty());
}

// Reads each selected row's folder again, analyses every sweep in it and adds the sweep to the
// chart. The label is OverlayCaption, or the folder path if runs_ no longer has the run.
// Unreadable rows and read errors are collected and do not stop the other rows. Returns true only
// when something was drawn and nothing failed; the chart is raised whenever at least one run was
// drawn.
bool HistoryWindow::ShowSelectedInChart() {
    TfrmChart* chart = chart_ ? chart_() : nullptr;
    if (!chart) {
        Say(QStringLiteral("There is no chart window to show the runs in."), true);
        return false;
    }
    std::set<int> picked;
    // The set holds each selected row once, in ascending order.
    for (const QModelIndex& index : tbHistory->selectionModel()->selectedRows()) picked.insert(index.row());
    QStringList problems;
    int shownRuns = 0, shownFolders = 0;
    for (int r : picked) {
        const HistoryRow& row = rows_.at(static_cast<std::size_t>(r));
        if (!row.readable) {
            problems << QStringLiteral("%1 cannot be read").arg(QString::fromStdString(row.folder));
            continue;
        }
        const measure::CampaignFolderReading reading = measure::ReadCampaignFolder(row.folder);
        if (!reading.error.empty()) {
            problems << QString::fromStdString(reading.error);
            continue;
        }
        const measure::HistoryRun* run = nullptr;
        for (const measure::HistoryRun& candidate : runs_) {
            // If several runs share the folder, the last one found is used.
            if (candidate.folder == row.folder) run = &candidate;
        }
        const std::string origin = run ? OverlayCaption(*run) : row.folder;
        for (const measure::SweepRun& step : reading.runs) chart->AddRun(step, measure::AnalyzeRun(step), false, 0, origin);
        shownRuns += static_cast<int>(reading.runs.size());
        ++shownFolders;
    }
    if (picked.empty()) problems << QStringLiteral("select the runs to show first");
    if (shownRuns > 0) {
        chart->show();
        chart->raise();
    }
    QString text = QStringLiteral("Shown in the chart: %1 runs from %2 folders.").arg(shownRuns).arg(shownFolders);
    if (!problems.isEmpty()) text += QStringLiteral(" Not shown: ") + problems.join(QStringLiteral("; ")) + QStringLiteral(".");
    Say(text, !problems.isEmpty());
    return problems.isEmpty() && shownRuns > 0;
}

void HistoryWindow::Say(const QString& text, bool problem) {
    lbHistoryStatus->setText(text);
    // A problem colours the text; any other call clears the colour.
    lbHistoryStatus->setStyleSheet(problem ? QStringLiteral("color: #c0392b;") : QString());
}

void ShowHistoryWindow(QWidget* mainWindow, std::function<TfrmChart*()> chart) {
    // The window is a child of mainWindow and is found again by its type, so repeated calls reuse
    // one window.
    auto* window = mainWindow->findChild<HistoryWindow*>();
    if (!window)
        window = new HistoryWindow(measure::DefaultHistoryPath(), measure::SessionsRoot(), std::move(chart), mainWindow);
    // Runs measured since it was last open are listed when it opens again.
    if (!window->isVisible()) window->Reload();
    // The first opening runs Reload too, since the window is not yet visible; an open window keeps
    // its filter and rows.
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace kelvara::ui
