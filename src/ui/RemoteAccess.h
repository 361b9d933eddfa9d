#pragma once
// The window's remote access: the SCPI, HTTP and MQTT fronts on the window's own bench session,
// turned on and off by the operator ("Remote access..."), the choice remembered in the settings
// file, and the status line's text (clients connected, who holds control) kept current while the
// fronts run. The fronts serve on their own I/O thread; nothing here waits on a client.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "measure/BenchSession.h"
#include "remote/BenchFronts.h"
#include "ui/RemoteAccessSettings.h"

class QTimer;

namespace kelvara::ui {

class RemoteAccess : public QObject {
    Q_OBJECT
public:
    // `recording` tells the page and the MQTT status about the window's recording: asked on this
    // thread while the fronts run, and its last answer handed to the I/O thread.
    RemoteAccess(measure::BenchSession& session, std::function<remote::RecordingStatus()> recording, QObject* parent);
    ~RemoteAccess() override;

    // The settings file's section "RemoteAccess"; the defaults (off, loopback) when absent.
    static RemoteAccessSettings Load();
    static void Save(const RemoteAccessSettings& settings);

    // Starts the fronts when the remembered choice says so (the window's start).
    void StartRemembered();
    // Checks, remembers and applies the choice: the fronts stop, and start again when enabled.
    // The problems that kept it from being applied (nothing changed then), else nothing.
    std::vector<std::string> Apply(const RemoteAccessSettings& settings);
    // Closes every front (bounded waits); the remembered choice stays.
    void Stop();

    const RemoteAccessSettings& Settings() const { return settings_; }
    bool Running() const { return fronts_.Running(); }
    const std::vector<remote::FrontStart>& Starts() const { return starts_; }
    int Clients() const { return fronts_.Clients(); }
    remote::ControlLock::Holder ControlHolder() { return fronts_.Lock().Current(); }
    QString StatusText();

    // The operator takes control from any remote client: their settings are refused (-203) until
    // ReleaseControl.
    void TakeControlBack();
    void ReleaseControl();

    Q_SIGNAL void statusChanged(const QString& text);

private:
    void Refresh();

    struct RecordingShown {
        std::mutex mutex;
        remote::RecordingStatus status;
    };
    std::function<remote::RecordingStatus()> recording_;
    std::shared_ptr<RecordingShown> recordingShown_ = std::make_shared<RecordingShown>();
    remote::BenchFronts fronts_;
    RemoteAccessSettings settings_;
    std::vector<remote::FrontStart> starts_;
    QTimer* poll_ = nullptr;
    QString shown_;
};

}  // namespace kelvara::ui
