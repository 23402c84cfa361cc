#include "app/qt/caption_font.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QResource>
#include <QStringList>

namespace app {

namespace {

QString& added_family() {
    static QString family;
    return family;
}

}  // namespace

QString caption_font_family() {
    return added_family();
}

void use_caption_font() {
    static bool tried = false;
    if (tried || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    tried = true;
    // The resource is stored uncompressed: the font database reads it where it lies.
    const QResource resource(QStringLiteral(":/fonts/servocfg-captions.otf"));
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
        return;
    const int id = QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
        reinterpret_cast<const char*>(resource.data()), static_cast<qsizetype>(resource.size())));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        return;
    added_family() = families.front();
    QApplication::setFont(with_caption_font(QApplication::font()));
}

QFont with_caption_font(QFont font) {
    if (added_family().isEmpty())
        return font;
    // The family the font resolves to, by its own name: a name the system has no font of
    // ("Sans Serif", a family not installed) would leave the caption font first in the list,
    // and its metrics would lay out Latin text too.
    font.setFamilies({QFontInfo(font).family(), added_family()});
    return font;
}

// As the application is made, before any widget.
Q_COREAPP_STARTUP_FUNCTION(use_caption_font)

}  // namespace app
