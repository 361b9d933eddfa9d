#pragma once
// The campaign plan, edited: the steps in a table (add, remove, move up and down), the shared
// options beside them, and plans loaded from and saved to their JSON files. OK refuses a plan
// that does not fit the board, naming the step and the field, and stays open.
#include <QDialog>
#include <optional>

#include "measure/CampaignPlan.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace kelvara::ui {

class CampaignPlanDialog : public QDialog {
    Q_OBJECT
public:
    explicit CampaignPlanDialog(QWidget* parent = nullptr);

    void SetPlan(const measure::CampaignPlan& plan);
    // The plan as edited; nullopt with the reason when a cell is not a number.
    std::optional<measure::CampaignPlan> Plan(QString* error = nullptr) const;
    // The board's limits, when known: OK checks the plan against them.
    void SetLimits(std::optional<measure::SetpointLimits> limits) { limits_ = limits; }

    void AddStep();
    void RemoveStep();
    void MoveStep(int by);  // -1 up, +1 down; the moved row stays selected
    bool LoadPlan(const QString& fileName);
    bool SavePlan(const QString& fileName);

    void accept() override;

    QTableWidget* twSteps = nullptr;
    QPushButton* btAddStep = nullptr;
    QPushButton* btRemoveStep = nullptr;
    QPushButton* btStepUp = nullptr;
    QPushButton* btStepDown = nullptr;
    QPushButton* btLoadPlan = nullptr;
    QPushButton* btSavePlan = nullptr;
    QSpinBox* sePoints = nullptr;
    QComboBox* cbPlanSource = nullptr;
    QSpinBox* seSettle = nullptr;
    QCheckBox* chSteady = nullptr;
    QSpinBox* seMaxWait = nullptr;
    QDoubleSpinBox* dsTolerance = nullptr;
    QSpinBox* seReachTimeout = nullptr;
    QCheckBox* chLeaveAtLastStep = nullptr;
    QLabel* lbPlanProblem = nullptr;

private:
    void SetRow(int row, const measure::CampaignStep& step);
    void ShowProblem(const QString& text);

    std::optional<measure::SetpointLimits> limits_;
    // What the dialog has no control for (the averaging time, the steady rule's limit and
    // window) goes back out as it came in.
    measure::CampaignPlan shown_;
};

}  // namespace kelvara::ui
