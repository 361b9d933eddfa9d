#pragma once
// A raised panel button that casts a shadow on the desk; pressed, it sinks onto its shadow.
#include <QPushButton>

class ShadowButton : public QPushButton {
    Q_OBJECT
public:
    explicit ShadowButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
