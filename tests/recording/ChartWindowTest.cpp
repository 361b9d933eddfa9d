// The chart window: its buttons' states, Add, Clear, Save and Load.
#include "RecordingFixture.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QChart>
#include <QImage>
#include <QMouseEvent>
#include <QSettings>
#include <QValueAxis>
#include <QLabel>
#include <QLineSeries>
#include <QScatterSeries>
#include <QToolButton>

#include "ui/WindowPlacement.h"
#include "ui/recording/AxisScrollChartView.h"
#include "ui/recording/DiagramFile.h"

namespace kelvara::test {
namespace {

using recording::VoltAmpPoint;

// Adds helpers to read the four buttons' enabled states and to set the generator readings that Add
// picks up.
class ChartWindow : public RecordingWindows {
protected:
    // Fields are in toolbar order: Save (btCommand1), Clear, Load, Add. The defaulted == allows
    // comparing whole states at once.
    struct Buttons {
        bool save, clear, load, add;
        bool operator==(const Buttons&) const = default;
    };
    Buttons State() const {
        return {chart->btCommand1->isEnabled(), chart->btClear->isEnabled(), chart->btLoad->isEnabled(),
                chart->btAddPoint->isEnabled()};
    }
    // Writes the generator's voltage and current on the device, which Add reads when GEN is the
    // source.
    void SetGen(float u, float i) {
        main->Session()->Device().Values.UGen = u;
        main->Session()->Device().Values.IGen = i;
    }
};

TEST_F(ChartWindow, ControlsAreNamedAndOrderedAsTheWindowAlwaysHadThem) {
    for (const char* name : {"TeeCommander1", "btCommand1", "btClear", "btLoad", "btAddPoint", "HTMLabel1",
                             "cbSource", "Chart1"}) {
        // Each control is looked up by objectName anywhere among the window's children.
        EXPECT_NE(chart->findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
    }
    EXPECT_EQ(chart->objectName(), QStringLiteral("frmChart"));
    EXPECT_EQ(chart->windowTitle(), QStringLiteral("Volt-Amps Diagram"));
    const QList<QToolButton*> inOrder = {chart->btCommand1, chart->btClear, chart->btLoad, chart->btAddPoint};
    const QStringList captions = {"Save", "Clear", "Load", "Add"};
    const QStringList tips = {"Save to file", "clear values", "load from file..", "add new point"};
    for (int i = 0; i < inOrder.size(); ++i) {
        EXPECT_EQ(inOrder[i]->text(), captions[i]);
        EXPECT_EQ(inOrder[i]->toolTip(), tips[i]);
        if (i > 0) {
            // Each button starts to the right of the previous one's right edge, so they sit left
            // to right without overlap.
            EXPECT_GT(inOrder[i]->x(), inOrder[i - 1]->geometry().right());
        }
    }
    EXPECT_GT(chart->cbSource->x(), chart->btAddPoint->geometry().right());
    // No source is chosen when the window opens.
    EXPECT_EQ(chart->cbSource->currentIndex(), -1);
    EXPECT_EQ(chart->cbSource->itemText(0), QStringLiteral("GEN"));
    EXPECT_EQ(chart->cbSource->itemText(1), QStringLiteral("LOAD"));
    EXPECT_TRUE(chart->HTMLabel1->text().isEmpty());
    EXPECT_EQ(chart->SeriesT1->markerSize(), 8);
    EXPECT_EQ(chart->SeriesT1->markerShape(), QScatterSeries::MarkerShapeCircle);
}

TEST_F(ChartWindow, ButtonStatesFollowSourceLockAndPoints) {
    // Load is there whenever no sweep runs; Save and Clear need points; Add needs a source and no lock.
    EXPECT_EQ(State(), (Buttons{false, false, true, false}));

    // An index of −1 leaves the caption without a source suffix and keeps Add disabled.
    chart->SelectSource(-1);
    EXPECT_EQ(chart->windowTitle(), QStringLiteral("Volt-Amps Diagram"));
    EXPECT_FALSE(chart->btAddPoint->isEnabled());

    chart->SelectSource(1);
    EXPECT_EQ(chart->windowTitle(), QStringLiteral("Volt-Amps Diagram LOAD"));
    EXPECT_EQ(chart->cbSource->currentIndex(), 1);
    EXPECT_EQ(State(), (Buttons{false, false, true, true}));

    // The sweep lock disables Load and Add, and Save and Clear have no points yet.
    chart->SetSweepLock(true);
    EXPECT_EQ(State(), (Buttons{false, false, false, false}));
    // Choosing a source while locked still updates the caption, but Add stays off.
    chart->SelectSource(0);   // the lock wins over the source
    EXPECT_EQ(chart->windowTitle(), QStringLiteral("Volt-Amps Diagram GEN"));
    EXPECT_FALSE(chart->btAddPoint->isEnabled());
    chart->SetSweepLock(false);
    EXPECT_EQ(State(), (Buttons{false, false, true, true}));

    // An out-of-range index keeps the previous caption and leaves Add enabled, but clicking it
    // plots nothing.
    chart->SelectSource(5);   // an index of no source: caption kept, Add plots nothing
    EXPECT_EQ(chart->windowTitle(), QStringLiteral("Volt-Amps Diagram GEN"));
    SetGen(1.0f, 0.5f);
    chart->btAddPoint->click();
    EXPECT_EQ(chart->SeriesT1->count(), 0);

    chart->SelectSource(0);
    chart->btAddPoint->click();
    EXPECT_EQ(State(), (Buttons{true, true, true, true}));
    chart->SetSweepLock(true);
    // During a sweep lock Clear stays enabled with points, while Save, Load and Add are off.
    EXPECT_EQ(State(), (Buttons{false, true, false, false}));
    chart->SetSweepLock(false);

    chart->btClear->click();
    EXPECT_EQ(State(), (Buttons{false, false, true, true}));
}

TEST_F(ChartWindow, AddPlotsTheCurrentValuesOfTheChosenCircuit) {
    SetGen(1.5f, 0.25f);
    main->Session()->Device().Values.ULoad = 0.75f;
    main->Session()->Device().Values.ILoad = 0.125f;
    chart->SelectSource(0);
    chart->btAddPoint->click();
    chart->SelectSource(1);
    chart->btAddPoint->click();
    // Points are stored as volts and milliamps: 0.25 A becomes 250 mA and 0.125 A becomes 125 mA.
    EXPECT_EQ(chart->Points(), (std::vector<VoltAmpPoint>{{1.5, 250.0}, {0.75, 125.0}}));
}

TEST_F(ChartWindow, ClearEmptiesTheChartAndFreesTheSourceList) {
    chart->SelectSource(1);
    // Disables the source list as a sweep does, so the test can check that Clear enables it again.
    chart->cbSource->setEnabled(false);   // as a sweep leaves it
    chart->btAddPoint->click();
    chart->Series1->append(1, 1);
    chart->SeriesElemer->append(1, 1);

    chart->btClear->click();
    // Clear empties all three diagram series, not only the points added with Add.
    EXPECT_EQ(chart->SeriesT1->count(), 0);
    EXPECT_EQ(chart->Series1->count(), 0);
    EXPECT_EQ(chart->SeriesElemer->count(), 0);
    EXPECT_EQ(chart->cbSource->currentIndex(), -1);
    EXPECT_TRUE(chart->cbSource->isEnabled());
    // Neither the source, nor the caption, nor Add change.
    EXPECT_EQ(chart->SourceIndex(), 1);
    EXPECT_EQ(chart->windowTitle(), QStringLiteral("Volt-Amps Diagram LOAD"));
    EXPECT_TRUE(chart->btAddPoint->isEnabled());
    EXPECT_FALSE(chart->btClear->isEnabled());

    // Calling the handler directly on an empty chart changes nothing and raises no error.
    chart->btClearClick();   // on an empty chart
    EXPECT_FALSE(chart->btClear->isEnabled());
    EXPECT_EQ(chart->windowTitle(), QStringLiteral("Volt-Amps Diagram LOAD"));
}

TEST_F(ChartWindow, SaveThenLoadGivesBackTheSamePoints) {
    chart->SelectSource(1);
    std::vector<VoltAmpPoint> points;
    // Covers a repeating fraction, a rounding-prone value and a tiny negative voltage for the
    // round trip.
    for (float u : {0.1f, 1.0f / 3.0f, 2.675f, -0.0001f, 7.0f}) {
        main->Session()->Device().Values.ULoad = u;
        main->Session()->Device().Values.ILoad = u / 7.0f;
        chart->btAddPoint->click();
        // The expected current is computed in float, as u / 7 × 1000, before widening to double.
        points.push_back({static_cast<double>(u), static_cast<double>(u / 7.0f * 1000.0f)});
    }
    ASSERT_EQ(chart->Points(), points);

    const QString name = FilePath(QStringLiteral("diagram.vtxt"));
    // The fake dialog hands out the queued file names, one per file prompt.
    dialogs->files = {name};
    chart->btCommand1->click();
    // The streamed text is only evaluated when the assertion fails, so messages[0] exists whenever
    // it is read.
    ASSERT_TRUE(dialogs->messages.empty()) << dialogs->messages[0].text.toStdString();
    ASSERT_EQ(dialogs->fileCalls.size(), 1u);
    EXPECT_TRUE(dialogs->fileCalls[0].proposedName.endsWith(QStringLiteral(".vtxt")));
    const QByteArray bytes = ReadFileBytes(name);
    // The file starts with the source line, then the time line, with CRLF line ends.
    EXPECT_TRUE(bytes.startsWith("Source\tLOAD\r\nTime\t")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("\r\nU [V]\tI [mA]\tP [mW]\r\n"));
    // Three header lines plus one CRLF-terminated line per point.
    EXPECT_EQ(bytes.count("\r\n"), 3 + static_cast<int>(points.size()));

    chart->btClear->click();
    chart->SelectSource(0);
    dialogs->files = {name};
    chart->btLoad->click();
    ASSERT_TRUE(dialogs->messages.empty()) << dialogs->messages[0].text.toStdString();
    EXPECT_EQ(chart->Points(), points);
    // The source comes from the file (LOAD), overriding GEN chosen before the load.
    EXPECT_EQ(chart->SourceIndex(), 1);
    EXPECT_EQ(chart->windowTitle(), QStringLiteral("Volt-Amps Diagram LOAD"));
    EXPECT_TRUE(chart->btClear->isEnabled());

    // Saved again, the file is the same, time of measurement included.
    const QString again = FilePath(QStringLiteral("again.vtxt"));
    ASSERT_TRUE(chart->SaveDiagram(again));
    // Byte-for-byte equal, so the time read from the file is kept and written back, not replaced
    // by the current time.
    EXPECT_EQ(ReadFileBytes(again), bytes);
}

TEST_F(ChartWindow, AMalformedDiagramIsRefusedAndNothingIsPlotted) {
    chart->SelectSource(0);
    SetGen(2.0f, 0.5f);
    chart->btAddPoint->click();
    const std::vector<VoltAmpPoint> before = chart->Points();

    // Valid lines first, then a broken one: not one of them may reach the chart.
    const QString name = FilePath(QStringLiteral("broken.vtxt"));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Source\tLOAD\r\nTime\t17-12-2026 03:14:05\r\nU [V]\tI [mA]\tP [mW]\r\n1\t2\t2\r\n3\t4\t12\r\n5\tsix\t30\r\n");
    file.close();
    // The first name serves this load, and the second is for the load of a file that does not
    // exist.
    dialogs->files = {name, FilePath(QStringLiteral("missing.vtxt"))};

    chart->btLoad->click();
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].kind, QStringLiteral("error"));
    EXPECT_TRUE(dialogs->messages[0].text.contains(QStringLiteral("line 6"))) << dialogs->messages[0].text.toStdString();
    EXPECT_TRUE(dialogs->messages[0].text.contains(name));
    EXPECT_EQ(chart->Points(), before);
    // The file's LOAD source is not applied either, because the load failed.
    EXPECT_EQ(chart->SourceIndex(), 0);

