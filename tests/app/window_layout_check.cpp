/*
 * Looks for controls that stick out of their area, overlap, or are too small for their text.
 * layout_problems() hands the window's visible areas to check_area(), which calls itself for group
 * boxes and tab pages. The checks append readable lines to one shared list, and an empty list
 * means that nothing was found. They measure the current geometry and fonts, so the window must
 * have its final layout before the call.
 */
#include "tests/app/window_layout_check.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>

namespace {

QString describe(const QWidget& widget) {
    const QRect at = widget.geometry();
    return QString("%1 at %2,%3 %4x%5")
        .arg(widget.objectName())
        .arg(at.x())
        .arg(at.y())
        .arg(at.width())
        .arg(at.height());
}

// Controls placed by hand: the direct children a form places, without the inner widgets
// that Qt makes for a control (a combo box's line edit, a tab widget's bar and stack).
QList<QWidget*> placed_children(const QWidget& parent) {
    QList<QWidget*> placed;
    for (QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // isVisibleTo() asks whether the child would show if its parent did, so this also works on
        // a window that is not on screen.
        if (child->isWindow() || child->objectName().isEmpty() || !child->isVisibleTo(&parent))
            continue;
        placed << child;
    }
    return placed;
}

void check_text_room(const QWidget& control, QStringList& problems) {
    const bool text_control = qobject_cast<const QLabel*>(&control) != nullptr ||
                              qobject_cast<const QAbstractButton*>(&control) != nullptr ||
                              qobject_cast<const QComboBox*>(&control) != nullptr;
    if (!text_control)
        return;
    // A wrapping label trades width for height, so its height at the present width is what counts
    // and the width check below does not apply.
    if (const auto* label = qobject_cast<const QLabel*>(&control); label && label->wordWrap()) {
        if (control.height() < label->heightForWidth(control.width()))
            problems << describe(control) + ": wrapped text needs " +
                            QString::number(label->heightForWidth(control.width())) + " high";
        return;
    }
    const int needed = control.sizeHint().width();
    if (control.width() < needed)
        problems << describe(control) + ": text needs " + QString::number(needed) + " wide";
}

void check_group_title(const QGroupBox& group, QStringList& problems) {
    // The title sits inside the frame with a small inset on either side.
    constexpr int kInset = 8;
    // A title 60 pixels wide needs a box of at least 76.
    const int needed = group.fontMetrics().horizontalAdvance(group.title()) + 2 * kInset;
    if (group.width() < needed)
        problems << describe(group) + ": title needs " + QString::number(needed) + " wide";
}

void check_area(const QWidget& area, QStringList& problems) {
    const auto controls = placed_children(area);
    for (int a = 0; a < controls.size(); ++a) {
        const QWidget& control = *controls[a];
        // geometry() is relative to the parent, as is rect(), which starts at 0,0. A control at x
        // 20 that is 90 wide leaves an area 100 wide.
        if (!area.rect().contains(control.geometry()))
            problems << describe(control) + " outside " + area.objectName();
        // Starting after a reports each pair once. Controls that merely touch do not intersect: x
        // 0 to 9 beside x 10 to 19 is fine.
        for (int b = a + 1; b < controls.size(); ++b) {
            if (control.geometry().intersects(controls[b]->geometry()))
                problems << describe(control) + " overlaps " + describe(*controls[b]);
        }
        check_text_room(control, problems);
        if (const auto* group = qobject_cast<const QGroupBox*>(&control)) {
            check_group_title(*group, problems);
            // A radio group's items are laid out by the group: only their room matters.
            if (group->objectName().startsWith("RadioGroup")) {
                for (auto* item : group->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
                    check_text_room(*item, problems);
                // Skips check_area(), which would test the items for overlap and for leaving the
                // box.
                continue;
            }
            check_area(control, problems);
        }
        if (const auto* tabs = qobject_cast<const QTabWidget*>(&control)) {
            const int needed = tabs->tabBar()->sizeHint().width();
            if (tabs->width() < needed)
                problems << describe(*tabs) + ": tabs need " + QString::number(needed) + " wide";
            // A page is laid out when it comes to the front.
            auto* pages = const_cast<QTabWidget*>(tabs);
            // Remembered because the loop brings each page to the front, and restored afterwards.
            // Handlers of currentChanged run during these switches, although the window is passed
            // as const.
            const int current = pages->currentIndex();
            for (int i = 0; i < pages->count(); ++i) {
                pages->setCurrentIndex(i);
                check_area(*pages->widget(i), problems);
            }
            pages->setCurrentIndex(current);
        }
    }
}

}  // namespace

QStringList layout_problems(const QWidget& window) {
    QStringList problems;
    for (QWidget* area : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Separate windows among the children are left out, so each needs its own call. The areas
        // themselves are not compared with the window or with each other.
        if (!area->isWindow() && !qobject_cast<QMenuBar*>(area) && area->isVisibleTo(&window))
            check_area(*area, problems);
    }
    return problems;
}
