#include "ui/WindowPlacement.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

QString SettingsFilePath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (folder.isEmpty()) folder = QDir::homePath() + QStringLiteral("/.config/kelvara");
    return QDir(folder).filePath(QStringLiteral("Kelvara.cfg"));
}

namespace {

// Client rectangle and state as the file keeps them: plain numbers a person can read and edit.
struct Placement {
    QRect normal;
    bool maximized = false;
};

bool OnSomeScreen(const QRect& r) {
    for (const QScreen* s : QGuiApplication::screens()) {
        if (s->availableGeometry().intersects(r)) return true;
    }
    return false;
}

}  // namespace

bool RestorePlacement(QWidget* window, const QString& section) {
    QSettings settings(SettingsFilePath(), QSettings::IniFormat);
    settings.beginGroup(section);
    bool okL = false, okT = false, okW = false, okH = false;
    const int left = settings.value(QStringLiteral("Left")).toInt(&okL);
    const int top = settings.value(QStringLiteral("Top")).toInt(&okT);
    const int width = settings.value(QStringLiteral("Width")).toInt(&okW);
    const int height = settings.value(QStringLiteral("Height")).toInt(&okH);
    const QString state = settings.value(QStringLiteral("State")).toString();
    settings.endGroup();
    if (!(okL && okT && okW && okH) || width <= 0 || height <= 0) return false;
    const QRect r(left, top, width, height);
    if (!OnSomeScreen(r)) return false;
    window->resize(r.size());
    window->move(r.topLeft());
    if (state.compare(QLatin1String("maximized"), Qt::CaseInsensitive) == 0) {
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    }
    return true;
}

void SavePlacement(const QWidget* window, const QString& section) {
    QSettings settings(SettingsFilePath(), QSettings::IniFormat);
    const bool maximized = window->isMaximized();
    const QRect normal = maximized ? window->normalGeometry() : QRect(window->pos(), window->size());
    settings.beginGroup(section);
    settings.setValue(QStringLiteral("Left"), normal.left());
    settings.setValue(QStringLiteral("Top"), normal.top());
    settings.setValue(QStringLiteral("Width"), normal.width());
    settings.setValue(QStringLiteral("Height"), normal.height());
    settings.setValue(QStringLiteral("State"), maximized ? QStringLiteral("maximized") : QStringLiteral("normal"));
    settings.endGroup();
    settings.sync();
}

void CentreOnScreen(QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QSize frame = window->frameGeometry().size();
    window->move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
}
