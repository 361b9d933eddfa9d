#pragma once
// A bevelled frame drawn around a group of controls. It is decoration only: it sits below its
// sibling controls and lets the mouse through.
#include <QWidget>

#include "ui/widgets/BackgroundCache.h"

class VrBorder : public QWidget {
    Q_OBJECT
public:
    explicit VrBorder(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BackgroundCache background_;
};
