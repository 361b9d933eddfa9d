#pragma once
// qcustomplot.h writes Qt's lower-case keywords, which this project switches off (the device
// headers name a parameter "signals"): they are lent to it for its own declarations only.
// Include this after any device header, never before one.
#define signals Q_SIGNALS
#define slots Q_SLOTS
#include <qcustomplot.h>
#undef signals
#undef slots
