#include "app/qt/tform2.h"

#include <QLabel>

TForm2::TForm2(QWidget* owner)
    : QDialog(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QString::fromUtf8("软件信息"));
    setFixedSize(317, 224);
    struct Line {
        const char* name;
        int left;
        int top;
    };
    // Label1 is the version line; the others carry the maker's texts, written on show.
    const Line lines[] = {{"Label1", 31, 15},  {"Label2", 31, 43},  {"Label3", 31, 73},
                          {"Label5", 31, 102}, {"Label6", 32, 132}, {"Label4", 31, 170}};
    for (const auto& line : lines) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromUtf8(line.name));
        label->move(line.left, line.top);
    }
}
