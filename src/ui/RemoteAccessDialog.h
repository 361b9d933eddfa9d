#pragma once
// "Remote access...": the operator's choice of fronts and addresses, what each front is doing
// (listening where, or why it could not), and control taken back or released. Modeless: it
// follows the status while it is open and applies only when asked.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kelvara::ui {

class RemoteAccess;

class RemoteAccessDialog : public QDialog {
    Q_OBJECT
public:
    RemoteAccessDialog(RemoteAccess& access, QWidget* parent);

    // Fills the controls from the remembered choice and the fronts' state.
    void Reload();
    // The controls' choice applied (what the Apply button does); false when it was refused, the
    // reasons then shown in the dialog.
    bool ApplyChoice();

    QCheckBox* cbEnabled = nullptr;
    QCheckBox* cbScpi = nullptr;
    QLineEdit* edScpi = nullptr;
    QCheckBox* cbHttp = nullptr;
    QLineEdit* edHttp = nullptr;
    QCheckBox* cbMqtt = nullptr;
    QLineEdit* edMqtt = nullptr;
    QCheckBox* cbAllowRemote = nullptr;
    QLabel* lbFronts = nullptr;    // each front: where it listens, or why it does not
    QLabel* lbControl = nullptr;
    QPushButton* btTakeControl = nullptr;
    QPushButton* btReleaseControl = nullptr;
    QPushButton* btApply = nullptr;

private:
    void ShowState();

    RemoteAccess& access_;
    QString problems_;
};

}  // namespace kelvara::ui
