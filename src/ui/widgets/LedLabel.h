#pragma once
// A text readout in LED colours with a faint glow, optionally written at 90 degrees (the row
// captions). The "tag" dynamic property of the window description is set by the window, not here.
#include <QColor>
#include <QLabel>
#include <QStaticText>

class LedLabel : public QLabel {
    Q_OBJECT
public:
    explicit LedLabel(const QString& text, QWidget* parent = nullptr);

    // Degrees; 90 writes bottom to top.
    void setRotation(int degrees);
    QColor textColor() const { return color_; }
    void setTextColor(const QColor& color);
    void setPointSize(double points);
    void setBold(bool bold);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int rotation_ = 0;
    QColor color_;
    // The text laid out once per change: it is drawn five times per paint (glow and text).
    QStaticText laidOut_;
};
