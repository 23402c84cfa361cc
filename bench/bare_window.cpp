// The reference of startup_bench: a bare Qt Widgets window of servocfg's size with a menu
// bar, nothing else; with the argument "zh" its captions are Chinese, as servocfg's are. With
// SERVOCFG_REPORT_FIRST_FRAME set it writes "first frame" to stderr once its first frame is
// painted, as servocfg does.
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <cstdlib>

namespace {

class FirstFrame final : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [] {
                static const char kLine[] = "first frame\n";
                [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
            });
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    const bool chinese = argc > 1 && QString::fromLatin1(argv[1]) == QLatin1String("zh");
    window.setWindowTitle(chinese ? QString::fromUtf8("空白窗口") : QStringLiteral("bare window"));
    const char* const menus[2][3] = {{"File", "Options", "About"}, {"文件", "选项", "关于"}};
    for (const char* menu : menus[chinese ? 1 : 0])
        window.menuBar()->addMenu(QString::fromUtf8(menu));
    window.setCentralWidget(new QWidget);
    window.resize(702, 610);
    FirstFrame report;
    if (std::getenv("SERVOCFG_REPORT_FIRST_FRAME") != nullptr)
        window.installEventFilter(&report);
    window.show();
    return QApplication::exec();
}
