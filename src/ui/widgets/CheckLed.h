#pragma once
// A switch shown as a square LED (on = lit). It is a checkable button, so setChecked by program
// code emits toggled just like a click does: the window's change handlers run in both cases.
#include <QAbstractButton>

class CheckLed : public QAbstractButton {
    Q_OBJECT
public:
    explicit CheckLed(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(22, 18); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
