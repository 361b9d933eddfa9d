/*
 * A round lamp in a fixed colour, lit or dark. It holds only its colour and on state and redraws
 * when setOn changes that state.
 */
#pragma once
// A round indicator lamp (the link state).
#include <QColor>
#include <QWidget>

class UserLed : public QWidget {
    Q_OBJECT
public:
    explicit UserLed(const QColor& color, QWidget* parent = nullptr);
    bool isOn() const { return on_; }
    void setOn(bool on);
    QSize sizeHint() const override { return QSize(18, 18); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    bool on_ = false;
};
