/*
 * Builds a modeless dialog whose controls mirror RemoteAccessSettings, with one checkbox and
 * address field per front. Reload copies the remembered choice in; ApplyChoice reads the controls
 * back, passes them to RemoteAccess::Apply and keeps any refusal as HTML in problems_. ShowState
 * composes that refusal with each front's start result and sets the control buttons, and runs
 * again on every statusChanged so the dialog follows the fronts while open.
 */
#include "ui/RemoteAccessDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "remote/RemoteToken.h"
#include "ui/RemoteAccess.h"

namespace kelvara::ui {
namespace {

// Labels show rich text and the strings hold operator-typed addresses, so they are escaped before
// insertion.
QString Html(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); }

}  // namespace

RemoteAccessDialog::RemoteAccessDialog(RemoteAccess& access, QWidget* parent) : QDialog(parent), access_(access) {
    setObjectName(QStringLiteral("dlgRemoteAccess"));
    setWindowTitle(QStringLiteral("Remote access"));
    auto* layout = new QVBoxLayout(this);

    cbEnabled = new QCheckBox(QStringLiteral("Serve this bench to other programs"), this);
    cbEnabled->setObjectName(QStringLiteral("cbRemoteEnabled"));
    layout->addWidget(cbEnabled);

    auto* fronts = new QGroupBox(QStringLiteral("Fronts"), this);
    auto* grid = new QGridLayout(fronts);
    // Puts a checkbox in column 0 and an address field in column 1 of row r; object "RemoteScpi"
    // gives cbRemoteScpi and edRemoteScpi.
    auto row = [&](int r, const QString& name, const QString& object, const QString& tip, QCheckBox** box, QLineEdit** edit) {
        *box = new QCheckBox(name, fronts);
        (*box)->setObjectName(QStringLiteral("cb") + object);
        *edit = new QLineEdit(fronts);
        (*edit)->setObjectName(QStringLiteral("ed") + object);
        (*edit)->setToolTip(tip);
        grid->addWidget(*box, r, 0);
        grid->addWidget(*edit, r, 1);
    };
    row(0, QStringLiteral("SCPI for scripts"), QStringLiteral("RemoteScpi"),
        QStringLiteral("address:port, e.g. 127.0.0.1:5025 (port 0-65535; 0: the system chooses)"), &cbScpi, &edScpi);
    row(1, QStringLiteral("Web page and JSON API"), QStringLiteral("RemoteHttp"),
        QStringLiteral("address:port, e.g. 127.0.0.1:8080 (port 0-65535)"), &cbHttp, &edHttp);
    row(2, QStringLiteral("MQTT to the lab's broker"), QStringLiteral("RemoteMqtt"),
        QStringLiteral("mqtt://host:port of the broker (port 1883 by default)"), &cbMqtt, &edMqtt);
    // The address column takes the spare width.
    grid->setColumnStretch(1, 1);
    layout->addWidget(fronts);

    cbAllowRemote = new QCheckBox(QStringLiteral("Allow other computers"), this);
    cbAllowRemote->setObjectName(QStringLiteral("cbRemoteAllowOthers"));
    // The token's path is computed once, when the dialog is built.
    cbAllowRemote->setToolTip(QStringLiteral("Addresses outside this computer are served only with this ticked; every "
                                             "client from another computer must then give the token in %1")
                                  .arg(QString::fromStdString(remote::RemoteTokenPath(remote::ConfigHome()))));
    layout->addWidget(cbAllowRemote);

    lbFronts = new QLabel(this);
    lbFronts->setObjectName(QStringLiteral("lbRemoteFronts"));
    lbFronts->setWordWrap(true);
    // Selectable so the operator can copy an address or an error.
    lbFronts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lbFronts);

    auto* control = new QHBoxLayout;
    lbControl = new QLabel(this);
    lbControl->setObjectName(QStringLiteral("lbRemoteControl"));
    btTakeControl = new QPushButton(QStringLiteral("Take control back"), this);
    btTakeControl->setObjectName(QStringLiteral("btRemoteTakeControl"));
    btTakeControl->setToolTip(QStringLiteral("Remote clients may read on; their settings are refused (-203) until you release control"));
    btReleaseControl = new QPushButton(QStringLiteral("Release control"), this);
    btReleaseControl->setObjectName(QStringLiteral("btRemoteReleaseControl"));
    btReleaseControl->setToolTip(QStringLiteral("The next remote client that sends a setting takes control"));
    control->addWidget(lbControl, 1);
    control->addWidget(btTakeControl);
    control->addWidget(btReleaseControl);
    layout->addLayout(control);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Close, this);
    // The Apply role does not close the dialog; the button is taken from the box to connect it and
    // name it.
    btApply = buttons->button(QDialogButtonBox::Apply);
    btApply->setObjectName(QStringLiteral("btRemoteApply"));
    layout->addWidget(buttons);

    connect(btApply, &QPushButton::clicked, this, [this] { ApplyChoice(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btTakeControl, &QPushButton::clicked, this, [this] { access_.TakeControlBack(); });
    connect(btReleaseControl, &QPushButton::clicked, this, [this] { access_.ReleaseControl(); });
    // RemoteAccess emits only on a changed status text, driven by its poll while fronts run.
    connect(&access_, &RemoteAccess::statusChanged, this, [this] { ShowState(); });
    Reload();
    // Fixed width of 520, height from the layout once Reload has filled the texts.
    resize(520, sizeHint().height());
}

void RemoteAccessDialog::Reload() {
    const RemoteAccessSettings& s = access_.Settings();
    cbEnabled->setChecked(s.enabled);
    cbScpi->setChecked(s.scpi);
    edScpi->setText(QString::fromStdString(s.scpiAddress));
    cbHttp->setChecked(s.http);
    edHttp->setText(QString::fromStdString(s.httpAddress));
    cbMqtt->setChecked(s.mqtt);
    edMqtt->setText(QString::fromStdString(s.mqttUrl));
    cbAllowRemote->setChecked(s.allowRemote);
    // A reopened dialog drops the previous refusal.
    problems_.clear();
    ShowState();
}

bool RemoteAccessDialog::ApplyChoice() {
    RemoteAccessSettings s;
    s.enabled = cbEnabled->isChecked();
    s.scpi = cbScpi->isChecked();
    // Addresses are trimmed, as Load trims them.
    s.scpiAddress = edScpi->text().trimmed().toStdString();
    s.http = cbHttp->isChecked();
    s.httpAddress = edHttp->text().trimmed().toStdString();
    s.mqtt = cbMqtt->isChecked();
    s.mqttUrl = edMqtt->text().trimmed().toStdString();
    s.allowRemote = cbAllowRemote->isChecked();
    problems_.clear();
    // Two problems give "<b>Not applied:</b><br>SCPI ...<br>HTTP ..."; no problems leave problems_
    // empty.
    for (const std::string& p : access_.Apply(s)) problems_ += QStringLiteral("<br>") + Html(p);
    if (!problems_.isEmpty()) problems_ = QStringLiteral("<b>Not applied:</b>") + problems_;
    ShowState();
    return problems_.isEmpty();
}

void RemoteAccessDialog::ShowState() {
    // After a refusal Starts() still holds the previous Apply's results, so the refusal is shown
    // above the fronts as they still are.
    QString text = problems_;
    for (const remote::FrontStart& s : access_.Starts()) {
        if (!text.isEmpty()) text += QStringLiteral("<br>");
        text += Html(s.name) + QStringLiteral(": ") +
                (s.error.empty() ? QStringLiteral("listening on ") + Html(s.where)
                                 : QStringLiteral("<span style='color:#c00000'>could not start: ") + Html(s.error) +
                                       QStringLiteral("</span>"));
    }
    // With no lines at all: running gives an empty label, stopped gives "Nothing is served.".
    if (text.isEmpty()) text = access_.Running() ? QString() : QStringLiteral("Nothing is served.");
    lbFronts->setText(text);
    lbControl->setText(access_.StatusText());
    const bool running = access_.Running();
    // Take-back is enabled only while running and not held by the window, release only while the
    // window holds; both are off when stopped.
    const bool windowHolds = access_.ControlHolder() == remote::ControlLock::kWindow;
    btTakeControl->setEnabled(running && !windowHolds);
    btReleaseControl->setEnabled(running && windowHolds);
}

}  // namespace kelvara::ui
