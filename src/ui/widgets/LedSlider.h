#pragma once
// The load slider, 0..255, drawn as an LED bar with a knob. valueChanged follows every move,
// including moves made by program code; `changed` fires only when the operator has finished: at
// the release after dragging the knob or clicking the track, and after each keyboard step. The
// mouse wheel and program code move it without `changed`.
#include <QSlider>

class LedSlider : public QSlider {
    Q_OBJECT
public:
    explicit LedSlider(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(160, 24); }

Q_SIGNALS:
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int ValueAt(double x) const;
    QRectF Track() const;
    bool pressed_ = false;
    int valueAtPress_ = 0;
};
