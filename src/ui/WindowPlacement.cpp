/*
 * Keeps top-level window placements in an INI settings file and puts them back on a visible
 * screen. SavePlacement writes the normal client rectangle and a maximized flag under the window's
 * section. RestorePlacement reads them back, measures the window's current frame margins and
 * passes both, with every screen's available area, to FitOnScreen, which chooses an area and
 * clamps the rectangle into it. CentreOnScreen moves a window to the middle of its screen without
 * reading the file.
 */
#include "ui/WindowPlacement.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

QString SettingsFilePath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // When Qt reports no configuration location, a fixed folder under home is used so that a path
    // is still returned.
    if (folder.isEmpty()) folder = QDir::homePath() + QStringLiteral("/.config/kelvara");
    return QDir(folder).filePath(QStringLiteral("Kelvara.cfg"));
}

namespace {

// Client rectangle and state as the file keeps them: plain numbers a person can read and edit.
struct Placement {
    QRect normal;
    bool maximized = false;
};

// Pixel area shared by the two rectangles, 0 when they do not meet; used only to rank the screens.
int Overlap(const QRect& a, const QRect& b) {
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : common.width() * common.height();
}

}  // namespace

QRect FitOnScreen(const QRect& client, const QMargins& frame, const QList<QRect>& areas) {
    if (areas.isEmpty()) return client;
    const QRect outer = client.marginsAdded(frame);
    QRect area = areas.front();
    for (const QRect& a : areas) {
        // Strictly greater keeps the earlier area on a tie, so a window that touches no screen at
        // all lands on the first one.
        if (Overlap(outer, a) > Overlap(outer, area)) area = a;
    }
    // The room is the area less the frame, so that the title bar and borders fit as well as the
    // client. Example: area 0,0 1920x1040, frame 8,30,8,8, client at 1800,100 sized 400x300: room
    // runs 8..1911 by 30..1031, the size stays 400x300, and the right edge 2199 is moved to 1911,
    // giving left 1512.
    const QRect room = area.marginsRemoved(frame);
    // The size is bounded first; after that, the moves to the left and top run last, so an
    // oversized client still keeps its top-left corner inside the room.
    QRect fitted(client.topLeft(), client.size().boundedTo(room.size()));
    if (fitted.right() > room.right()) fitted.moveRight(room.right());
    if (fitted.bottom() > room.bottom()) fitted.moveBottom(room.bottom());
    if (fitted.left() < room.left()) fitted.moveLeft(room.left());
    if (fitted.top() < room.top()) fitted.moveTop(room.top());
    return fitted;
}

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
    // A key that is missing or not a number, or a width or height of zero or below, counts as
    // nothing stored.
    if (!(okL && okT && okW && okH) || width <= 0 || height <= 0) return false;
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) areas.push_back(screen->availableGeometry());
    // Margins are the gaps between the frame and client rectangles as the window reports them now.
    const QMargins frame(window->geometry().left() - window->frameGeometry().left(),
                         window->geometry().top() - window->frameGeometry().top(),
                         window->frameGeometry().right() - window->geometry().right(),
                         window->frameGeometry().bottom() - window->geometry().bottom());
    // Client rectangle in, client rectangle out: a frame position stored and restored as the
    // client's would shift the window by the title bar's height on every start.
    window->setGeometry(FitOnScreen(QRect(left, top, width, height), frame, areas));
    // Compared without case, so a hand-edited "Maximized" still counts; the normal rectangle is
    // set first so that leaving maximized returns to it.
    if (state.compare(QLatin1String("maximized"), Qt::CaseInsensitive) == 0) {
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    }
    return true;
}

void SavePlacement(const QWidget* window, const QString& section) {
    QSettings settings(SettingsFilePath(), QSettings::IniFormat);
    const bool maximized = window->isMaximized();
    // When maximized, the normal geometry is stored rather than the full-screen one, so a restore
    // gets back the size to return to.
    const QRect normal = maximized ? window->normalGeometry() : window->geometry();
    settings.beginGroup(section);
    settings.setValue(QStringLiteral("Left"), normal.left());
    settings.setValue(QStringLiteral("Top"), normal.top());
    settings.setValue(QStringLiteral("Width"), normal.width());
    settings.setValue(QStringLiteral("Height"), normal.height());
    settings.setValue(QStringLiteral("State"), maximized ? QStringLiteral("maximized") : QStringLiteral("normal"));
    settings.endGroup();
    // Written to disk at once, not left to whenever the QSettings object gets around to it.
    settings.sync();
}

void CentreOnScreen(QWidget* window) {
    // A window not yet placed may report no screen; then the primary screen is used, and with none
    // at all the window is not moved.
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QSize frame = window->frameGeometry().size();
    // Centres the framed outer rectangle, not the client, so borders and title bar are counted in.
    window->move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
}
