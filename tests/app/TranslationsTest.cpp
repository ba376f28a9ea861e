// The catalogs the programs load: the one of the user's language from the resources'
// translations folder, with Qt's own for the standard buttons, and none for English.
#include "platform/Translations.h"
#include "app/gui/ProfileViews.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QTranslator>
#include <gtest/gtest.h>

namespace quillet::test {
namespace {

TEST(TranslationsTest, EachLanguageGetsItsOwnTextsAndQtsStandardButtons) {
    struct Case {
        const char* locale;
        const char* catalog;
        const char* language; // of the catalog loaded, "" for none
        const char* context;
        const char* source;
        const char* shown;
    };
    const Case cases[] = {
        {"de_DE", "quillet", "de", "quillet::manager::MainWindow", "&Log In to Control Panel",
         "Im Control Panel an&melden"},
        {"fr_FR", "quillet", "fr", "quillet::manager::MainWindow", "&Log In to Control Panel",
         "Se connecter au &panneau de contrôle"},
        {"de_AT", "lookwell", "de", "quillet::lookwell::TemplateInfoView", "Web Page (.php)",
         "Webseite (.php)"},
        {"fr_CA", "lookwell", "fr", "quillet::lookwell::TemplateInfoView", "Web Page (.php)",
         "Page web (.php)"},
        {"en_US", "quillet", "", "quillet::manager::MainWindow", "&Log In to Control Panel",
         "&Log In to Control Panel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(installTranslations(*qApp, QLatin1String(c.catalog), QLocale(c.locale)),
                  QLatin1String(c.language));
        EXPECT_EQ(QCoreApplication::translate(c.context, c.source), QString::fromUtf8(c.shown));
        if (*c.language != '\0') {
            // Qt's own, for the buttons of its dialogs.
            EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"),
                      QStringLiteral("Cancel"));
        }
        for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
            delete translator; // which takes it out of the application
        }
        EXPECT_EQ(QCoreApplication::translate(c.context, c.source), QString::fromUtf8(c.source));
    }
}

// The site's pane names its fields in small capitals; a translation's accented capital
// (the Ô of "CONTRÔLE", the Ü of "ÜBER") stands inside its caption, not cut off above.
TEST(TranslationsTest, CaptionsLeaveRoomForAccentedCapitals) {
    manager::ProfileEditView pane;
    pane.layout()->activate();
    int captions = 0;
    for (QLabel* label : pane.findChildren<QLabel*>()) {
        if (label->buddy() == nullptr) {
            continue; // not a field's caption
        }
        ++captions;
        const QFontMetrics metrics(label->font());
        const QRect room = label->contentsRect();
        const int baseline = room.top() + (room.height() - metrics.height()) / 2 + metrics.ascent();
        EXPECT_GE(baseline + metrics.boundingRect(QStringLiteral(u"CONTRÔLE ÜBER")).top(), 0)
            << label->text().toStdString();
    }
    EXPECT_GT(captions, 0);
}

} // namespace
} // namespace quillet::test
