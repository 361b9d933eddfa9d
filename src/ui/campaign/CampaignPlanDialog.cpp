/*
 * Edits a campaign plan in a dialog. The constructor builds a two-column step table, the step
 * buttons and an options form, wires them up, and fills them through SetPlan. SetPlan writes a
 * plan into the widgets and keeps the whole plan in shown_. Plan reads the widgets back over a
 * copy of shown_, so fields that have no widget survive the round trip. AddStep, SavePlan and
 * accept all go through Plan. Their failures, and load failures, show in the problem label through
 * ShowProblem, and a later success clears it.
 */
#include "ui/campaign/CampaignPlanDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kelvara::ui {
namespace {

// Uses the 'g' style with up to 10 significant digits, so 60 shows as "60" and 12.5 as "12.5",
// with no trailing zeros; Plan parses this text back.
QString NumberText(double value) { return QString::number(value, 'g', 10); }

// Sets the object name and returns the same widget, so each member is created, named and assigned
// in one expression.
template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

CampaignPlanDialog::CampaignPlanDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CampaignPlanDialog"));
    setWindowTitle(tr("Campaign plan"));

    // Starts with no rows, which SetPlan fills at the end of the constructor; with single row
    // selection, RemoveStep and MoveStep act on currentRow.
    twSteps = Named(new QTableWidget(0, 2, this), "twSteps");
    twSteps->setHorizontalHeaderLabels({tr("HOT [°C]"), tr("COLD [°C]")});
    twSteps->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    twSteps->setSelectionBehavior(QAbstractItemView::SelectRows);
    twSteps->setSelectionMode(QAbstractItemView::SingleSelection);

    btAddStep = Named(new QPushButton(tr("Add"), this), "btAddStep");
    btRemoveStep = Named(new QPushButton(tr("Remove"), this), "btRemoveStep");
    btStepUp = Named(new QPushButton(tr("Up"), this), "btStepUp");
    btStepDown = Named(new QPushButton(tr("Down"), this), "btStepDown");
    btLoadPlan = Named(new QPushButton(tr("Load..."), this), "btLoadPlan");
    btSavePlan = Named(new QPushButton(tr("Save..."), this), "btSavePlan");
    auto* stepButtons = new QVBoxLayout;
    for (QPushButton* b : {btAddStep, btRemoveStep, btStepUp, btStepDown}) stepButtons->addWidget(b);
    // The stretch pushes Load and Save to the bottom, apart from the four step buttons.
    stepButtons->addStretch();
    stepButtons->addWidget(btLoadPlan);
    stepButtons->addWidget(btSavePlan);

    sePoints = Named(new QSpinBox(this), "sePoints");
    // The ranges come from the measure limits, so Plan always reads values inside them; SetPlan's
    // setValue clamps a value that lies outside a range.
    sePoints->setRange(measure::kPlanMinPoints, measure::kPlanMaxPoints);
    cbPlanSource = Named(new QComboBox(this), "cbPlanSource");
    cbPlanSource->addItems({QStringLiteral("GEN"), QStringLiteral("LOAD")});
    seSettle = Named(new QSpinBox(this), "seSettle");
    seSettle->setRange(measure::kSettleSecondsRange.min, measure::kSettleSecondsRange.max);
    seSettle->setSuffix(tr(" s"));
    chSteady = Named(new QCheckBox(tr("Wait for steady state"), this), "chSteady");
    seMaxWait = Named(new QSpinBox(this), "seMaxWait");
    seMaxWait->setRange(measure::kMaxWaitSecondsRange.min, measure::kMaxWaitSecondsRange.max);
    seMaxWait->setSuffix(tr(" s"));
    dsTolerance = Named(new QDoubleSpinBox(this), "dsTolerance");
    // With two decimals a plan's toleranceK of 1.234 shows as, and comes back from Plan as, 1.23.
    dsTolerance->setRange(0.01, 50);
    dsTolerance->setDecimals(2);
    dsTolerance->setSuffix(tr(" K"));
    seReachTimeout = Named(new QSpinBox(this), "seReachTimeout");
    seReachTimeout->setRange(measure::kReachTimeoutSecondsRange.min, measure::kReachTimeoutSecondsRange.max);
    seReachTimeout->setSuffix(tr(" s"));
    chLeaveAtLastStep = Named(new QCheckBox(tr("Leave the bench at the last step"), this), "chLeaveAtLastStep");

