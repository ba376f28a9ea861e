#include "platform/Translations.h"

#include "model/base/EESettings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace quillet {

QString translationsFolder() {
    return QString::fromStdString(resourcePath("translations"));
}

QString installTranslations(QCoreApplication& application, const QString& catalog,
                            const QLocale& locale) {
    // Owned by the application: they live as long as it does.
    auto* qt = new QTranslator(&application);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
    } else {
        delete qt;
    }
    auto* own = new QTranslator(&application);
    if (!own->load(locale, catalog, QStringLiteral("_"), translationsFolder())) {
        delete own;
        return {};
    }
    QCoreApplication::installTranslator(own);
    // The catalog names its language as its translator wrote it ("de_DE").
    return QLocale(own->language()).name().section(QLatin1Char('_'), 0, 0);
}

} // namespace quillet
