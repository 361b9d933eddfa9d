// The trends window's drawing with Qt Charts and with QCustomPlot, on the same views: five stacked
// plots, 13 series, each view 1000 min/max columns (2000 points a series) from a simulated day.
// One frame = hand every series its new points + paint the whole window into an image, as the
// window does at each refresh. Run offscreen: QT_QPA_PLATFORM=offscreen bench_trend_plots
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QWidget>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include <qcustomplot.h>

#include "measure/TrendHistory.h"

using namespace kelvara::measure;
// The process's CPU time (all threads: Qt may paint on helper threads); the machine may be busy
// with other work while this runs, so wall time would measure that too.
struct Clock {
    using time_point = std::chrono::duration<double>;
    static time_point now() {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return time_point(u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6);
    }
};

namespace {

// Plot of each channel, as the window stacks them.
constexpr int kPlotOf[kTrendChannels] = {0, 0, 0, 0, 1, 2, 2, 3, 3, 3, 3, 4, 4};
constexpr int kPlots = 5;
constexpr int kFrames = 60;

// The min/max envelope as one polyline: low then high at each column's time.
void Envelope(const TrendColumns& v, std::size_t c, QVector<double>& x, QVector<double>& y) {
    x.resize(int(v.Size() * 2));
    y.resize(int(v.Size() * 2));
    for (std::size_t i = 0; i < v.Size(); ++i) {
        x[int(2 * i)] = x[int(2 * i + 1)] = v.time[i];
        y[int(2 * i)] = v.low[c][i];
        y[int(2 * i + 1)] = v.high[c][i];
    }
}

double QtChartsFrameMs(const std::vector<TrendColumns>& views) {
    QWidget window;
    window.resize(1200, 900);
    auto* layout = new QVBoxLayout(&window);
    std::vector<QChart*> charts;
    std::vector<QLineSeries*> series;
    for (int p = 0; p < kPlots; ++p) {
        auto* chart = new QChart;
        chart->legend()->hide();
        auto* x = new QValueAxis;
        auto* y = new QValueAxis;
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        charts.push_back(chart);
        auto* view = new QChartView(chart);
        layout->addWidget(view);
    }
    for (std::size_t c = 0; c < kTrendChannels; ++c) {
        auto* s = new QLineSeries;
        QChart* chart = charts[kPlotOf[c]];
        chart->addSeries(s);
        s->attachAxis(chart->axes(Qt::Horizontal).first());
        s->attachAxis(chart->axes(Qt::Vertical).first());
        series.push_back(s);
    }
    window.show();
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    QVector<double> x, y;
    QList<QPointF> points;
    const auto start = Clock::now();
    for (int f = 0; f < kFrames; ++f) {
        const TrendColumns& v = views[f % views.size()];
        for (std::size_t c = 0; c < kTrendChannels; ++c) {
            Envelope(v, c, x, y);
            points.resize(x.size());
            for (int i = 0; i < x.size(); ++i) points[i] = QPointF(x[i], y[i]);
            series[c]->replace(points);
        }
        for (int p = 0; p < kPlots; ++p) {
            charts[p]->axes(Qt::Horizontal).first()->setRange(v.time.front(), v.time.back());
            charts[p]->axes(Qt::Vertical).first()->setRange(-15, 25);
        }
        window.render(&image);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kFrames;
}

double QCustomPlotFrameMs(const std::vector<TrendColumns>& views) {
    QCustomPlot plot;
    plot.resize(1200, 900);
    plot.plotLayout()->clear();
    std::vector<QCPAxisRect*> rects;
    for (int p = 0; p < kPlots; ++p) {
        auto* rect = new QCPAxisRect(&plot);
        plot.plotLayout()->addElement(p, 0, rect);
        rects.push_back(rect);
    }
    std::vector<QCPGraph*> graphs;
    for (std::size_t c = 0; c < kTrendChannels; ++c) {
        QCPAxisRect* r = rects[kPlotOf[c]];
        graphs.push_back(plot.addGraph(r->axis(QCPAxis::atBottom), r->axis(QCPAxis::atLeft)));
    }
    plot.show();
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    QVector<double> x, y;
    const auto start = Clock::now();
    for (int f = 0; f < kFrames; ++f) {
        const TrendColumns& v = views[f % views.size()];
        for (std::size_t c = 0; c < kTrendChannels; ++c) {
            Envelope(v, c, x, y);
            graphs[c]->setData(x, y, true);
        }
        for (QCPAxisRect* r : rects) {
            r->axis(QCPAxis::atBottom)->setRange(v.time.front(), v.time.back());
            r->axis(QCPAxis::atLeft)->setRange(-15, 25);
        }
        plot.replot();
        plot.render(&image);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kFrames;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TrendHistory history;
    for (double t = 0; t < 24 * 3600.0; t += 0.01) {
        TrendSample s{};
        for (std::size_t c = 0; c < kTrendChannels; ++c)
            s[c] = float(std::sin(t / (20.0 + c)) * 10 + std::sin(t * 3) + c * 0.5);
        history.Add(t, s);
    }
    std::vector<TrendColumns> views(4);
    const double end = history.LastTime();
    const double spans[] = {60, 600, 3600, end};
    for (int i = 0; i < 4; ++i) history.Extract(end - spans[i], end, 1000, views[i]);

    // Each library once to warm up, then measured.
    QtChartsFrameMs(views);
    QCustomPlotFrameMs(views);
    const double charts = QtChartsFrameMs(views);
    const double custom = QCustomPlotFrameMs(views);
    std::printf("trend plots, 5 stacked plots, 13 series x 2000 points, 1200x900, %d frames each\n", kFrames);
    std::printf("  Qt Charts    %7.2f ms CPU per frame (%.0f frames/s at most)\n", charts, 1000 / charts);
    std::printf("  QCustomPlot  %7.2f ms CPU per frame (%.0f frames/s at most)\n", custom, 1000 / custom);
    std::printf("  ratio Qt Charts / QCustomPlot: %.1f\n", charts / custom);
    return 0;
}
