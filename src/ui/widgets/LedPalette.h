#pragma once
// The colours of the instrument panel, in one place so that every LED-style control agrees.
#include <QColor>

namespace led {

inline QColor Lit() { return QColor(0x4c, 0xff, 0x7a); }          // a lit LED dot or segment
inline QColor LabelText() { return QColor(0xa8, 0xf0, 0xb4); }    // LED labels
inline QColor Dimmed() { return QColor(0x6b, 0x74, 0x70); }       // a label whose control is off
inline QColor MatrixBackground() { return QColor(0x03, 0x05, 0x04); }
inline QColor PanelDark() { return QColor(0x15, 0x19, 0x1d); }
inline QColor PanelLight() { return QColor(0x2c, 0x33, 0x3a); }
inline QColor BevelLight() { return QColor(0x5a, 0x64, 0x6e); }
inline QColor BevelDark() { return QColor(0x05, 0x06, 0x08); }

}  // namespace led
