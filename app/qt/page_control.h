#pragma once

#include <QFont>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>

namespace app {

// The tab bar of the page control. While the tabs' texts fit the bar's width on one line
// each, it is a plain tab bar. When they do not (the English captions are about half as
// long again as the Chinese ones), the tabs that gain the most are shown on two lines,
// broken at a space, until the bar fits: every tab stays visible without scroll buttons and
// no text is cut. The tab texts themselves stay as set.
class PageTabBar final : public QTabBar {
    Q_OBJECT

  public:
    explicit PageTabBar(QWidget* parent);

    // The tab texts as drawn: with a line break where a tab is shown on two lines.
    [[nodiscard]] QStringList shown_texts() const;

  protected:
    [[nodiscard]] QSize tabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    [[nodiscard]] int room() const;
    // The texts with the fewest tabs on two lines that fit in width.
    [[nodiscard]] QStringList fitted(QStringList texts, int width) const;

    // What shown_texts() last worked out, and from what.
    struct Shown {
        bool valid = false;
        QStringList texts;
        QFont font;
        int room = 0;
        QStringList shown;
    };
    mutable Shown shown_;
};

// A tab widget with that tab bar.
class PageControl final : public QTabWidget {
    Q_OBJECT

  public:
    explicit PageControl(QWidget* parent);
    [[nodiscard]] PageTabBar& page_tab_bar() const { return *bar_; }

  private:
    PageTabBar* bar_ = nullptr;
};

}  // namespace app
