/*
 * Builds the main window's menu bar. Its actions find their targets by object name, or the
 * RemoteAccess child by type, each time they fire, so controls created after the menu are still
 * reached. Every lambda uses the window as its context object, so Qt stops calling it once the
 * window is destroyed. The bar, menus and status label are all owned by the window.
 */
#include "ui/MainMenu.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>

#include "ui/RemoteAccess.h"
#include "ui/RemoteAccessWindow.h"
#include "ui/help/HelpWindow.h"
#include "ui/history/HistoryWindow.h"
#include "ui/uMainTessel.h"

namespace kelvara::ui {
namespace {

// A shortcut that presses one of the window's buttons, while that button is shown, enabled and,
// where given, says `when` (GO and STOP are one button).
QAction* Press(QMenu* menu, QWidget* window, const QString& text, const QKeySequence& key, const char* button,
               const QString& when = {}) {
    // The button is looked up on every trigger, so a hidden or disabled button makes the shortcut
    // do nothing.
    QAction* action = menu->addAction(text, window, [window, button, when] {
        auto* b = window->findChild<QAbstractButton*>(QLatin1String(button));
        // F5 and Esc both target btVAX; only the one whose `when` matches the button's current
        // caption clicks it, so F5 never stops a running sweep.
        if (b && b->isVisible() && b->isEnabled() && (when.isEmpty() || b->text() == when)) b->click();
    });
    action->setShortcut(key);
    return action;
}

}  // namespace

QMenuBar* BuildMainMenu(QWidget* window) {
    auto* bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("MenuBar"));
    // With a native bar the menus would leave the window and change the height the pages are
    // fitted to.
    bar->setNativeMenuBar(false);   // inside the window on every desktop: its height is fitted

    QMenu* bench = bar->addMenu(QStringLiteral("&Bench"));
    bench->setObjectName(QStringLiteral("mnBench"));
    QAction* remote = bench->addAction(QStringLiteral("&Remote access..."), window, [window] { ShowRemoteAccessDialog(window); });
    remote->setObjectName(QStringLiteral("acRemoteAccess"));
    QAction* control = bench->addAction(QStringLiteral("&Take control back"), window, [window] {
        if (auto* access = window->findChild<RemoteAccess*>()) access->TakeControlBack();
    });
    control->setObjectName(QStringLiteral("acTakeControlBack"));
    // Enabled state is recomputed each time the menu opens. The action is disabled without a
    // RemoteAccess child, when remote access is not running, or when the window already holds the
    // control lock.
    QObject::connect(bench, &QMenu::aboutToShow, window, [window, control] {
        auto* access = window->findChild<RemoteAccess*>();
        control->setEnabled(access && access->Running() && access->ControlHolder() != remote::ControlLock::kWindow);
    });

    QAction* history = bench->addAction(QStringLiteral("&History..."), window, [window] {
        // The history window gets a getter rather than a chart, so it asks each time; the getter
        // gives nullptr when the window is not a TfrmMainTessel.
        ShowHistoryWindow(window, [window]() -> TfrmChart* {
            auto* main = qobject_cast<TfrmMainTessel*>(window);
            return main ? main->Chart() : nullptr;
        });
    });
    history->setObjectName(QStringLiteral("acHistory"));
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));

    bench->addSeparator();
    Press(bench, window, QStringLiteral("Start the sweep (GO)"), Qt::Key_F5, "btVAX", QStringLiteral("GO"))
        ->setObjectName(QStringLiteral("acGo"));
    Press(bench, window, QStringLiteral("Stop the sweep (STOP)"), Qt::Key_Escape, "btVAX", QStringLiteral("STOP"))
        ->setObjectName(QStringLiteral("acStop"));
    Press(bench, window, QStringLiteral("Add to Log"), QKeySequence(Qt::CTRL | Qt::Key_L), "btAddToLog")
        ->setObjectName(QStringLiteral("acAddToLog"));

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnHelp"));
    QAction* guide = help->addAction(QStringLiteral("Operator's &guide"), window, [window] { ShowOperatorGuide(window); });
    guide->setObjectName(QStringLiteral("acGuide"));
    guide->setShortcut(Qt::Key_F1);
    help->addAction(QStringLiteral("&Keyboard shortcuts"), window, [window] {
        QMessageBox::information(window, QStringLiteral("Keyboard shortcuts"), QString::fromUtf8(ShortcutsText()));
    })->setObjectName(QStringLiteral("acShortcuts"));

    // Starts empty. The remote status text is set elsewhere, by finding the label through its
    // object name.
    auto* status = new QLabel(bar);
    status->setObjectName(QStringLiteral("lbRemoteStatus"));
    status->setContentsMargins(0, 0, 6, 0);
    bar->setCornerWidget(status, Qt::TopRightCorner);
    return bar;
}

}  // namespace kelvara::ui
