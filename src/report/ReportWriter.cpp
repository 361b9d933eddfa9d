/*
 * Makes a run folder's PDF report. It reads the folder, builds the model, cuts the blocks into
 * pages of kPageLines, paints them into an in-memory buffer, and only then writes the file in one
 * atomic step. A folder that is not a run folder, an empty rendering or a failed write each return
 * early with an error, and `result` keeps its WriteFailed default except in the NotARunFolder and
 * Written cases. EnsureGuiApplication must run before any painting, because QPdfWriter and
 * QPainter need a Qt application.
 */
#include "report/ReportWriter.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <chrono>

#include "files/AtomicFile.h"
#include "measure/RunRecord.h"
#include "report/PageGeometry.h"
#include "report/ReportModel.h"
#include "report/ReportPages.h"
#include "report/ReportPainter.h"

namespace kelvara::report {
namespace {

// With zero margins this resolution turns the page geometry's millimetres into device units (1 mm
// ≈ 11.8 units).
constexpr int kResolutionDpi = 300;

QByteArray RenderPdf(const ReportModel& model, const std::vector<Page>& pages, const std::string& footer) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(kResolutionDpi);
        // The margins are zero, so device coordinates start at the paper's edge and all placement
        // is left to PaintReport.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer.setTitle(QString::fromStdString(model.title));
        writer.setCreator(QStringLiteral("kelvara"));
        QPainter painter(&writer);
        PaintReport(painter, writer, model.title, pages, footer);
        painter.end();
    }
    return bytes;
}

}  // namespace

std::filesystem::path DefaultReportPath(const std::string& folder) { return std::filesystem::path(folder) / "report.pdf"; }

void EnsureGuiApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    // Never shown: the platform that needs no display.
    static int argc = 3;
    static char name[] = "kelvara-report", option[] = "-platform", platform[] = "offscreen";
    static char* argv[] = {name, option, platform, nullptr};
    // The application is created once and never deleted, so it serves every later report in the
    // process.
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    (void)application;
}

ReportWriting WriteRunReport(const std::string& folder, const std::string& out) {
    ReportWriting writing;
    writing.path = out.empty() ? DefaultReportPath(folder) : std::filesystem::path(out);
    const RunFolderReading reading = ReadRunFolder(folder);
    if (!reading.contents) {
        writing.result = ReportWriting::Result::NotARunFolder;
        writing.error = reading.error;
        return writing;
    }
    const ReportModel model = BuildReport(*reading.contents);
    const std::vector<Page> pages = Paginate(model.blocks, kPageLines);
    const std::string footer =
        reading.contents->folder + "  ·  made " + measure::UtcText(std::chrono::system_clock::now()) + " by kelvara";
    EnsureGuiApplication();
    const QByteArray pdf = RenderPdf(model, pages, footer);
    // An empty buffer is the only sign of a failed rendering; the result stays WriteFailed.
    if (pdf.isEmpty()) {
        writing.error = writing.path.string() + ": the PDF could not be made";
        return writing;
    }
    // The whole PDF goes through WriteFileAtomically, and the backup path it reports, if any, is
    // passed on to the caller.
    const AtomicWriteResult written = WriteFileAtomically(writing.path, std::string_view(pdf.constData(), pdf.size()));
    if (!written.ok) {
        writing.error = written.error;
        return writing;
    }
    writing.result = ReportWriting::Result::Written;
    writing.backup = written.backup;
    writing.pages = static_cast<int>(pages.size());
    return writing;
}

}  // namespace kelvara::report