    // A nonexistent file adds a second error and leaves the points unchanged.
    chart->btLoad->click();   // a file that is not there
    ASSERT_EQ(dialogs->messages.size(), 2u);
    EXPECT_EQ(chart->Points(), before);
}

TEST_F(ChartWindow, SaveAsPngWritesTheChartImage) {
    chart->resize(637, 301);
    chart->SelectSource(0);
    SetGen(1.0f, 0.1f);
    chart->btAddPoint->click();
    const QString name = FilePath(QStringLiteral("chart.png"));
    dialogs->files = {name};
    // The same Save button, given a .png name, writes the chart as an image instead of a diagram
    // file.
    chart->btCommand1->click();
    ASSERT_TRUE(dialogs->messages.empty());
    const QImage image(name);
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 100);
    EXPECT_GT(image.height(), 100);
}

TEST_F(ChartWindow, ClosingWithoutASweepLeavesTheMainWindowAlone) {
    WaitUntilConnected();
    chart->show();
    chart->HTMLabel1->setText(QStringLiteral("status"));
    chart->close();
    EXPECT_FALSE(chart->isVisible());
    // Closing clears the status label.
    EXPECT_TRUE(chart->HTMLabel1->text().isEmpty());
    EXPECT_EQ(main->SweepRunning(), 0);
    // No sweep was running, so closing sent no command with that prefix and left the main window's
    // sweep count at 0.
    EXPECT_TRUE(CommandsStartingWith("06 ").empty());
}

