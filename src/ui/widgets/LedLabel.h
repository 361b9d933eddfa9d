#pragma once
// A text readout in LED colours with a faint glow, optionally written at 90 degrees (the row
// captions). The "tag" dynamic property of the window description is set by the window, not here.
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QLabel>
#include <QStaticText>

class QPainter;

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

    // A readout's text changes at nearly every write; shaping it and drawing it five times then
    // cost more than the rest of the window. Upright single-line text is drawn instead from one
    // picture per character, glow included, made once for the font, colour and state in use.
    struct Glyph {
        QPixmap picture;
        qreal advance = 0;
    };
    struct GlyphStyle {
        QFont font;
        QColor color;
        bool enabled = true;
        qreal dpr = 1;
        bool operator==(const GlyphStyle&) const = default;
    };
    const Glyph& GlyphFor(QChar c, const GlyphStyle& style);
    void PaintFromGlyphs(QPainter& p, const QRectF& box, Qt::Alignment align);
    GlyphStyle glyphStyle_;
    QHash<char16_t, Glyph> glyphs_;
};
