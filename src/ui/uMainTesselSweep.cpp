// Volt-ampere sweep and the chart button: replaced by the recording work.
#include "ui/uMainTessel.h"

void TfrmMainTessel::btVAXClick() {}

void TfrmMainTessel::btChartClick() {}
