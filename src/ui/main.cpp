// The program entry: style, main window, chart window, message loop.
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <exception>

#include "platform/DiagLog.h"
#include "platform/UserMessage.h"
#include "ui/style/ConsoleStyle.h"
#include "ui/uChartTessel.h"
#include "ui/uMainTessel.h"

namespace {

void ShowException(const QString& text) {
    kelvara::DiagLog::SendValue("Exception", text.toStdString());
    QMessageBox::critical(nullptr, QStringLiteral("Varn Kelvara"), text, QMessageBox::Ok);
}

// An exception that escapes a handler is shown and the message loop goes on.
class ConsoleApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            ShowException(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            ShowException(QString());
        }
        return false;
    }
};

// Messages the device layers raise for the operator, shown as message boxes on the GUI thread.
void InstallUserMessageBoxes(QApplication& app) {
    kelvara::SetUserMessageHandler([&app](const kelvara::UserMessage& m) {
        const QString caption = QString::fromStdString(m.caption);
        const QString text = QString::fromStdString(m.text);
        const auto icon = m.icon == kelvara::MessageIcon::Error     ? QMessageBox::Critical
                          : m.icon == kelvara::MessageIcon::Warning ? QMessageBox::Warning
                                                                    : QMessageBox::Information;
        QMetaObject::invokeMethod(
            &app,
            [caption, text, icon] {
                QMessageBox box(icon, caption, text, QMessageBox::Ok);
                box.exec();
            },
            Qt::QueuedConnection);
    });
}

// Leaves one diagnostic line when the main window (any widget of it) is first painted, with the
// time since the program entry: the start-up time a service person (and the start-up benchmark)
// can read. It watches the application's events until then, and no longer.
class FirstPaintNote final : public QObject {
public:
    FirstPaintNote(QWidget& window, const QElapsedTimer& sinceEntry) : window_(window), sinceEntry_(sinceEntry) {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &window_) {
            kelvara::DiagLog::SendValue("Main window first painted, ms after start",
                                        static_cast<long long>(sinceEntry_.elapsed()));
            qApp->removeEventFilter(this);
        }
        return false;
    }

private:
    QWidget& window_;
    const QElapsedTimer& sinceEntry_;
};

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceEntry;
    sinceEntry.start();
    ConsoleApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kelvara"));
    QApplication::setApplicationDisplayName(QStringLiteral("Varn Kelvara"));
    ApplyConsoleStyle(app);   // without it the default look stays
    InstallUserMessageBoxes(app);
    try {
        TfrmMainTessel mainWindow;
        TfrmChart chart;
        chart.setAttribute(Qt::WA_QuitOnClose, false);
        mainWindow.SetChart(&chart);
        FirstPaintNote firstPaint(mainWindow, sinceEntry);
        mainWindow.show();
        app.exec();
    } catch (const std::exception& e) {
        ShowException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowException(QString());
    }
    kelvara::SetUserMessageHandler(nullptr);
    return 0;
}