    auto* options = new QFormLayout;
    options->addRow(tr("Points per sweep"), sePoints);
    options->addRow(tr("Source"), cbPlanSource);
    options->addRow(tr("Stabilization time"), seSettle);
    options->addRow(QString(), chSteady);
    options->addRow(tr("Maximum wait"), seMaxWait);
    options->addRow(tr("At setpoint within"), dsTolerance);
    options->addRow(tr("Longest time to reach a setpoint"), seReachTimeout);
    options->addRow(QString(), chLeaveAtLastStep);

    // Stays hidden until ShowProblem is given a non-empty text.
    lbPlanProblem = Named(new QLabel(this), "lbPlanProblem");
    lbPlanProblem->setWordWrap(true);
    lbPlanProblem->setStyleSheet(QStringLiteral("color: #c0392b;"));
    lbPlanProblem->hide();

    // OK goes to this class's accept override, so the plan is checked before the dialog closes.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* top = new QHBoxLayout;
    top->addWidget(twSteps, 1);
    top->addLayout(stepButtons);
    top->addLayout(options);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lbPlanProblem);
    layout->addWidget(buttons);

    connect(btAddStep, &QPushButton::clicked, this, &CampaignPlanDialog::AddStep);
    connect(btRemoveStep, &QPushButton::clicked, this, &CampaignPlanDialog::RemoveStep);
    connect(btStepUp, &QPushButton::clicked, this, [this] { MoveStep(-1); });
    connect(btStepDown, &QPushButton::clicked, this, [this] { MoveStep(+1); });
    connect(btLoadPlan, &QPushButton::clicked, this, [this] {
        const QString name = QFileDialog::getOpenFileName(this, tr("Load plan"), QString(), tr("Plans (*.json)"));
        // An empty name means the file dialog was cancelled, and nothing changes.
        if (!name.isEmpty()) LoadPlan(name);
    });
    connect(btSavePlan, &QPushButton::clicked, this, [this] {
        const QString name = QFileDialog::getSaveFileName(this, tr("Save plan"), QStringLiteral("plan.json"), tr("Plans (*.json)"));
        if (!name.isEmpty()) SavePlan(name);
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &CampaignPlanDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CampaignPlanDialog::reject);

    // Runs last because SetPlan writes to every widget made above.
    SetPlan(measure::ExamplePlan());
}

// Replaces both cells with fresh items owned by the table; setItem deletes any item already in the
// cell.
void CampaignPlanDialog::SetRow(int row, const measure::CampaignStep& step) {
    twSteps->setItem(row, 0, new QTableWidgetItem(NumberText(step.hotC)));
    twSteps->setItem(row, 1, new QTableWidgetItem(NumberText(step.coldC)));
}

// Clearing the rows first makes this a full replace rather than an append.
void CampaignPlanDialog::SetPlan(const measure::CampaignPlan& plan) {
    shown_ = plan;
    twSteps->setRowCount(0);
    for (const auto& step : plan.steps) {
        twSteps->insertRow(twSteps->rowCount());
        SetRow(twSteps->rowCount() - 1, step);
    }
    sePoints->setValue(plan.points);
    // Index 1 is LOAD, following the order of addItems; any other source shows as GEN.
    cbPlanSource->setCurrentIndex(plan.source == measure::Source::Load ? 1 : 0);
    seSettle->setValue(plan.settleSeconds);
    chSteady->setChecked(plan.steady);
    seMaxWait->setValue(plan.maxWaitSeconds);
    dsTolerance->setValue(plan.toleranceK);
    seReachTimeout->setValue(plan.reachTimeoutSeconds);
    chLeaveAtLastStep->setChecked(plan.leaveAtLastStep);
}

// Copies shown_ so the fields without a widget come back unchanged. The options are then
// overwritten and the steps rebuilt from the cells. Each cell is trimmed and a comma becomes a
// point, so " 12,5 " reads as 12.5; a missing item reads as empty text, which fails to parse. The
// first bad cell ends the reading. If error is given it gets, for example, step 3: cold_C "abc" is
// not a number, counted from 1, and nullopt is returned.
std::optional<measure::CampaignPlan> CampaignPlanDialog::Plan(QString* error) const {
    measure::CampaignPlan plan = shown_;
    plan.steps.clear();
    plan.points = sePoints->value();
    plan.source = cbPlanSource->currentIndex() == 1 ? measure::Source::Load : measure::Source::Gen;
    plan.settleSeconds = seSettle->value();
    plan.steady = chSteady->isChecked();
    plan.maxWaitSeconds = seMaxWait->value();
    plan.toleranceK = dsTolerance->value();
    plan.reachTimeoutSeconds = seReachTimeout->value();
    plan.leaveAtLastStep = chLeaveAtLastStep->isChecked();
    for (int row = 0; row < twSteps->rowCount(); ++row) {
        measure::CampaignStep step;
        for (int column = 0; column < 2; ++column) {
            const QTableWidgetItem* item = twSteps->item(row, column);
            QString text = item ? item->text().trimmed() : QString();
            text.replace(QLatin1Char(','), QLatin1Char('.'));
            bool ok = false;
            const double value = text.toDouble(&ok);
            if (!ok) {
                if (error)
                    *error = tr("step %1: %2 \"%3\" is not a number")
                                 .arg(row + 1)
                                 .arg(column == 0 ? QStringLiteral("hot_C") : QStringLiteral("cold_C"), text);
                return std::nullopt;
            }
            (column == 0 ? step.hotC : step.coldC) = value;
        }
        plan.steps.push_back(step);
    }
    return plan;
}

