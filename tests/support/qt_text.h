#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>

// Texts of the window as the tests compare them.
[[nodiscard]] inline QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

[[nodiscard]] inline QStringList items_of(const QComboBox& combo) {
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    return items;
}
