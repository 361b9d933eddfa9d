#pragma once
// A spin box that lets any text be typed and, when the typing ends with something it cannot take
// (out of range, not a number), says so through entryRefused before it goes back to its value:
// a plain spin box swallows such keys or falls back to the old value without a word.
#include <QSpinBox>

class EntrySpinBox : public QSpinBox {
    Q_OBJECT
public:
    // field: the name the message gives the entry ("Number of Points").
    EntrySpinBox(const QString& field, QWidget* parent);
    Q_SIGNAL void entryRefused(const QString& message);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

private:
    QString field_;
};
