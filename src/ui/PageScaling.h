#pragma once
// The generator page grows with the window: every named control keeps its place and size in
// proportion, and the LED digits and texts grow with them. At the page's own size (or smaller)
// everything stands exactly where it was built.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSizeF>
#include <functional>
#include <vector>

class QWidget;

namespace kelvara::ui {

// The factor the page's contents are drawn at: as large as both the width and the height allow,
// never below 1.
double PageScale(QSizeF page, QSizeF design);
// A rectangle of the page's design at that factor (edges rounded, so neighbours stay neighbours).
QRect ScaledRect(const QRect& design, double scale);

class PageScaler : public QObject {
public:
    // Takes the design geometry and fonts of `page`'s named descendants as they are now.
    // `designSize` gives the page's design size for the present layout (it changes with the mode);
    // `heightMargin` is the part of the page's height below it that does not grow (frame edges).
    PageScaler(QWidget* page, std::function<QSizeF()> designSize, int heightMargin);
    double Scale() const { return scale_; }
    // A control's geometry as it was built (its present one when it is not one of the page's).
    QRect DesignGeometry(const QWidget* widget) const;
    // Fits the contents to the page's present size.
    void Apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        QPointer<QWidget> widget;
        QRect geometry;
        double points;   // <= 0: a font in pixels, left as it is
    };
    QWidget* page_;
    std::function<QSizeF()> designSize_;
    int heightMargin_;
    std::vector<Item> items_;
    double scale_ = 1.0;
};

}  // namespace kelvara::ui
