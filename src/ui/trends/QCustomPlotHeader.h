#pragma once
// qcustomplot.h writes Qt's lower-case keywords, which the windows switch off (src/ui/CMakeLists.txt):
// they are lent to it for its own declarations only.
#define signals Q_SIGNALS
#define slots Q_SLOTS
#include <qcustomplot.h>
#undef signals
#undef slots
