#pragma once
// A page control whose tabs can be hidden one by one while the pages stay: with every tab hidden
// the tab row disappears and the active page fills the control. Hiding a tab never changes the
// active page (a page switch is the caller's decision).
#include <QList>
#include <QWidget>

class QStackedWidget;
class QTabBar;

class HideableTabs : public QWidget {
    Q_OBJECT
public:
    explicit HideableTabs(QWidget* parent = nullptr);

    int addPage(QWidget* page, const QString& caption);
    int count() const { return pages_.size(); }
    QWidget* page(int index) const { return pages_.value(index).widget; }
    int indexOf(QWidget* page) const;

    bool isTabShown(int index) const;
    void setTabShown(int index, bool shown);
    // Height of the tab row, 0 while no tab is shown.
    int tabHeight() const;

    QWidget* activePage() const;
    void setActivePage(QWidget* page);
    // The next page after the active one whose tab is shown, wrapping; the active one if none.
    QWidget* nextShownPage() const;

Q_SIGNALS:
    void activePageChanged(QWidget* page);

private:
    struct Page {
        QWidget* widget;
        QString caption;
        bool shown;
    };
    void RebuildTabs();

    QList<Page> pages_;
    QTabBar* tabs_;
    QStackedWidget* stack_;
    bool rebuilding_ = false;
};
