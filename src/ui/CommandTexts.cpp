#include "ui/CommandTexts.h"

#include <QRegularExpression>
#include <cmath>
#include <cstdio>
#include <cstdlib>


std::optional<double> ReadDecimal(const QString& text, char decimalSeparator) {
    QString t = text.trimmed();
    if (decimalSeparator != '.') {
        if (t.contains(u'.')) return std::nullopt;
        t.replace(QChar(decimalSeparator), u'.');
    }
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!number.match(t).hasMatch()) return std::nullopt;
    const std::string ascii = t.toStdString();
    const double v = std::strtod(ascii.c_str(), nullptr);
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int> ReadInteger(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

std::string SetpointCommand(int side, const QString& enteredText) {
    QString value = enteredText;
    value.replace(u',', u'.');
    return kelvara::board::SetpointCommand(side == 0 ? 0 : 1, value.toStdString());
}

QString CommandText(std::string_view command) {
    return QString::fromLatin1(command.data(), static_cast<qsizetype>(command.size()));
}

QString LoadPercentText(int position) { return QString::number(position * 100 / 255) + QStringLiteral(" %"); }
