// The chart window's "Report...": the PDF report of the folder the latest run or campaign was
// written to (or was loaded from), or of any result folder the operator picks, through the same
// code as `kelvara-cli report`.
#include <QDir>

#include "report/ReportWriter.h"
#include "ui/OperatorDialogs.h"
#include "ui/campaign/CampaignPanel.h"
#include "ui/recording/RunsPanel.h"
#include "ui/uChartTessel.h"

QString TfrmChart::ReportFolder() const {
    if (campaign_ && campaign_->isVisible() && !campaign_->Folder().empty())
        return QString::fromStdString(campaign_->Folder().string());
    if (!pnRuns->SessionFolder().isEmpty()) return pnRuns->SessionFolder();
    return QDir::homePath();
}

void TfrmChart::btReportClick() {
    OperatorDialogs* dialogs = Dialogs();
    if (!dialogs) return;
    const std::optional<QString> folder =
        dialogs->ChooseFolder(this, QStringLiteral("Write the report of a result folder"), ReportFolder());
    if (folder) WriteReport(*folder);
}

bool TfrmChart::WriteReport(const QString& folder) {
    const kelvara::report::ReportWriting writing = kelvara::report::WriteRunReport(folder.toStdString());
    if (writing.result != kelvara::report::ReportWriting::Result::Written) {
        ReportError(QStringLiteral("No report was written: %1.").arg(QString::fromStdString(writing.error)));
        return false;
    }
    QString text = QStringLiteral("The report is written: %1 (%2 pages).")
                       .arg(QString::fromStdString(writing.path.string()))
                       .arg(writing.pages);
    if (!writing.backup.empty())
        text += QStringLiteral("\nThe earlier report is kept as %1.").arg(QString::fromStdString(writing.backup.string()));
    if (OperatorDialogs* dialogs = Dialogs()) dialogs->ShowInformation(this, text);
    return true;
}
