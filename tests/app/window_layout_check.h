#pragma once

#include <QStringList>

class QWidget;

// What the eye checks on a screenshot, for every area of a window as it stands: each control
// lies inside its group or page, no two controls of one parent overlap, and every caption,
// button text, list item, group title and page tab has the room its text needs. Returns one
// line per problem.
[[nodiscard]] QStringList layout_problems(const QWidget& window);
