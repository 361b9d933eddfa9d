#pragma once
// A dot-matrix LED display: a fixed number of 5 x 7 character cells on black, the text aligned to
// the right. A decimal point or comma sits between two cells, as on a numeric LED display, so
// "150.00" fills five cells. Text longer than the cells is drawn narrower rather than cut, so a
// large value is never shown as a wrong small one.
#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "ui/widgets/BackgroundCache.h"

class LedMatrix : public QWidget {
    Q_OBJECT
public:
    explicit LedMatrix(int cells, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    int cells() const { return cells_; }
    void setLitColor(const QColor& color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int cells_;
    QString text_;
    QColor lit_;
    struct DotSprites {
        double radius = 0;
        QColor color;
        double dpr = 0;
        QPixmap on, off, point;
        // Whole character cells, drawn once from the dots: a repaint stamps one per character.
        QHash<char16_t, QPixmap> cells;
    };
    DotSprites dots_;
    BackgroundCache frame_;
};
