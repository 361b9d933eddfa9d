#pragma once
// A widget's unchanging background, drawn once per size into a pixmap and then only copied where
// the widget is exposed. The panel's gradients, brushing and translucent frames lie under every
// readout; drawn afresh they cost more than the readouts themselves at each repaint.
#include <QPixmap>
#include <QRegion>
#include <functional>

class QPainter;
class QWidget;

class BackgroundCache {
public:
    // Draws `render` (in widget coordinates, onto a transparent surface) when the size or the
    // screen's pixel ratio changed, then copies the exposed part through `painter`.
    void Paint(const QWidget& widget, QPainter& painter, const QRegion& exposed,
               const std::function<void(QPainter&)>& render);

private:
    QPixmap pixmap_;
};
