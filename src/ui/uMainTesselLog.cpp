// Telemetry log recording ("Add to Log"): replaced by the recording work.
#include "ui/uMainTessel.h"

void TfrmMainTessel::btAddToLogClick() {}

void TfrmMainTessel::WriteTelemetryRow() {}
