#pragma once
// A recessed panel that holds the matrix displays of one row (HOT, COLD, GEN, LOAD).
#include <QWidget>

#include "ui/widgets/BackgroundCache.h"

class DisplayBlock : public QWidget {
    Q_OBJECT
public:
    explicit DisplayBlock(QWidget* parent = nullptr);
    // Shows or hides every control inside the block, the block itself stays.
    void setContentsVisible(bool visible);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BackgroundCache background_;
};
