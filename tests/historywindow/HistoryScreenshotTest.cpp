// Pictures for the documentation, of the real windows over result folders made elsewhere (by
// kelvara-cli against the simulator): the History window, the chart window with the runs it
// overlaid, and that chart with the tooltip of a maximum-power point. Written to
// $KELVARA_SCREENSHOT_DIR when it and KELVARA_HISTORY_FOLDERS (folders, ':'-separated) are set;
// run it under Xvfb with the xcb platform for the real look. Skipped otherwise.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTableWidget>
#include <QToolTip>
#include <QXYSeries>

#include "../support/TempDir.h"
#include "ui/history/HistoryWindow.h"
#include "ui/recording/AxisScrollChartView.h"
#include "ui/uChartTessel.h"

namespace kelvara::ui {
namespace {

void Settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(HistoryScreenshot, HistoryAndOverlaidRunsWithATooltip) {
    const QString out = qEnvironmentVariable("KELVARA_SCREENSHOT_DIR");
    const QString folders = qEnvironmentVariable("KELVARA_HISTORY_FOLDERS");
    if (out.isEmpty() || folders.isEmpty()) GTEST_SKIP() << "KELVARA_SCREENSHOT_DIR or KELVARA_HISTORY_FOLDERS not set";

    test::TempDir data;
    {
        measure::HistoryIndex index;
        ASSERT_TRUE(index.Open(data.path() / "history.sqlite", data.path() / "sessions")) << index.Error();
        for (const QString& folder : folders.split(':', Qt::SkipEmptyParts))
            ASSERT_TRUE(index.Add(folder.toStdString())) << index.Error();
    }
    TfrmChart chart;
    HistoryWindow window(data.path() / "history.sqlite", data.path() / "sessions", [&chart] { return &chart; });
    ASSERT_TRUE(window.Reload());
    window.resize(1180, 300);
    window.move(0, 0);
    window.show();
    window.tbHistory->selectRow(0);
    window.tbHistory->selectionModel()->select(window.tbHistory->model()->index(window.tbHistory->rowCount() - 1, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(window.ShowSelectedInChart());
    chart.resize(1180, 660);
    chart.move(0, 330);
    Settle(800);
    ASSERT_TRUE(window.grab().save(QDir(out).filePath(QStringLiteral("screenshot-history.png"))));

    // The tooltip is a window of its own: the screen is grabbed where the chart is.
    QXYSeries* mpp = nullptr;
    for (QAbstractSeries* s : chart.Chart1->chart()->series())
        if (s->objectName() == QStringLiteral("Run1Mpp")) mpp = qobject_cast<QXYSeries*>(s);
    ASSERT_TRUE(mpp && mpp->count() == 1);
    QChart* c = chart.Chart1->chart();
    const QPoint at = chart.Chart1->mapFromScene(c->mapToScene(c->mapToPosition(mpp->at(0), mpp)));
    QWidget* viewport = chart.Chart1->viewport();
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    Settle(800);
    ASSERT_TRUE(QToolTip::isVisible());
    const QRect frame = chart.frameGeometry();
    const QPixmap shot = chart.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    ASSERT_TRUE(shot.save(QDir(out).filePath(QStringLiteral("screenshot-history-chart.png"))));
}

}  // namespace
}  // namespace kelvara::ui
