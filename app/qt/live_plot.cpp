#include "app/qt/live_plot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

namespace app {

MakeLivePlot load_live_plot_module(std::string& why) {
    QStringList places{QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                                       QStringLiteral(SERVOCFG_PLOT_MODULE_FROM_BINDIR)),
                       QDir::cleanPath(QStringLiteral(SERVOCFG_PLOT_MODULE_INSTALLED))};
    places.removeDuplicates();
    QStringList failures;
    for (const QString& place : places) {
        if (!QFileInfo::exists(place)) {
            failures << place + QStringLiteral(": no such file");
            continue;
        }
        QLibrary module(place);
        // Every symbol now: one missing is an error here, not a crash when the window calls it.
        module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        // The module stays loaded when `module` goes.
        if (auto* make = reinterpret_cast<MakeLivePlot>(module.resolve(kMakeLivePlotSymbol)))
            return make;
        failures << module.errorString();
    }
    why = failures.join(QStringLiteral("; ")).toStdString();
    return nullptr;
}

}  // namespace app
