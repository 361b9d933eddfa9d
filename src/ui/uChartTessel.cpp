#include "ui/uChartTessel.h"

TfrmChart::TfrmChart(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmChart"));
    setWindowTitle(QStringLiteral("Volt-Amps Diagram"));
    resize(637, 301);
}

TfrmChart::~TfrmChart() = default;