// ScrolledRange shifts the range by pixels / length of its span: 50 of 500 px is a tenth of 10, so
// 1. A positive drag lowers the range and a negative one raises it. A zero length leaves it
// unchanged.
TEST(AxisScroll, TheRangeFollowsTheMouse) {
    using recording::ScrolledRange;
    const recording::AxisRange r = ScrolledRange({0.0, 10.0}, 50.0, 500.0);   // a tenth of the axis
    EXPECT_DOUBLE_EQ(r.min, -1.0);
    EXPECT_DOUBLE_EQ(r.max, 9.0);
    const recording::AxisRange back = ScrolledRange({0.0, 10.0}, -50.0, 500.0);
    EXPECT_DOUBLE_EQ(back.min, 1.0);
    EXPECT_DOUBLE_EQ(back.max, 11.0);
    const recording::AxisRange none = ScrolledRange({0.0, 10.0}, 50.0, 0.0);   // not laid out yet
    EXPECT_DOUBLE_EQ(none.min, 0.0);
    EXPECT_DOUBLE_EQ(none.max, 10.0);
}

TEST_F(ChartWindow, DraggingAlongAnAxisScrollsThatAxisOnly) {
    chart->resize(637, 301);
    chart->show();
    chart->SelectSource(0);
    SetGen(2.0f, 0.5f);
    chart->btAddPoint->click();
    SetGen(4.0f, 0.25f);
    chart->btAddPoint->click();
    ProcessEventsUntil([] { return false; }, 50);

    QChart* c = chart->Chart1->chart();
    auto* x = qobject_cast<QValueAxis*>(c->axes(Qt::Horizontal).value(0));
    auto* y = qobject_cast<QValueAxis*>(c->axes(Qt::Vertical).value(0));
    ASSERT_TRUE(x && y);
    const QRectF plot = c->plotArea();
    QWidget* viewport = chart->Chart1->viewport();
    // Sends a press, a single move and a release to the viewport, all with the left button and in
    // viewport coordinates.
    auto drag = [viewport](QPointF from, QPointF to) {
        QMouseEvent press(QEvent::MouseButtonPress, from, viewport->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, viewport->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
    };
    // The chart's scene origin in view coordinates; adding it converts plot-area positions into
    // viewport positions.
    const QPointF toView = chart->Chart1->mapFromScene(c->mapToScene(QPointF(0, 0)));

    const double xMin = x->min(), xMax = x->max(), yMin = y->min(), yMax = y->max();
    // Along the vertical axis, a quarter of its height upwards.
    const QPointF left = toView + QPointF(plot.left() - 10, plot.center().y());
    drag(left, left - QPointF(0, plot.height() / 4));
    // Dragging up by a quarter of the plot height lowers the y range by a quarter of its span,
    // within 2 %.
    EXPECT_NEAR(y->min(), yMin - (yMax - yMin) / 4, (yMax - yMin) * 0.02);
    EXPECT_DOUBLE_EQ(x->min(), xMin);

    // Along the horizontal axis, a quarter of its width to the right.
    const QPointF below = toView + QPointF(plot.center().x(), plot.bottom() + 10);
    drag(below, below + QPointF(plot.width() / 4, 0));
    // Dragging right by a quarter of the plot width moves both x ends down by a quarter of the
    // span.
    EXPECT_NEAR(x->min(), xMin - (xMax - xMin) / 4, (xMax - xMin) * 0.02);
    EXPECT_NEAR(x->max(), xMax - (xMax - xMin) / 4, (xMax - xMin) * 0.02);

    // Inside the plot a drag scrolls nothing.
    const double yNow = y->min(), xNow = x->min();
    // A drag starting inside the plot area scrolls neither axis.
    drag(toView + plot.center(), toView + plot.center() + QPointF(30, 30));
    EXPECT_DOUBLE_EQ(y->min(), yNow);
    EXPECT_DOUBLE_EQ(x->min(), xNow);
}

TEST_F(ChartWindow, ItsPlacementIsKeptInTheSettingsFile) {
    chart->show();
    chart->resize(700, 360);
    chart->close();
    QSettings settings(SettingsFilePath(), QSettings::IniFormat);
    // The placement is stored in the settings file under the window's objectName.
    EXPECT_TRUE(settings.childGroups().contains(QStringLiteral("frmChart")))
        << SettingsFilePath().toStdString() << ": " << settings.childGroups().join(',').toStdString();

    TfrmChart another;
    another.show();
    // A new window reads the stored size back when it is shown.
    EXPECT_EQ(another.size(), QSize(700, 360));
}

// Each close stores and each show restores: a placement read back as something other than what was
// stored moves the window a little on every start.
TEST_F(ChartWindow, ItsPlacementComesBackExactlyStartAfterStart) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Placed well inside the available screen area, so fitting onto the screen should leave it
    // unchanged.
    const QRect placed(area.left() + 120, area.top() + 90, 640, 380);
    chart->show();
    chart->setGeometry(placed);
    chart->close();
    // Two successive starts: each closes and stores again, so any drift between stored and
    // restored geometry would show by the second.
    for (int start = 1; start <= 2; ++start) {
        TfrmChart again;
        again.show();
        EXPECT_EQ(again.geometry(), placed) << "start " << start;
        again.close();
    }
}

