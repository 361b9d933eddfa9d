#pragma once
// The dark instrument desk behind the generator page: a brushed, slightly lit surface.
#include <QWidget>

class DeskTop : public QWidget {
    Q_OBJECT
public:
    explicit DeskTop(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
