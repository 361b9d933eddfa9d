/*
 * Builds the panel below the chart: a title bar with three tool buttons, the runs table view over
 * a RunsTableModel, and a folder link that stays hidden until SetSessionFolder is called. The Copy
 * button, the table's context-menu Copy and the copy shortcut all reach
 * RunsTableView::CopySelection. That goes through SelectionText, which turns the chosen rows into
 * tab-separated text with RunTableText. The Fit and Export buttons get only their captions and
 * tips here and are handed out through the panel's accessors.
 */
#include "ui/recording/RunsPanel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <set>

namespace kelvara::recording {

QString RunsTableView::SelectionText() const {
    // Only a RunsTableModel can supply rows; any other model, or none, gives empty text.
    auto* runs = qobject_cast<RunsTableModel*>(model());
    if (runs == nullptr) return {};
    // selectedIndexes lists every cell of a selected row, so the set drops the repeats. It also
    // sorts rows ascending, whatever order they were selected in.
    std::set<int> chosen;
    if (selectionModel() != nullptr) {
        for (const QModelIndex& index : selectionModel()->selectedIndexes()) chosen.insert(index.row());
    }
    // With nothing selected, every row is copied.
    if (chosen.empty()) {
        for (int row = 0; row < runs->rowCount(); ++row) chosen.insert(row);
    }
    std::vector<std::vector<TableCell>> rows;
    for (int row : chosen) rows.push_back(runs->Row(row));
    return QString::fromStdString(RunTableText(rows));
}

void RunsTableView::CopySelection() const { QApplication::clipboard()->setText(SelectionText()); }

void RunsTableView::keyPressEvent(QKeyEvent* event) {
    // QKeySequence::Copy matches the platform's copy shortcut; accepting it and returning keeps
    // the base class from handling the shortcut too.
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        event->accept();
        return;
    }
    // Every other key keeps the table's usual navigation and selection.
    QTableView::keyPressEvent(event);
}

namespace {

QToolButton* BarButton(QWidget* parent, const char* name, const QString& caption, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    // An auto-raised button stays flat until the mouse is over it.
    button->setAutoRaise(true);
    button->setText(caption);
    button->setToolTip(tip);
    return button;
}

}  // namespace

RunsPanel::RunsPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RunsPanel"));
    // Parented to the panel, the model is deleted with it.
    model_ = new RunsTableModel(this);

    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(4, 2, 4, 0);
    auto* title = new QLabel(QStringLiteral("Characterized runs"), this);
    bar->addWidget(title);
    bar->addStretch(1);
    fit_ = BarButton(this, "btFitToData", QStringLiteral("Fit to data"),
                     QStringLiteral("fit the axes to the plotted data again"));
    copy_ = BarButton(this, "btCopyRuns", QStringLiteral("Copy"),
                      QStringLiteral("copy the selected rows (all when none is selected) as text"));
    export_ = BarButton(this, "btExportRuns", QStringLiteral("Export..."),
                        QStringLiteral("write results.csv and points.csv of all runs into a folder"));
    bar->addWidget(fit_);
    bar->addWidget(copy_);
    bar->addWidget(export_);

    table_ = new RunsTableView(this);
    table_->setObjectName(QStringLiteral("tbRuns"));
    table_->setModel(model_);
    // Whole rows are selected, Shift and Ctrl extend the selection, and with no edit triggers the
    // cells cannot be edited.
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    table_->setWordWrap(false);
    // Sized when a row arrives: sizing to contents on every layout pass would only look at the rows
    // in view, and cut a longer label short.
    connect(model_, &QAbstractItemModel::rowsInserted, table_, [this] { table_->resizeColumnsToContents(); });
    // The widget's own actions form its right-click menu, so the Copy action added next is that
    // menu.
    table_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copyAction = new QAction(QStringLiteral("Copy"), table_);
    table_->addAction(copyAction);
    connect(copyAction, &QAction::triggered, table_, &RunsTableView::CopySelection);
    // The button and the menu action call the same slot on the table.
    connect(copy_, &QToolButton::clicked, table_, &RunsTableView::CopySelection);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(bar);
    // Stretch 1 gives the table all spare height.
    layout->addWidget(table_, 1);

    folder_ = new QLabel(this);
    folder_->setObjectName(QStringLiteral("lbSessionFolder"));
    folder_->setContentsMargins(4, 0, 4, 2);
    folder_->setTextFormat(Qt::RichText);
    folder_->setOpenExternalLinks(true);  // the file manager opens the folder
    folder_->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The link stays hidden until SetSessionFolder gives it a folder.
    folder_->hide();
    layout->addWidget(folder_);
}

void RunsPanel::SetSessionFolder(const QString& folder) {
    // Stored so that SessionFolder returns it.
    sessionFolder_ = folder;
    // The href is the folder as a fully encoded file URL, and the shown name is HTML-escaped. A
    // folder with spaces, '&' or '<' therefore stays a working link and reads as written.
    folder_->setText(QStringLiteral("Latest run, written as it was taken: <a href=\"%1\">%2</a>")
                         .arg(QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded), folder.toHtmlEscaped()));
    folder_->setToolTip(QStringLiteral("open the folder"));
    folder_->show();
}

}  // namespace kelvara::recording
