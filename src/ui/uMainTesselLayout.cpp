// Building the main window's controls: every control carries its name as objectName and, where
// the window description gives one, its tag as the dynamic property "tag" (1 = live readout shown
// only while connected, -1 = service view, 0 = always shown).
#include <QCheckBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "measure/RunLimits.h"
#include "ui/MainMenu.h"
#include "ui/uMainTessel.h"
#include "ui/widgets/CheckLed.h"
#include "ui/widgets/DeskTop.h"
#include "ui/widgets/DisplayBlock.h"
#include "ui/widgets/EntrySpinBox.h"
#include "ui/widgets/HideableTabs.h"
#include "ui/widgets/LedLabel.h"
#include "ui/widgets/LedMatrix.h"
#include "ui/widgets/LedPalette.h"
#include "ui/widgets/LedSlider.h"
#include "ui/widgets/ShadowButton.h"
#include "ui/widgets/UserLed.h"
#include "ui/widgets/VrBorder.h"

namespace {

// The template returns the same pointer with its own type, so construction, naming and assignment
// fit in one expression. The tag defaults to 0, which means always shown.
template <typename W>
W* Named(W* widget, const char* name, int tag = 0) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setProperty("tag", tag);
    return widget;
}

// Geometry of the generator page: four rows of displays, the right-hand column, the two panels.
constexpr int kRowTop = 34;
// RowTop(row) = 34 + row·88 puts the four rows at 34, 122, 210 and 298. RowTop(4) = 386 ends them
// just above the panels at 388.
constexpr int kRowHeight = 84;
constexpr int kRowGap = 4;
constexpr int kBlockLeft = 30;
constexpr int kBlockWidth = 204;
constexpr int kColumnLeft = 240;
constexpr int kColumnRight = 508;
constexpr int kPanelTop = 388;
// Both bottom panels span 388 to 496.
constexpr int kPanelHeight = 108;  // three rows of controls and the steady-state row
// The column's texts start at 248, 8 px inside the right-hand frame that begins at 240.
constexpr int kSetpointColumnLeft = kColumnLeft + 8;   // the texts and buttons of the right-hand column

int RowTop(int row) { return kRowTop + row * (kRowHeight + kRowGap); }

// The struct returns the displays the caller keeps as members; unit and degree matrices are only
// named children of the block.
struct DisplayRow {
    LedMatrix* top;
    LedMatrix* bottom;
    LedMatrix* bottomMark;   // "m" before the current unit, or null
};

// A display block with its two six-digit displays, their units and marks.
DisplayRow MakeDisplays(DisplayBlock* block, const char* topName, const QString& topInitial, const QString& topUnit,
                        bool degreeMark, const char* bottomName, const QString& bottomInitial,
                        const QString& bottomUnit, const char* milliName) {
    // Every matrix is a child of the block, and its geometry is relative to that block.
    auto matrix = [block](const char* name, int cells, QRect geometry, const QString& text) {
        auto* m = Named(new LedMatrix(cells, block), name);
        m->setGeometry(geometry);
        m->setText(text);
        return m;
    };
    const QString top = QString::fromLatin1(topName);
    const QString bottom = QString::fromLatin1(bottomName);
    // Value-initialising the struct leaves bottomMark null when no milliName is given.
    DisplayRow row{};
    row.top = matrix(topName, 6, QRect(7, 6, 130, 35), topInitial);
    // Unit names are built from the display's name, for example "T_HOT_Unit". The unit cell sits
    // at 169, after the six digits that end at 137. The degree or milli cell fills the gap at 141.
    matrix((top + QStringLiteral("_Unit")).toLatin1().constData(), 1, QRect(169, 6, 28, 35), topUnit);
    if (degreeMark) matrix((top + QStringLiteral("_Degree")).toLatin1().constData(), 1, QRect(141, 6, 28, 35), QStringLiteral("\u00B0"));
    row.bottom = matrix(bottomName, 6, QRect(7, 43, 130, 35), bottomInitial);
    matrix((bottom + QStringLiteral("_Unit")).toLatin1().constData(), 1, QRect(169, 43, 28, 35), bottomUnit);
    if (milliName) row.bottomMark = matrix(milliName, 1, QRect(141, 43, 28, 35), QStringLiteral("m"));
    return row;
}

