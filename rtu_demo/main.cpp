#include <QApplication>

#include "rtu_demo/main_window.h"
#include "rtu_demo/qt_error_report.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(rtu_demo::kApplicationTitle));
    rtu_demo::Tmainform window;
    window.show();
    return QApplication::exec();
}
