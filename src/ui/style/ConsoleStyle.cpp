#include "ui/style/ConsoleStyle.h"

#include <QApplication>
#include <QFile>
#include <QStyleFactory>

#include "platform/DiagLog.h"

// Resources of a static library are registered by hand (outside any namespace).
static void RegisterStyleResources() { Q_INIT_RESOURCE(style); }

bool ApplyConsoleStyle(QApplication& app) {
    RegisterStyleResources();
    // Fusion draws the same everywhere, so the style sheet meets the same base on every desktop.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    QFile sheet(QStringLiteral(":/style/iceberg-classico.qss"));
    if (!sheet.open(QIODevice::ReadOnly | QIODevice::Text)) {
        kelvara::DiagLog::SendValue("Style could not be set", std::string("Iceberg Classico"));
        return false;
    }
    app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    return true;
}
