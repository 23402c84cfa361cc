#include "app/qt/page_control.h"

#include <QEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <algorithm>
#include <vector>

namespace app {
namespace {

// The text split at the space that makes its wider line the narrowest.
QString broken(const QString& text, const QFontMetrics& metrics) {
    QString best = text;
    int best_width = metrics.horizontalAdvance(text);
    for (qsizetype at = text.indexOf(' '); at > 0; at = text.indexOf(' ', at + 1)) {
        const QString first = text.left(at);
        const QString second = text.mid(at + 1).trimmed();
        if (second.isEmpty())
            continue;
        const int width =
            std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
        if (width < best_width) {
            best_width = width;
            best = first + '\n' + second;
        }
    }
    return best;
}

int widest_line(const QString& text, const QFontMetrics& metrics) {
    int widest = 0;
    for (const QString& line : text.split('\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

bool any_broken(const QStringList& texts) {
    return std::any_of(texts.begin(), texts.end(),
                       [](const QString& text) { return text.contains('\n'); });
}

}  // namespace

PageTabBar::PageTabBar(QWidget* parent) : QTabBar(parent) {
    setObjectName(QStringLiteral("PageTabBar"));
}

int PageTabBar::room() const {
    // The bar is as wide as the page control that holds it.
    return parentWidget() != nullptr ? parentWidget()->width() : width();
}

QStringList PageTabBar::shown_texts() const {
    // Asked for once per tab on every layout of the bar, and shaping the texts is what it
    // costs: worked out once for the texts, font and room it was asked for.
    QStringList texts;
    for (int i = 0; i < count(); ++i)
        texts << tabText(i);
    const QFont shown_font = font();
    const int width = room();
    if (shown_.valid && shown_.texts == texts && shown_.font == shown_font && shown_.room == width)
        return shown_.shown;
    shown_ = {.valid = true,
              .texts = texts,
              .font = shown_font,
              .room = width,
              .shown = fitted(texts, width)};
    return shown_.shown;
}

QStringList PageTabBar::fitted(QStringList texts, int width) const {
    int total = 0;
    for (int i = 0; i < count(); ++i)
        total += QTabBar::tabSizeHint(i).width();
    if (total <= width)
        return texts;
    const QFontMetrics metrics = fontMetrics();
    std::vector<int> saving;
    for (const QString& text : texts)
        saving.push_back(metrics.horizontalAdvance(text) -
                         widest_line(broken(text, metrics), metrics));
    while (total > width) {
        const auto most = std::max_element(saving.begin(), saving.end());
        if (most == saving.end() || *most <= 0)
            break;
        const auto index = static_cast<qsizetype>(most - saving.begin());
        texts[index] = broken(texts[index], metrics);
        total -= *most;
        *most = 0;
    }
    return texts;
}

void PageTabBar::changeEvent(QEvent* event) {
    // The style decides the tabs' room around their texts.
    if (event->type() == QEvent::StyleChange)
        shown_.valid = false;
    QTabBar::changeEvent(event);
}

QSize PageTabBar::tabSizeHint(int index) const {
    QSize size = QTabBar::tabSizeHint(index);
    const QStringList texts = shown_texts();
    if (!any_broken(texts))
        return size;
    // One more line for every tab, so that the tabs keep one height.
    const QFontMetrics metrics = fontMetrics();
    size.setHeight(size.height() + metrics.lineSpacing());
    const QString& text = texts[index];
    if (text.contains('\n')) {
        size.setWidth(size.width() - metrics.horizontalAdvance(tabText(index)) +
                      widest_line(text, metrics));
    }
    return size;
}

void PageTabBar::paintEvent(QPaintEvent* event) {
    const QStringList texts = shown_texts();
    if (!any_broken(texts)) {
        QTabBar::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    const auto draw = [&](int index) {
        QStyleOptionTab option;
        initStyleOption(&option, index);
        option.text.clear();
        painter.drawControl(QStyle::CE_TabBarTab, option);
        const QRect text_rect = style()->subElementRect(QStyle::SE_TabBarTabText, &option, this);
        painter.setPen(palette().color(isTabEnabled(index) ? QPalette::Active : QPalette::Disabled,
                                       QPalette::WindowText));
        painter.drawText(text_rect, Qt::AlignCenter, texts[index]);
    };
    // The current tab last: it overlaps its neighbours.
    for (int i = 0; i < count(); ++i) {
        if (i != currentIndex())
            draw(i);
    }
    if (currentIndex() >= 0)
        draw(currentIndex());
}

PageControl::PageControl(QWidget* parent) : QTabWidget(parent) {
    bar_ = new PageTabBar(this);
    setTabBar(bar_);
}

}  // namespace app