// Unlike Named's default, this helper takes the tag explicitly, because readout labels use 1 and
// hidden service labels use -1.
LedLabel* PlaceLabel(QWidget* page, const char* name, const QString& text, QRect geometry, int tag) {
    auto* l = Named(new LedLabel(text, page), name, tag);
    l->setGeometry(geometry);
    return l;
}

// Buttons always get tag 0.
ShadowButton* PlaceButton(QWidget* page, const char* name, const QString& text, QRect geometry) {
    auto* b = Named(new ShadowButton(text, page), name);
    b->setGeometry(geometry);
    return b;
}

}  // namespace

// The order matters: both pages must exist before addPage. The recording lamp must come after
// setMenuBar, because it finds the bar through layout(). The window is 514 wide, and 477 plus the
// menu bar's height tall.
void TfrmMainTessel::BuildControls() {
    setObjectName(QStringLiteral("frmMainTessel"));
    setWindowTitle(QStringLiteral("Varn Kelvara"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Pager = Named(new HideableTabs(this), "Pager");
    layout->addWidget(Pager);
    layout->setMenuBar(kelvara::ui::BuildMainMenu(this));

    BuildDebugPage();
    BuildGeneratorPage();
    Pager->addPage(TabDebug, QStringLiteral("TabDebug"));
    Pager->addPage(TabGenerator, QStringLiteral("TabGenerator"));
    Pager->setActivePage(TabGenerator);

    // The timer is only created and named here; nothing starts or connects it in this function.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));

    BuildRecordingLamp();
    resize(514, 477 + layout->menuBar()->sizeHint().height());   // the page keeps its size below the menus
}

// The dialog is built on the first call and cached in openDialog1_, with the window as its parent.
// Later calls return that same dialog with its last folder and filter. The default suffix is
// applied when a typed name has none.
QFileDialog* TfrmMainTessel::OpenDialog1() {
    if (openDialog1_) return openDialog1_;
    openDialog1_ = new QFileDialog(this);
    openDialog1_->setObjectName(QStringLiteral("OpenDialog1"));
    openDialog1_->setNameFilter(QStringLiteral("Telemetry log (*.ztxt);;Current-voltage characteristic (*.vtxt)"));
    openDialog1_->setDefaultSuffix(QStringLiteral("ztxt"));
    // The shared dialog's file list would otherwise follow every change of its folder while it
    // waits hidden: with a recording or a log growing there, that is a re-read of the folder, and
    // a local-time conversion per file, for every row written.
    for (auto* model : openDialog1_->findChildren<QFileSystemModel*>())
        model->setOption(QFileSystemModel::DontWatchForChanges);
    return openDialog1_;
}

// The page and its controls are built here but added to Pager later, in BuildControls.
void TfrmMainTessel::BuildDebugPage() {
    TabDebug = Named(new QWidget, "TabDebug");
    auto* page = new QVBoxLayout(TabDebug);
    page->setContentsMargins(6, 6, 6, 6);
    page->setSpacing(6);

    auto* sendRow = new QHBoxLayout;
    edSend = Named(new QLineEdit(TabDebug), "edSend");
    edSend->setPlaceholderText(QStringLiteral("command"));
    btSend = Named(new QPushButton(QStringLiteral("Send"), TabDebug), "btSend");
    sendRow->addWidget(edSend, 1);
    sendRow->addWidget(btSend);
    page->addLayout(sendRow);

    auto* telemetryRow = new QHBoxLayout;
    auto* timeLabel = Named(new QLabel(QStringLiteral("time"), TabDebug), "lbTelemetryPeriod");
    edTelemetryPeriod = Named(new EntrySpinBox(QStringLiteral("Telemetry period"), TabDebug), "edTelemetryPeriod");
    // The period is limited to 0–255 and starts at 10. The same value is passed to both the
    // telemetry command and the stop command.
    edTelemetryPeriod->setRange(0, 255);
    edTelemetryPeriod->setValue(10);
    edTelemetryPeriod->setAlignment(Qt::AlignRight);
    edTelemetryPeriod->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    edTelemetryPeriod->setMinimumWidth(64);
    timeLabel->setBuddy(edTelemetryPeriod);
    btTelemetry = Named(new QPushButton(QStringLiteral("Telemetry"), TabDebug), "btTelemetry");
    Button1 = Named(new QPushButton(QStringLiteral("Stop"), TabDebug), "Button1");
    telemetryRow->addWidget(timeLabel);
    telemetryRow->addWidget(edTelemetryPeriod);
    telemetryRow->addWidget(btTelemetry);
    telemetryRow->addWidget(Button1);
    telemetryRow->addStretch(1);
    // The count starts at zero; other code rewrites the label as malformed lines arrive.
    lbMalformed = Named(new QLabel(QStringLiteral("malformed telemetry lines: 0"), TabDebug), "lbMalformed");
    telemetryRow->addWidget(lbMalformed);
    page->addLayout(telemetryRow);

    Memo = Named(new QPlainTextEdit(TabDebug), "Memo");
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Once kMemoMaxLines lines are reached, QPlainTextEdit drops the oldest line for each new one,
    // so the debug log cannot grow without bound.
    Memo->setMaximumBlockCount(kMemoMaxLines);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSize(9);
    Memo->setFont(mono);
    page->addWidget(Memo, 1);
}

void TfrmMainTessel::BuildGeneratorPage() {
    TabGenerator = Named(new DeskTop, "TabGenerator");
    QWidget* g = TabGenerator;
    // In this order: what is made later lies over what was made before.
    BuildFrames(g);
    BuildTopBar(g);
    BuildReadoutRows(g);
    BuildSetpointColumn(g);
    BuildCircuitFigures(g);
    BuildModePanel(g);
    BuildSweepPanel(g);
    BuildSearchingMessage(g);
    // These are the PC-mode controls that start hidden; RSlider and lbRValue are hidden in
    // BuildModePanel instead. cbRModeChange shows or hides them all together.
    for (QWidget* w : std::initializer_list<QWidget*>{VrBorder1, VrBorder2, VrLabel2, rbGen, rbLoad, lbStabTime, edStabTime,
                                                      lbPointsCount, edPointsCount, btVAX, cbCurrentLevel, lbCurrentLevel}) {
        w->setVisible(false);
    }
    // lower() puts each frame at the bottom of the page's stacking order, whatever its creation
    // order. VrBorder1 takes its own child controls along with it.
    VrBorder1->lower();
    VrBorder2->lower();
    VrBorder3->lower();
}

// The right-hand frame spans x 240–508 and y 32–386, around all four rows. VrBorder2 spans x 6–240
// and VrBorder1 x 246–508, both over y 388–496.
void TfrmMainTessel::BuildFrames(QWidget* g) {
    // Frames first, so that they lie under the controls they surround.
    VrBorder3 = Named(new VrBorder(g), "VrBorder3");
    VrBorder3->setGeometry(kColumnLeft, kRowTop - 2, kColumnRight - kColumnLeft, RowTop(4) - kRowTop);
    VrBorder2 = Named(new VrBorder(g), "VrBorder2");
    VrBorder2->setGeometry(6, kPanelTop, kColumnLeft - 4, kPanelHeight);
    VrBorder1 = Named(new VrBorder(g), "VrBorder1");
    VrBorder1->setGeometry(kColumnLeft + 6, kPanelTop, kColumnRight - kColumnLeft - 6, kPanelHeight);
}

void TfrmMainTessel::BuildTopBar(QWidget* g) {
    // Top bar.
    VrLabel1 = PlaceLabel(g, "VrLabel1", QStringLiteral("Connection state"), QRect(10, 8, 124, 18), 0);
    led2 = Named(new UserLed(QColor(0x3c, 0xf0, 0x5a), g), "led2");
    led2->setGeometry(136, 8, 18, 18);
    // Under the load slider: the last own command the board did not take.
    lbStatus = PlaceLabel(g, "lbStatus", QString(), QRect(12, kPanelTop + 80, kColumnLeft - 20, 26), 0);
    lbStatus->setPointSize(7);
    lbStatus->setWordWrap(true);
    lbStatus->setTextColor(QColor(0xff, 0xb0, 0x40));
    btAddToLog = PlaceButton(g, "btAddToLog", QStringLiteral("Add to Log"), QRect(296, 4, 104, 27));
    btChart = PlaceButton(g, "btChart", QStringLiteral("Show Chart"), QRect(404, 4, 104, 27));
    btRecord = PlaceButton(g, "btRecord", QStringLiteral("Record"), QRect(160, 4, 64, 27));
    btTrends = PlaceButton(g, "btTrends", QStringLiteral("Trends"), QRect(228, 4, 64, 27));
}

void TfrmMainTessel::BuildReadoutRows(QWidget* g) {
    // Row captions, written upwards.
    const char* captionNames[] = {"VrLabel7", "VrLabel4", "VrLabel5", "VrLabel6"};
    const char* captions[] = {"HOT", "COLD", "GEN", "LOAD"};
    // The three arrays are parallel by row: row 0 is HOT, 1 COLD, 2 GEN, 3 LOAD. The captions are
    // turned 90° in a 22 px strip at x 6, left of the blocks that start at 30.
    LedLabel** captionLabels[] = {&VrLabel7, &VrLabel4, &VrLabel5, &VrLabel6};
    for (int row = 0; row < 4; ++row) {
        LedLabel* l = PlaceLabel(g, captionNames[row], QString::fromLatin1(captions[row]), QRect(6, RowTop(row), 22, kRowHeight), 0);
        l->setRotation(90);
        l->setPointSize(10);
        *captionLabels[row] = l;
    }

    // Display blocks.
    const char* blockNames[] = {"HOT_DISPLAY", "VrBlotter2", "VrBlotter3", "VrBlotter4"};
    // Pointers to the members let one loop create and assign all four blocks.
    DisplayBlock** blocks[] = {&HOT_DISPLAY, &VrBlotter2, &VrBlotter3, &VrBlotter4};
    for (int row = 0; row < 4; ++row) {
        *blocks[row] = Named(new DisplayBlock(g), blockNames[row]);
        (*blocks[row])->setGeometry(kBlockLeft, RowTop(row), kBlockWidth, kRowHeight);
    }
    // HOT and COLD show a temperature with a degree mark and a power with no milli mark. GEN and
    // LOAD show a voltage and a current, each current with its own milli mark.
    DisplayRow hot = MakeDisplays(HOT_DISPLAY, "T_HOT", QStringLiteral("0.00"), QStringLiteral("c"), true, "W_HOT",
                                  QStringLiteral("0.000"), QStringLiteral("w"), nullptr);
    T_HOT = hot.top;
    W_HOT = hot.bottom;
    DisplayRow cold = MakeDisplays(VrBlotter2, "T_COLD", QStringLiteral("0.00"), QStringLiteral("c"), true, "W_COLD",
                                   QStringLiteral("0.000"), QStringLiteral("w"), nullptr);
    T_COLD = cold.top;
    W_COLD = cold.bottom;
    // The current units are one character wide: "a", with the milli mark in front when the low
    // range shows milliamperes.
    DisplayRow gen = MakeDisplays(VrBlotter3, "V_GEN", QStringLiteral("0.000"), QStringLiteral("v"), false, "I_GEN",
                                  QStringLiteral("0.000"), QStringLiteral("a"), "VrMatrixLabel3");
    V_GEN = gen.top;
    I_GEN = gen.bottom;
    VrMatrixLabel3 = gen.bottomMark;
    DisplayRow load = MakeDisplays(VrBlotter4, "V_LOAD", QStringLiteral("0.000"), QStringLiteral("v"), false, "I_LOAD",
                                   QStringLiteral("0.000"), QStringLiteral("a"), "VrMatrixLabel4");
    V_LOAD = load.top;
    I_LOAD = load.bottom;
    VrMatrixLabel4 = load.bottomMark;
}

// Side 0 uses row 0 and side 1 uses row 1, starting at x 248. SET spans 384–440 and the run button
// 446–508, ending at the right-hand frame.
void TfrmMainTessel::BuildSetpointColumn(QWidget* g) {
    const int x = kSetpointColumnLeft;
    // Right-hand column: HOT and COLD setpoints with their buttons.
    for (int side = 0; side < 2; ++side) {
        const int y = RowTop(side);
        LedLabel* setPoint = PlaceLabel(g, side == 0 ? "lbSetPointHot" : "lbSetPointCold", QString(), QRect(x, y + 8, 130, 24), 1);
        setPoint->setPointSize(12);
        ShadowButton* set = PlaceButton(g, side == 0 ? "btSetPointHot" : "btSetPointCold", QStringLiteral("SET"),
                                   QRect(x + 136, y + 6, 56, 28));
        ShadowButton* run = PlaceButton(g, side == 0 ? "btHOT" : "btCOLD", QStringLiteral("STOP"), QRect(x + 198, y + 6, 62, 28));
        // Both buttons start disabled; this function does not enable them.
        set->setEnabled(false);
        run->setEnabled(false);
        // The lamps go 37 px below the row top. For COLD that is 159–171, which leaves 172 free
        // for the searching message.
        BuildRegulatorLamps(g, side, x + 2, y + 37);
        // The sensor line carries tag -1, the service view, and starts hidden.
        LedLabel* sensor = PlaceLabel(g, side == 0 ? "V_HOT" : "V_COLD", QString(), QRect(x, y + 50, 180, 18), -1);
        sensor->setVisible(false);
        if (side == 0) {
            lbSetPointHot = setPoint;
            btSetPointHot = set;
            btHOT = run;
            V_HOT = sensor;
        } else {
            lbSetPointCold = setPoint;
            btSetPointCold = set;
            btCOLD = run;
            V_COLD = sensor;
        }
    }
}

// The GEN figures start at y 210 and the LOAD figures at 298. Each takes three 18 px lines at +6,
// +24 and +42.
void TfrmMainTessel::BuildCircuitFigures(QWidget* g) {
    const int x = kSetpointColumnLeft;
    // GEN: output voltage, power, efficiency, temperature difference and the constant N.
    const int genY = RowTop(2);
    lbU1_GEN = PlaceLabel(g, "lbU1_GEN", QString(), QRect(x, genY + 6, 170, 18), 1);
    lbU1_GEN->setToolTip(QStringLiteral("U = Ugen  - Ushunt"));
    POWER_GEN = PlaceLabel(g, "POWER_GEN", QString(), QRect(x, genY + 24, 170, 18), 1);
    KPD_GEN = PlaceLabel(g, "KPD_GEN", QString(), QRect(x, genY + 42, 170, 18), 1);
    KPD_GEN->setToolTip(QStringLiteral("Efficient[GEN] = fabs((U[GEN]*I[GEN])/Q[COLD]*100);"));
    lbDeltaT_GEN = PlaceLabel(g, "lbDeltaT_GEN", QString(), QRect(x + 170, genY + 42, 90, 18), 1);
    lbDeltaT_GEN->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbDeltaT_GEN->setToolTip(QStringLiteral("\u2206T (GEN) = U/(N*0.0004)"));
    // "N=127" is only the initial caption. VrShadowButton1Click replaces it with "N=" followed by
    // the text typed. The button spans x 434–508.
    VrShadowButton1 = PlaceButton(g, "VrShadowButton1", QStringLiteral("N=127"), QRect(x + 186, genY + 6, 74, 28));

    // LOAD: external voltage, power, efficiency.
    const int loadY = RowTop(3);
    lbU1_LOAD = PlaceLabel(g, "lbU1_LOAD", QString(), QRect(x, loadY + 6, 170, 18), 1);
    lbU1_LOAD->setToolTip(QStringLiteral("U = Uload  - Ushunt"));
    POWER_LOAD = PlaceLabel(g, "POWER_LOAD", QString(), QRect(x, loadY + 24, 170, 18), 1);
    KPD_LOAD = PlaceLabel(g, "KPD_LOAD", QString(), QRect(x, loadY + 42, 170, 18), 1);
}

// cbRMode sits at py+8 = 396. cbRModeChange subtracts 8 from that top to place the status line, so
// moving this switch also moves lbStatus.
void TfrmMainTessel::BuildModePanel(QWidget* g) {
    const int py = kPanelTop;
    // Mode panel (bottom left). The mode switch itself is always shown; the rest only in PC mode.
    cbRMode = Named(new CheckLed(g), "cbRMode");
    cbRMode->setGeometry(14, py + 8, 24, 18);
    lbRMode = PlaceLabel(g, "lbRMode", QStringLiteral("Local"), QRect(42, py + 8, 120, 18), 0);
    cbCurrentLevel = Named(new CheckLed(g), "cbCurrentLevel");
    cbCurrentLevel->setGeometry(14, py + 32, 24, 18);
    lbCurrentLevel = PlaceLabel(g, "lbCurrentLevel", QStringLiteral("High Load"), QRect(42, py + 32, 120, 18), 0);
    RSlider = Named(new LedSlider(g), "RSlider");
    RSlider->setGeometry(12, py + 56, 172, 22);
    lbRValue = PlaceLabel(g, "lbRValue", QString(), QRect(186, py + 56, 46, 22), 0);
    lbRValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The slider and its value are hidden here, not in BuildGeneratorPage's list. cbRModeChange
    // still shows them in PC mode.
    RSlider->setVisible(false);
    lbRValue->setVisible(false);
}

// The message spans y 172–208, from x 30 to 508. That is below COLD's lamps (159–171) and above
// GEN's row at 210. Its dark filled background hides whatever lies beneath it.
void TfrmMainTessel::BuildSearchingMessage(QWidget* g) {
    // Across the readouts, which are empty while it shows, under COLD's lamps and over GEN's row,
    // so that "N=127" stays in reach; made last, so that it lies over the frames.
    lbSearching = PlaceLabel(g, "lbSearching", QString(), QRect(kBlockLeft, RowTop(2) - 38, kColumnRight - kBlockLeft, 36), 0);
    lbSearching->setAlignment(Qt::AlignCenter);
    lbSearching->setPointSize(14);
    lbSearching->setAutoFillBackground(true);
    QPalette dark = lbSearching->palette();
    dark.setColor(QPalette::Window, QColor(0x10, 0x14, 0x18));
    lbSearching->setPalette(dark);
}

// The panel's controls start at sx = 254. VrBorder1 must already exist, because the steady-state
// controls are placed relative to it.
void TfrmMainTessel::BuildSweepPanel(QWidget* g) {
    const int py = kPanelTop;
    // Sweep panel (bottom right), hidden until PC mode.
    const int sx = kColumnLeft + 14;
    VrLabel2 = PlaceLabel(g, "VrLabel2", QStringLiteral("Volt-Amps Diagram"), QRect(sx, py + 8, 134, 18), 0);
    rbGen = Named(new QRadioButton(QStringLiteral("GEN"), g), "rbGen");
    rbGen->setGeometry(sx + 136, py + 8, 54, 18);
    rbGen->setChecked(true);
    rbGen->setToolTip(QStringLiteral("control switch (SA1 and SA2) on board:\n\nfor GEN: \n   SA1 - DOWN \n   SA2 - UP"));
    rbLoad = Named(new QRadioButton(QStringLiteral("LOAD"), g), "rbLoad");
    rbLoad->setGeometry(sx + 190, py + 8, 60, 18);
    rbLoad->setToolTip(QStringLiteral("control switch (SA1 and SA2) on board:\n\nfor LOAD: \n   SA1 - UP\n   SA2 - DOWN"));
    lbStabTime = PlaceLabel(g, "lbStabTime", QStringLiteral("Stabilization time [s]"), QRect(sx, py + 32, 136, 20), 0);
    edStabTime = Named(new EntrySpinBox(QStringLiteral("Stabilization time"), g), "edStabTime");
    edStabTime->setGeometry(sx + 138, py + 32, 46, 20);
    edStabTime->setRange(kelvara::measure::kSettleSecondsRange.min, kelvara::measure::kSettleSecondsRange.max);
    edStabTime->setValue(2);
    edStabTime->setAlignment(Qt::AlignRight);
    lbStabTime->setBold(false);
    lbPointsCount = PlaceLabel(g, "lbPointsCount", QStringLiteral("Number of Points"), QRect(sx, py + 56, 136, 20), 0);
    lbPointsCount->setBold(false);
    edPointsCount = Named(new EntrySpinBox(QStringLiteral("Number of Points"), g), "edPointsCount");
    edPointsCount->setGeometry(sx + 138, py + 56, 46, 20);
    // A sweep takes between 2 and 20 points, starting at 10.
    edPointsCount->setRange(2, 20);
    edPointsCount->setValue(10);
    edPointsCount->setAlignment(Qt::AlignRight);
    btVAX = PlaceButton(g, "btVAX", QStringLiteral("GO"), QRect(sx + 192, py + 32, 58, 44));
    btVAX->setProperty("tag", 0);   // the sweep's run flag lives here
    // The steady-state gate, off by default. Children of the sweep panel's frame, so that they are
    // shown and hidden with it (PC mode).
    const QPoint inFrame(sx - VrBorder1->x(), py + 80 - VrBorder1->y());
    cbSteadyState = Named(new QCheckBox(QStringLiteral("Wait for steady state"), VrBorder1), "cbSteadyState");
    cbSteadyState->setGeometry(inFrame.x(), inFrame.y(), 152, 20);
    cbSteadyState->setFont(lbStabTime->font());
    // A stylesheet sets the text colour from the LED palette's label colour, since QCheckBox takes
    // no LedLabel text colour.
    cbSteadyState->setStyleSheet(QStringLiteral("QCheckBox { color: %1; }").arg(led::LabelText().name()));
    cbSteadyState->setToolTip(QStringLiteral("after the stabilization time, wait until over its last seconds (at least 2)\n"
                                             "dT moved less than 0.1 K and U less than 0.5 %"));
    edMaxWait = Named(new EntrySpinBox(QStringLiteral("Longest wait for steady state"), VrBorder1), "edMaxWait");
    edMaxWait->setGeometry(inFrame.x() + 152, inFrame.y(), 42, 20);
    edMaxWait->setRange(kelvara::measure::kMaxWaitSecondsRange.min, kelvara::measure::kMaxWaitSecondsRange.max);
    edMaxWait->setValue(60);
    edMaxWait->setAlignment(Qt::AlignRight);
    edMaxWait->setToolTip(QStringLiteral("longest wait for steady state per point [s]; the point is then taken as not settled"));
    auto* lbMaxWait = Named(new LedLabel(QStringLiteral("max [s]"), VrBorder1), "lbMaxWait");
    lbMaxWait->setGeometry(inFrame.x() + 196, inFrame.y(), 54, 20);
    lbMaxWait->setBold(false);
}
