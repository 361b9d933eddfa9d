// A picture of the chart window with three characterized runs, for the documentation: written to
// $KELVARA_SCREENSHOT_DIR/screenshot-chart-runs.png when that variable is set (run it under Xvfb
// with the xcb platform for the real look); skipped otherwise.
#include "RecordingFixture.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <cmath>

#include "RunFixtures.h"
#include "ui/recording/RunsPanel.h"

namespace kelvara::test {
namespace {

// A 127-couple module at one temperature difference, its points with a little measurement noise
// and its figures as the module's equations give them.
struct Session {
    measure::SweepRun run;
    measure::RunResults results;
};

Session ModuleAt(double tHot, double tCold, double seebeck, double r, double k, unsigned seed) {
    const double dT = tHot - tCold;
    const double uoc = seebeck * dT;
    const double isc = uoc / r;
    measure::SweepRun run = LineRun(measure::Source::Gen, uoc, r, isc / 0.9 * 0.85, 10, static_cast<float>(tHot),
                                    static_cast<float>(tCold));
    for (measure::SweepPoint& p : run.points) {
        seed = seed * 1103515245u + 12345u;
        p.values.UGen += static_cast<float>((static_cast<double>(seed % 1000) / 1000.0 - 0.5) * 0.02);
    }
    measure::RunResults results = LineResults(run, uoc, r, tHot, tCold);
    const double th = tHot + 273.15, tc = tCold + 273.15, tm = (th + tc) / 2;
    const double zt = seebeck * seebeck * tm / (r * k);
    const double impp = isc / 2;
    const double qHot = k * dT + seebeck * th * impp - impp * impp * r / 2;
    results.K = Value(k);
    results.KHot = Value(qHot / dT);
    results.ZT = Value(zt);
    results.etaMpp = Value(uoc * uoc / (4 * r) / qHot * 100);
    results.etaMax = Value(dT / th * (std::sqrt(1 + zt) - 1) / (std::sqrt(1 + zt) + tc / th) * 100);
    results.R2 = Value(0.9994);
    return {run, results};
}

TEST_F(RecordingWindows, ChartWithThreeRunsScreenshot) {
    const QByteArray folder = qgetenv("KELVARA_SCREENSHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "set KELVARA_SCREENSHOT_DIR to write the picture";

    chart->resize(1120, 720);
    chart->show();
    chart->SelectSource(0);
    const Session sessions[] = {
        ModuleAt(65.0, 25.0, 0.0520, 2.28, 0.62, 7),
        ModuleAt(100.0, 25.2, 0.0523, 2.46, 0.64, 11),
        ModuleAt(135.0, 25.0, 0.0526, 2.65, 0.66, 13),
    };
    for (const Session& s : sessions) chart->AddRun(s.run, s.results);
    chart->pnRuns->Table()->selectRow(1);
    ProcessEventsUntil([] { return false; }, 300);

    const QString name = QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("screenshot-chart-runs.png"));
    const QPixmap picture = chart->grab();
    ASSERT_FALSE(picture.isNull());
    ASSERT_TRUE(picture.save(name, "PNG")) << name.toStdString();
    EXPECT_EQ(QImage(name).size(), picture.size());
}

}  // namespace
}  // namespace kelvara::test