// FitOnScreen moves a saved geometry so that the window plus its frame (4 px at the sides and
// bottom, 30 px on top) lies on a screen, and keeps the size unless it is too tall.
TEST(WindowPlacementFit, KeepsTheWindowAndItsFrameOnAScreen) {
    const QList<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const QMargins frame(4, 30, 4, 4);
    struct Case {
        const char* what;
        QRect saved, expected;
    };
    // On the first screen, the right limit is 1920 − 4 − 800 = 1116 and the bottom limit is 1080 −
    // 4 − 600 = 476. A top of 30 puts the frame's top at 0. The window on no screen ends at the
    // first screen's bottom-right limit, and the too-tall one is cut to 1080 − 30 − 4 = 1046.
    const std::vector<Case> cases = {
        {"inside: untouched", QRect(100, 200, 800, 600), QRect(100, 200, 800, 600)},
        {"title above the top", QRect(100, 10, 800, 600), QRect(100, 30, 800, 600)},
        {"crept far above", QRect(100, -500, 800, 600), QRect(100, 30, 800, 600)},
        {"past the bottom right", QRect(1500, 900, 800, 600), QRect(1116, 476, 800, 600)},
        {"mostly on the second screen", QRect(2000, 100, 800, 600), QRect(2000, 100, 800, 600)},
        {"on no screen", QRect(5000, 5000, 800, 600), QRect(1116, 476, 800, 600)},
        {"taller than the screen", QRect(0, 0, 800, 2000), QRect(4, 30, 800, 1046)},
    };
    for (const Case& c : cases) EXPECT_EQ(FitOnScreen(c.saved, frame, screens), c.expected) << c.what;
}

}  // namespace
}  // namespace kelvara::test
