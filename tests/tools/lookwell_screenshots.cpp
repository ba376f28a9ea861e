// lookwell_screenshots FOLDER
//
// Renders Lookwell's panels for the README: mounts the demo site with the real helper
// (as the tests do), opens the real panels offscreen on its items and saves each as a
// PNG in FOLDER. scripts/screenshots-lookwell.sh runs it.
#include "LookwellTestSupport.h"
#include "platform/Translations.h"
#include "service/InfoPanel.h"
#include "service/InfoPanelRules.h"
#include "service/ItemFileSystem.h"

#include <QApplication>
#include <QPainter>
#include <cstdio>

using namespace quillet;
using namespace quillet::lookwell;
using namespace quillet::test;

namespace {

// The panel as it looks on screen, on a light backdrop with a thin edge.
QImage framed(QWidget& panel) {
    const QPixmap content = panel.grab();
    const qreal ratio = content.devicePixelRatio();
    const QSize size = content.size() / ratio;
    const int margin = 1;
    QImage image((size + QSize(2 * margin, 2 * margin)) * ratio, QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor("#9aa3ad"));
    QPainter painter(&image);
    painter.drawPixmap(margin, margin, content);
    return image;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lookwell_screenshots FOLDER\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    // In the language of LANG, as Lookwell itself shows it.
    installTranslations(application, QStringLiteral("lookwell"));
    const QString folder = QString::fromLocal8Bit(argv[1]);

    MountedVolume volume;
    if (!volume.ready()) {
        std::fprintf(stderr, "lookwell_screenshots: the demo site did not mount\n%s\n",
                     volume.helperLog().c_str());
        return 1;
    }
    std::string snippet;
    for (const auto& entry : std::filesystem::directory_iterator(volume.at("Snippets "))) {
        if (entry.path().filename().string().starts_with("snp_sidebar")) {
            snippet = "Snippets /" + entry.path().filename().string();
        }
    }

    LocalItemFileSystem fileSystem;
    ScriptedAlertPresenter alerts;
    const std::tuple<InfoPanelKind, std::string, const char*> shots[] = {
        {InfoPanelKind::Template, "site/index.php", "lookwell-template.png"},
        {InfoPanelKind::Group, "site", "lookwell-default-group.png"},
        {InfoPanelKind::Group, "news", "lookwell-group.png"},
        {InfoPanelKind::Variable, snippet, "lookwell-snippet.png"},
    };
    int status = 0;
    for (const auto& [kind, item, name] : shots) {
        InfoPanel panel(kind, fileSystem, alerts);
        panel.infoView()->setFilePath(volume.qat(item));
        panel.show();
        QApplication::processEvents();
        const QString path = folder + "/" + name;
        if (!framed(panel).save(path)) {
            std::fprintf(stderr, "lookwell_screenshots: cannot write %s\n", qPrintable(path));
            status = 1;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
    }
    // A change the site refuses: the panel says so and shows the site's value.
    volume.site().control({{"fail", {{"command", "set_php"}, {"mode", "500"}}}});
    InfoPanel panel(InfoPanelKind::Template, fileSystem, alerts);
    panel.infoView()->setFilePath(volume.qat("site/search.php"));
    panel.show();
    chooseMenuItem(panel.findChild<QComboBox*>("php_stage"), kPHPStageOutput);
    QApplication::processEvents();
    const QString refused = folder + "/lookwell-refused.png";
    if (panel.infoView()->refusalMessage().isEmpty() || !framed(panel).save(refused)) {
        std::fprintf(stderr, "lookwell_screenshots: cannot show a refused change\n");
        status = 1;
    } else {
        std::printf("%s\n", qPrintable(refused));
    }
    return status;
}
