/*
 * Pairs a tab bar with a stacked widget, keeping each page at the same index in pages_ and in the
 * stack. The bar is rebuilt from scratch to list only shown pages, each tab carrying its page
 * index as data. Clicking a tab switches the stack through setActivePage, and the stack's change
 * reaches listeners as activePageChanged. During a rebuild both handlers stand down, so removing
 * and re-adding tabs neither switches nor announces pages.
 */
#include "ui/widgets/HideableTabs.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

HideableTabs::HideableTabs(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("PagerTabs"));
    tabs_->setExpanding(false);
    tabs_->setDrawBase(true);
    tabs_->setFocusPolicy(Qt::NoFocus);
    stack_ = new QStackedWidget(this);
    layout->addWidget(tabs_);
    layout->addWidget(stack_, 1);
    tabs_->hide();
    connect(tabs_, &QTabBar::currentChanged, this, [this](int tab) {
        // Tab positions skip hidden pages, so the page index is read from the tab's data: with
        // page 1 hidden, tab 1 holds page 2.
        if (rebuilding_ || tab < 0) return;
        setActivePage(pages_.value(tabs_->tabData(tab).toInt()).widget);
    });
    connect(stack_, &QStackedWidget::currentChanged, this, [this](int index) {
        if (!rebuilding_) emit activePageChanged(stack_->widget(index));
    });
}

int HideableTabs::addPage(QWidget* page, const QString& caption) {
    pages_.append(Page{page, caption, true});
    stack_->addWidget(page);
    RebuildTabs();
    return pages_.size() - 1;
}

int HideableTabs::indexOf(QWidget* page) const {
    for (int i = 0; i < pages_.size(); ++i) {
        if (pages_[i].widget == page) return i;
    }
    return -1;
}

bool HideableTabs::isTabShown(int index) const { return index >= 0 && index < pages_.size() && pages_[index].shown; }

void HideableTabs::setTabShown(int index, bool shown) {
    if (index < 0 || index >= pages_.size() || pages_[index].shown == shown) return;
    pages_[index].shown = shown;
    RebuildTabs();
}

int HideableTabs::tabHeight() const { return tabs_->isHidden() ? 0 : tabs_->sizeHint().height(); }

QWidget* HideableTabs::activePage() const { return stack_->currentWidget(); }

void HideableTabs::setActivePage(QWidget* page) {
    const int index = indexOf(page);
    if (index < 0) return;
    stack_->setCurrentIndex(index);
    RebuildTabs();
}

QWidget* HideableTabs::nextShownPage() const {
    const int current = indexOf(activePage());
    // Tries each following page once, wrapping, with the active page itself last: with 4 pages and
    // page 2 active, it tries 3, 0, 1, 2.
    for (int step = 1; step <= pages_.size(); ++step) {
        const int i = (current + step) % pages_.size();
        if (pages_[i].shown) return pages_[i].widget;
    }
    return activePage();
}

void HideableTabs::RebuildTabs() {
    rebuilding_ = true;
    while (tabs_->count() > 0) tabs_->removeTab(0);
    bool any = false;
    for (int i = 0; i < pages_.size(); ++i) {
        if (!pages_[i].shown) continue;
        const int tab = tabs_->addTab(pages_[i].caption);
        tabs_->setTabData(tab, i);
        // If the active page's tab is hidden, the bar may mark another tab current, but the page
        // stays because the handler ignores changes during the rebuild.
        if (pages_[i].widget == stack_->currentWidget()) tabs_->setCurrentIndex(tab);
        any = true;
    }
    tabs_->setVisible(any);
    rebuilding_ = false;
}
