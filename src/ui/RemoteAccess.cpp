/*
 * Owns the bench fronts for the window, loads and saves the operator's choice in the settings
 * file's "RemoteAccess" section, and keeps a status text. Apply checks a choice with ChooseFronts,
 * saves it, restarts the fronts and starts a poll timer while they run. Refresh stores the latest
 * recording status for the I/O thread under a mutex, then emits statusChanged only when the text
 * differs from the last one sent.
 */
#include "ui/RemoteAccess.h"

#include <QSettings>
#include <QTimer>

#include "measure/SessionFiles.h"
#include "platform/DiagLog.h"
#include "remote/RemoteToken.h"
#include "ui/WindowPlacement.h"

#ifndef KELVARA_VERSION
// Used when the build defines no version; it names the program in the session files' header and
// the fronts.
#define KELVARA_VERSION "0"
#endif

namespace kelvara::ui {
namespace {

const QString kSection = QStringLiteral("RemoteAccess");
// Clients come and go on the I/O thread; the status line looks this often while the fronts run.
constexpr int kStatusPollMs = 500;

}  // namespace

RemoteAccess::RemoteAccess(measure::BenchSession& session, std::function<remote::RecordingStatus()> recording,
                           QObject* parent)
    : QObject(parent),
      recording_(std::move(recording)),
      fronts_(session, {{measure::SessionsRoot(), std::string("kelvara ") + KELVARA_VERSION}, KELVARA_VERSION, {},
                        [shown = recordingShown_] {
                            // The lambda holds its own copy of the shared pointer, taken while
                            // fronts_ is constructed; recordingShown_ is declared before fronts_,
                            // so it already exists then. The mutex is shared with Refresh, which
                            // writes the status on the window's thread.
                            std::lock_guard lock(shown->mutex);
                            return shown->status;
                        }}) {
    // Parented to this object; started only by Apply when the fronts are running.
    poll_ = new QTimer(this);
    poll_->setInterval(kStatusPollMs);
    connect(poll_, &QTimer::timeout, this, [this] { Refresh(); });
}

// Stops the fronts in the destructor body, before any member is destroyed.
RemoteAccess::~RemoteAccess() { fronts_.Stop(); }

RemoteAccessSettings RemoteAccess::Load() {
    QSettings file(SettingsFilePath(), QSettings::IniFormat);
    file.beginGroup(kSection);
    RemoteAccessSettings s;
    // Reads a text key trimmed, falling back to the struct's default when the key is absent.
    auto text = [&file](const char* key, const std::string& fallback) {
        return file.value(QLatin1String(key), QString::fromStdString(fallback)).toString().trimmed().toStdString();
    };
    // Each key falls back to RemoteAccessSettings' own default, so a missing file gives the
    // struct's defaults.
    s.enabled = file.value(QStringLiteral("Enabled"), s.enabled).toBool();
    s.scpi = file.value(QStringLiteral("Scpi"), s.scpi).toBool();
    s.scpiAddress = text("ScpiAddress", s.scpiAddress);
    s.http = file.value(QStringLiteral("Http"), s.http).toBool();
    s.httpAddress = text("HttpAddress", s.httpAddress);
    s.mqtt = file.value(QStringLiteral("Mqtt"), s.mqtt).toBool();
    s.mqttUrl = text("MqttUrl", s.mqttUrl);
    s.allowRemote = file.value(QStringLiteral("AllowOtherComputers"), s.allowRemote).toBool();
    return s;
}

void RemoteAccess::Save(const RemoteAccessSettings& s) {
    QSettings file(SettingsFilePath(), QSettings::IniFormat);
    file.beginGroup(kSection);
    file.setValue(QStringLiteral("Enabled"), s.enabled);
    file.setValue(QStringLiteral("Scpi"), s.scpi);
    file.setValue(QStringLiteral("ScpiAddress"), QString::fromStdString(s.scpiAddress));
    file.setValue(QStringLiteral("Http"), s.http);
    file.setValue(QStringLiteral("HttpAddress"), QString::fromStdString(s.httpAddress));
    file.setValue(QStringLiteral("Mqtt"), s.mqtt);
    file.setValue(QStringLiteral("MqttUrl"), QString::fromStdString(s.mqttUrl));
    file.setValue(QStringLiteral("AllowOtherComputers"), s.allowRemote);
    file.endGroup();
    // Writes to disk now rather than when the QSettings object goes away.
    file.sync();
}

void RemoteAccess::StartRemembered() {
    const RemoteAccessSettings remembered = Load();
    // Kept even when disabled or refused, so the dialog shows the remembered choice.
    settings_ = remembered;
    if (!remembered.enabled) return;
    const std::vector<std::string> problems = Apply(remembered);
    for (const std::string& p : problems) DiagLog::SendValue("remote access: the remembered choice", p);
    if (!problems.empty()) {
        // Said on the status line, not started: the file was edited by hand or a front's rule changed.
        starts_ = {{"Remote access", "", problems.front()}};
        Refresh();
    }
}

std::vector<std::string> RemoteAccess::Apply(const RemoteAccessSettings& settings) {
    std::vector<std::string> problems;
    std::optional<remote::FrontsChoice> choice;
    if (settings.enabled) {
        choice = ChooseFronts(settings, &problems);
        if (choice && settings.allowRemote) {
            std::string error;
            // A token is loaded or created only when other computers may connect; failing that,
            // the error counts as a problem.
            const auto token = remote::LoadOrCreateRemoteToken(remote::RemoteTokenPath(remote::ConfigHome()), &error);
            if (token) choice->token = *token;
            else problems.push_back(error);
        }
        // Returns before saving or stopping anything, so a refused choice leaves the running
        // fronts as they were. When disabled, no checks run and choice stays empty, so the fronts
        // only stop.
        if (!problems.empty()) return problems;
    }
    settings_ = settings;
    Save(settings);
    // The old fronts stop before the new ones start, so their listeners are closed first.
    fronts_.Stop();
    starts_.clear();
    if (choice) {
        starts_ = fronts_.Start(*choice);
        for (const remote::FrontStart& s : starts_)
            DiagLog::SendValue("remote access: " + s.name, s.error.empty() ? "on " + s.where : "could not start: " + s.error);
    }
    Refresh();
    // The client count changes on the I/O thread without a signal, so it is polled only while
    // something runs.
    if (fronts_.Running()) poll_->start();
    else poll_->stop();
    Refresh();
    // An empty list tells the caller the choice was applied.
    return {};
}

// Leaves settings_ and the settings file untouched.
void RemoteAccess::Stop() {
    poll_->stop();
    fronts_.Stop();
    starts_.clear();
    Refresh();
}

QString RemoteAccess::StatusText() {
    return QString::fromStdString(RemoteStatusText(fronts_.Running(), fronts_.Clients(), fronts_.Lock().Current(), starts_));
}

void RemoteAccess::TakeControlBack() {
    fronts_.Lock().TakeForWindow();
    Refresh();
}

void RemoteAccess::ReleaseControl() {
    fronts_.Lock().Release(remote::ControlLock::kWindow);
    Refresh();
}

void RemoteAccess::Refresh() {
    // The callback runs outside the lock; only the move into the shared status is done under it.
    if (recording_) {
        remote::RecordingStatus now = recording_();
        std::lock_guard lock(recordingShown_->mutex);
        recordingShown_->status = std::move(now);
    }
    const QString text = StatusText();
    // Compared with the last text sent, so the 500 ms poll emits only on a change.
    if (text == shown_) return;
    shown_ = text;
    Q_EMIT statusChanged(text);
}

}  // namespace kelvara::ui
