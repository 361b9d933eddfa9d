/*
 * Wires remote access into a main window: creates the RemoteAccess as the window's child, mirrors
 * its status into the label lbRemoteStatus, and starts the remembered choice. Other code finds
 * that object and the one dialog among the window's children, so it keeps no pointer of its own.
 */
#include "ui/RemoteAccessWindow.h"

#include <QLabel>
#include <QMenuBar>
#include <QWidget>

#include "measure/ContinuousRecorder.h"
#include "ui/RemoteAccess.h"
#include "ui/RemoteAccessDialog.h"

namespace kelvara::ui {

RemoteAccess* AttachRemoteAccess(QWidget* window, measure::BenchSession& session) {
    // The recording callback captures this pointer, so the session must outlive the RemoteAccess.
    measure::BenchSession* bench = &session;
    auto* access = new RemoteAccess(*bench, [bench] {
        const measure::RecordingStatus s = bench->Recorder().Status();
        // Copies the recorder's status into the fronts' own type, widening the row count to long
        // long.
        return remote::RecordingStatus{s.recording, s.path, static_cast<long long>(s.rowsWritten)};
    }, window);
    access->setObjectName(QStringLiteral("RemoteAccess"));
    auto* status = window->findChild<QLabel*>(QStringLiteral("lbRemoteStatus"));
    auto show = [status](const QString& text) {
        // Without the label the status is not shown, but remote access still works.
        if (!status) return;
        status->setText(text);
        status->setToolTip(text);
        if (auto* bar = qobject_cast<QMenuBar*>(status->parentWidget())) bar->adjustSize();   // the corner is laid out anew
    };
    QObject::connect(access, &RemoteAccess::statusChanged, window, show);
    // Shown before the start and again after, so the label has text in both states.
    show(access->StatusText());
    access->StartRemembered();
    show(access->StatusText());
    return access;
}

void DetachRemoteAccess(QWidget* window) {
    // The dialog holds a reference to the RemoteAccess, so it goes first.
    if (auto* dialog = ShownRemoteAccessDialog(window)) delete dialog;
    delete window->findChild<RemoteAccess*>();
}

void ShowRemoteAccessDialog(QWidget* window) {
    auto* access = window->findChild<RemoteAccess*>();
    if (!access) return;
    RemoteAccessDialog* dialog = ShownRemoteAccessDialog(window);
    if (!dialog) {
        dialog = new RemoteAccessDialog(*access, window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        // An open dialog is refilled, which drops an earlier refusal.
        dialog->Reload();
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

RemoteAccessDialog* ShownRemoteAccessDialog(QWidget* window) {
    // Direct children only, so a dialog elsewhere in the window's tree is not taken.
    return window->findChild<RemoteAccessDialog*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace kelvara::ui
