/*
 * Opens the operator's guide window and supplies the guide text and the shortcut list.
 * OperatorGuideText reads the README from the built-in resources and passes it through
 * OperatorGuide. ShowOperatorGuide builds the window on its first call and later finds it again by
 * object name.
 */
#include "ui/help/HelpWindow.h"

#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/help/OperatorGuide.h"

// The README is built into the library; a static library's resources must be registered by name.
static void RegisterHelpResources() { Q_INIT_RESOURCE(help); }

namespace kelvara::ui {

std::string OperatorGuideText() {
    RegisterHelpResources();
    QFile readme(QStringLiteral(":/help/README.md"));
    // A README that cannot be opened gives "", which ShowOperatorGuide replaces with a short
    // notice.
    if (!readme.open(QIODevice::ReadOnly)) return {};
    const QByteArray markdown = readme.readAll();
    return OperatorGuide(std::string_view(markdown.constData(), static_cast<std::size_t>(markdown.size())));
}

void ShowOperatorGuide(QWidget* window) {
    // Only a direct child with this name counts, so later calls reuse the window and do not read
    // the text again.
    auto* help = window->findChild<QWidget*>(QStringLiteral("frmHelp"), Qt::FindDirectChildrenOnly);
    if (!help) {
        help = new QWidget(window, Qt::Window);
        help->setObjectName(QStringLiteral("frmHelp"));
        help->setWindowTitle(QStringLiteral("Kelvara - operator's guide"));
        auto* layout = new QVBoxLayout(help);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* text = new QTextBrowser(help);
        text->setObjectName(QStringLiteral("tbGuide"));
        text->setOpenExternalLinks(true);
        const std::string guide = OperatorGuideText();
        text->setMarkdown(guide.empty() ? QStringLiteral("The guide is not built into this program; see README.md.")
                                        : QString::fromStdString(guide));
        layout->addWidget(text);
        help->resize(760, 640);
    }
    // raise and activateWindow bring a guide that is already open to the front.
    help->show();
    help->raise();
    help->activateWindow();
}

const char* ShortcutsText() {
    // Each line is a key, a tab, then what the key does.
    return "F5\tGO: start the volt-ampere sweep\n"
           "Esc\tSTOP: stop the running sweep\n"
           "Ctrl+L\tAdd to Log: one row of the telemetry log\n"
           "Ctrl+S\tSave the diagram (chart window)\n"
           "Ctrl+H\tHistory: the runs measured so far\n"
           "F1\tthis guide\n"
           "Ctrl+Delete\tservice view on and off\n"
           "Tab\tnext page, while the service view shows the tabs";
}

}  // namespace kelvara::ui
