// An LED label draws upright single-line text from cached pictures of its characters, and other
// text laid out whole. Both must put the text in the same place, and a change of text or state
// must never leave a picture of the old one on the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <cstdlib>

#include "ui/widgets/LedLabel.h"

namespace {

QImage Fresh(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// What the window's backing store holds for the widget: the result of every repaint so far.
QImage OnScreen(QWidget& widget) {
    QWidget* top = widget.window();
    const QPoint at = widget.mapTo(top, QPoint(0, 0));
    return top->screen()->grabWindow(top->winId(), at.x(), at.y(), widget.width(), widget.height()).toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The pixels that differ from the top-left corner, which no text reaches.
QRect InkBox(const QImage& image) {
    const QRgb background = image.pixel(0, 0);
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) box |= QRect(x, y, 1, 1);
    return box;
}

void Settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

}  // namespace

TEST(LedRepaint, CachedCharactersSitWhereTheLaidOutTextSits) {
    // The laid-out path as a reference: a wrapped label writes from the left, a label turned a
    // full circle centred.
    struct Case {
        Qt::Alignment align;
        void (*reference)(LedLabel&);
    };
    const Case cases[] = {
        {Qt::AlignLeft | Qt::AlignVCenter, [](LedLabel& l) { l.setWordWrap(true); }},
        {Qt::AlignCenter, [](LedLabel& l) { l.setRotation(360); }},
    };
    for (const Case& c : cases) {
        LedLabel cached(QStringLiteral("U = -12.345 V"));
        LedLabel laidOut(QStringLiteral("U = -12.345 V"));
        c.reference(laidOut);
        for (LedLabel* label : {&cached, &laidOut}) {
            label->setAlignment(c.align);
            label->resize(200, 22);
        }
        const QRect a = InkBox(Fresh(cached));
        const QRect b = InkBox(Fresh(laidOut));
        ASSERT_FALSE(a.isEmpty());
        // Sideways the characters' own advances may add up a pixel or two apart from the shaped
        // line's width; upright they share the line's height exactly.
        EXPECT_LE(std::abs(a.left() - b.left()), 2) << int(c.align);
        EXPECT_LE(std::abs(a.right() - b.right()), 2) << int(c.align);
        EXPECT_LE(std::abs(a.top() - b.top()), 1) << int(c.align);
        EXPECT_LE(std::abs(a.bottom() - b.bottom()), 1) << int(c.align);
    }
}

TEST(LedRepaint, LabelAfterEachChangeShowsWhatAFullPaintDraws) {
    QWidget top;
    top.resize(220, 40);
    LedLabel label(QStringLiteral("U = 1.234 V"), &top);
    label.setGeometry(10, 10, 170, 18);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    Settle();
    for (const char* text : {"U = 1.235 V", "U = 12.5 V", "", "KPD = 3.1 %"}) {
        label.setText(QString::fromLatin1(text));
        Settle();
        EXPECT_EQ(OnScreen(label), Fresh(label)) << "after " << text;
    }
    label.setEnabled(false);
    Settle();
    EXPECT_EQ(OnScreen(label), Fresh(label)) << "disabled";
}
