#include "ui/widgets/EntrySpinBox.h"

#include "ui/EntryCheck.h"

EntrySpinBox::EntrySpinBox(const QString& field, QWidget* parent) : QSpinBox(parent), field_(field) {
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    // The value changes when the entry ends, not at each key: "300" must not pass through 3 and 30
    // on its way to being refused, and the value kept is the one before the typing.
    setKeyboardTracking(false);
}

QValidator::State EntrySpinBox::validate(QString& input, int& pos) const {
    // Whatever is typed stays on screen until the entry ends; only then is it judged.
    const QValidator::State state = QSpinBox::validate(input, pos);
    return state == QValidator::Invalid ? QValidator::Intermediate : state;
}

void EntrySpinBox::fixup(QString& input) const {
    // Called for an entry that ended unacceptable; the box then returns to its value.
    QString typed = input;
    if (!prefix().isEmpty() && typed.startsWith(prefix())) typed.remove(0, prefix().size());
    if (!suffix().isEmpty() && typed.endsWith(suffix())) typed.chop(suffix().size());
    auto* self = const_cast<EntrySpinBox*>(this);
    Q_EMIT self->entryRefused(EntryRefusedText(field_, typed, minimum(), maximum(), value()));
}
