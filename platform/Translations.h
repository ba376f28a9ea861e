#pragma once

// The texts of a program in the user's language. Qt's own translations (qtbase: the
// standard buttons, the line edits' menus) come from Qt's translations folder, the
// program's from the resources folder's translations/ ("quillet_de.qm"). The language
// is the system locale's (LANGUAGE, LC_ALL, LC_MESSAGES, LANG, as QLocale reads them);
// English needs no catalog.

#include <QLocale>
#include <QString>

class QCoreApplication;

namespace quillet {

// Installs the translators of `catalog` ("quillet", "lookwell") for `locale` into the
// application; returns the language whose catalog was loaded ("de"), "" for none.
QString installTranslations(QCoreApplication& application, const QString& catalog,
                            const QLocale& locale = QLocale::system());

// The folder the programs' catalogs are read from: translations/ among the resources.
QString translationsFolder();

} // namespace quillet
