#pragma once
// The load slider, 0..255, drawn as an LED bar with a knob. valueChanged follows every move,
// including moves made by program code; `changed` fires only when the operator has finished: at
// the release after dragging the knob or clicking the track, and once the keys have been still for
// kKeyQuietMs after one or more keyboard steps. The mouse wheel and program code move it without
// `changed`.
#include <QSlider>
#include <QTimer>

class LedSlider : public QSlider {
    Q_OBJECT
public:
    explicit LedSlider(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(160, 24); }
    static constexpr int kKeyQuietMs = 300;
    // True while keyboard steps wait for the keys to be still.
    bool keyStepsPending() const { return keyQuiet_.isActive(); }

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
    int valueBeforeKeys_ = 0;
    QTimer keyQuiet_;
};
