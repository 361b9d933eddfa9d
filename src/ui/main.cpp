// The program entry: style, main window, chart window, message loop.
#include <QApplication>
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

}  // namespace

int main(int argc, char** argv) {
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
