#pragma once
// The dark instrument desk behind the generator page: a brushed, slightly lit surface.
#include <QWidget>

#include "ui/widgets/BackgroundCache.h"

class DeskTop : public QWidget {
    Q_OBJECT
public:
    explicit DeskTop(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BackgroundCache background_;
};
