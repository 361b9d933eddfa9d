#pragma once
// Remote access as a part of a window that holds a bench session: the fronts attached as the
// window's child "RemoteAccess" (started at once when the operator left them on), the status
// line "lbRemoteStatus" kept current, the dialog shown on demand, and everything closed before
// the session goes.
#include "measure/BenchSession.h"

class QWidget;

namespace kelvara::ui {

class RemoteAccess;
class RemoteAccessDialog;

RemoteAccess* AttachRemoteAccess(QWidget* window, measure::BenchSession& session);
// Closes the dialog and every front (bounded waits); call before the session goes.
void DetachRemoteAccess(QWidget* window);
void ShowRemoteAccessDialog(QWidget* window);
// The dialog while it is open, else null.
RemoteAccessDialog* ShownRemoteAccessDialog(QWidget* window);

}  // namespace kelvara::ui
