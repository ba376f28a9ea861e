#include "app/gui/MainWindow.h"

#include "app/gui/FWKSourceList.h"
#include "app/gui/ProfileViews.h"
#include "model/base/EESettings.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet::manager {

namespace {

QIcon resourceIcon(const char* name) {
    return QIcon(QString::fromStdString(resourcePath(name)));
}

// The strip below the list with the add and remove buttons, drawn as one segmented
// control.
class ListBar : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, QColor(0xf4, 0xf6, 0xf8));
        fill.setColorAt(1, QColor(0xd9, 0xde, 0xe4));
        painter.fillRect(rect(), fill);
        painter.setPen(QColor(0xa9, 0xb1, 0xbb));
        painter.drawLine(0, 0, width(), 0);
    }
};

// The strip below the profile panes.
class PaneBar : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgbF(0.19, 0.19, 0.19));
        painter.setPen(QColor::fromRgbF(0.12, 0.12, 0.12));
        painter.drawLine(0, 0, width(), 0);
    }
};

QToolButton* segment(const QIcon& icon, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(icon);
    button->setIconSize(QSize(12, 12));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setFixedSize(30, 24);
    return button;
}

} // namespace

QIcon applicationIcon() {
    QIcon fallback;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        fallback.addFile(QString::fromStdString(resourcePath("icons/" + std::to_string(size) + "x" +
                                                             std::to_string(size) +
                                                             "/com.fernwick.Quillet.png")),
                         QSize(size, size));
    }
    return QIcon::fromTheme(QStringLiteral("com.fernwick.Quillet"), fallback);
}

MainWindow::MainWindow(LoginPage& loginPage, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("siteListWindow"));
    setWindowTitle(QStringLiteral("Quillet"));
    setWindowIcon(applicationIcon());

    splitView_ = new QSplitter(Qt::Horizontal, this);
    splitView_->setObjectName(QStringLiteral("splitView"));
    splitView_->setChildrenCollapsible(false);
    splitView_->setHandleWidth(1);

    auto* left = new QWidget(splitView_);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    sourceList_ = new FWKSourceList(left);
    sourceList_->setMinimumWidth(180);
    leftLayout->addWidget(sourceList_, 1);
    auto* listBar = new ListBar(left);
    auto* listBarLayout = new QHBoxLayout(listBar);
    listBarLayout->setContentsMargins(6, 4, 6, 4);
    listBarLayout->setSpacing(0);
    add_ = segment(resourceIcon("add.png"), tr("Add a site"), listBar);
    add_->setObjectName(QStringLiteral("addSite"));
    remove_ = segment(resourceIcon("remove.png"), tr("Remove the selected site"), listBar);
    remove_->setObjectName(QStringLiteral("removeSite"));
    listBarLayout->addWidget(add_);
    listBarLayout->addWidget(remove_);
    listBarLayout->addStretch(1);
    leftLayout->addWidget(listBar);

    auto* right = new QWidget(splitView_);
    right->setFixedWidth(kRightPaneWidth);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    panes_ = new QStackedWidget(right);
    profileView_ = new ProfileView(loginPage, panes_);
    profileEditView_ = new ProfileEditView(panes_);
    panes_->addWidget(profileView_);
    panes_->addWidget(profileEditView_);
    rightLayout->addWidget(panes_, 1);
    auto* paneBar = new PaneBar(right);
    auto* paneBarLayout = new QHBoxLayout(paneBar);
    paneBarLayout->setContentsMargins(28, 8, 28, 10);
    editToggle_ = new AMDarkButton(tr("Edit"), paneBar);
    editToggle_->setObjectName(QStringLiteral("editToggle"));
    editToggle_->setCheckable(true);
    editToggle_->setIcon(resourceIcon("edit.png"));
    editToggle_->setIconSize(QSize(12, 12));
    editToggle_->setToolTip(tr("Edit the site's address, user name and password"));
    connect_ = new AMDarkButton(tr("Connect"), paneBar);
    connect_->setObjectName(QStringLiteral("connect"));
    connect_->setMinimumWidth(120);
    paneBarLayout->addWidget(editToggle_);
    paneBarLayout->addStretch(1);
    paneBarLayout->addWidget(connect_);
    rightLayout->addWidget(paneBar);

    splitView_->addWidget(left);
    splitView_->addWidget(right);
    // Only the list grows and shrinks with the window; the divider stays put.
    splitView_->setStretchFactor(0, 1);
    splitView_->setStretchFactor(1, 0);
    splitView_->handle(1)->setEnabled(false);
    setCentralWidget(splitView_);
    setMinimumSize(180 + kRightPaneWidth, 420);
    resize(660, 470);
    buildMenus();
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    newSiteAction = file->addAction(tr("&New Site"));
    newSiteAction->setShortcut(QKeySequence::New);
    removeSiteAction = file->addAction(tr("&Remove Site…"));
    file->addSeparator();
    connectAction = file->addAction(tr("&Connect"));
    connectAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+K")));
    revealAction = file->addAction(tr("&Show in File Manager"));
    revealAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    loginAction = file->addAction(tr("&Log In to Control Panel"));
    loginAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
    file->addSeparator();
    closeAction = file->addAction(tr("&Close Window"));
    closeAction->setShortcut(QKeySequence::Close);
    quitAction = file->addAction(tr("&Quit"));
    quitAction->setShortcut(QKeySequence::Quit);
    quitAction->setMenuRole(QAction::QuitRole);

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    editAction = edit->addAction(tr("&Edit Site"));
    editAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    editAction->setCheckable(true);
    edit->addSeparator();
    preferencesAction = edit->addAction(tr("&Preferences…"));
    preferencesAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    preferencesAction->setMenuRole(QAction::PreferencesRole);

    QMenu* window = menuBar()->addMenu(tr("&Window"));
    showWindowAction = window->addAction(tr("&Site List"));
    showWindowAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+0")));

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    const std::pair<const char*, const char*> links[] = {
        {"/faq/", QT_TR_NOOP("&Frequently Asked Questions")},
        {"/support/", QT_TR_NOOP("&Support")},
        {"/docs/changelog/", QT_TR_NOOP("&Release Notes")},
    };
    for (const auto& [page, title] : links) {
        QAction* link = help->addAction(tr(title));
        link->setData(QString::fromLatin1(page));
        linkActions.append(link);
    }
    help->addSeparator();
    aboutAction = help->addAction(tr("&About Quillet"));
    aboutAction->setMenuRole(QAction::AboutRole);
    // Shortcuts work while the menu bar is hidden by the desktop.
    addActions({newSiteAction, connectAction, revealAction, loginAction, closeAction, quitAction,
                editAction, preferencesAction, showWindowAction});
}

void MainWindow::closeEvent(QCloseEvent* event) {
    emit windowWillClose();
    // The program keeps running with no window; activating it again brings it back.
    hide();
    event->ignore();
}

} // namespace quillet::manager