void CampaignPlanDialog::AddStep() {
    // A new step continues the last one 20 K hotter, the usual spacing of a datasheet's curves.
    measure::CampaignStep step{60, 20};
    // Plan gives nullopt for any unparsable cell, and then the 60/20 default stays; after a last
    // row of 80/20 the new row is 100/20.
    if (const auto plan = Plan(); plan && !plan->steps.empty()) step = {plan->steps.back().hotC + 20, plan->steps.back().coldC};
    const int row = twSteps->rowCount();
    twSteps->insertRow(row);
    SetRow(row, step);
    // Selecting the new row makes it current, ready for Remove, Up and Down.
    twSteps->selectRow(row);
}

void CampaignPlanDialog::RemoveStep() {
    const int row = twSteps->currentRow();
    // With no current row, currentRow is -1 and nothing is removed.
    if (row >= 0) twSteps->removeRow(row);
}

void CampaignPlanDialog::MoveStep(int by) {
    const int row = twSteps->currentRow();
    const int to = row + by;
    // Moving the first row up or the last row down does nothing, and neither does a call with no
    // current row.
    if (row < 0 || to < 0 || to >= twSteps->rowCount()) return;
    for (int column = 0; column < 2; ++column) {
        // takeItem detaches an item without deleting it, so the two items can be swapped between
        // the rows.
        QTableWidgetItem* a = twSteps->takeItem(row, column);
        QTableWidgetItem* b = twSteps->takeItem(to, column);
        twSteps->setItem(row, column, b);
        twSteps->setItem(to, column, a);
    }
    // Keeps the moved step selected, so repeated clicks keep moving it.
    twSteps->selectRow(to);
}

// ReadPlanFile gives either a plan or an error text. On an error the table and options keep their
// content and the error is shown; on success the label is cleared.
bool CampaignPlanDialog::LoadPlan(const QString& fileName) {
    const measure::PlanReading reading = measure::ReadPlanFile(fileName.toStdString());
    if (!reading.plan) {
        ShowProblem(QString::fromStdString(reading.error));
        return false;
    }
    SetPlan(*reading.plan);
    ShowProblem({});
    return true;
}

// Saves what the widgets show. An unparsable cell stops the save with Plan's message before any
// file is written; a write failure shows WritePlanFile's error.
bool CampaignPlanDialog::SavePlan(const QString& fileName) {
    QString problem;
    const auto plan = Plan(&problem);
    std::string error;
    if (!plan) {
        ShowProblem(problem);
        return false;
    }
    if (!measure::WritePlanFile(fileName.toStdString(), *plan, &error)) {
        ShowProblem(QString::fromStdString(error));
        return false;
    }
    ShowProblem({});
    return true;
}

void CampaignPlanDialog::accept() {
    QString problem;
    // A parse error skips the limit checks. Otherwise every problem the check returns goes into
    // one message, and any message keeps the dialog open; only an empty message reaches
    // QDialog::accept.
    const auto plan = Plan(&problem);
    if (plan) {
        // Unknown limits are checked when the campaign starts.
        const auto problems = limits_ ? measure::CheckPlanAgainstLimits(*plan, *limits_) : measure::CheckPlanWithoutBoard(*plan);
        // Puts a newline between problems and none before the first.
        for (const auto& p : problems) problem += (problem.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromStdString(p);
    }
    if (!problem.isEmpty()) {
        ShowProblem(problem);
        return;
    }
    QDialog::accept();
}

// An empty text both clears the label and hides it.
void CampaignPlanDialog::ShowProblem(const QString& text) {
    lbPlanProblem->setText(text);
    lbPlanProblem->setVisible(!text.isEmpty());
}

}  // namespace kelvara::ui
