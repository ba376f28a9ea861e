#pragma once

#include <QIcon>
#include <QMainWindow>

class QAction;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QToolButton;

namespace quillet::manager {

class FWKSourceList;
class LoginPage;
class ProfileEditView;
class ProfileView;

// The program's icon: the desktop theme's, else the sizes among the resources.
QIcon applicationIcon();

// The site list window: the source list on the left, the profile panes on the right
// (always 421 points wide; resizing the window resizes the list), and the commands
// below them. The application controller wires the commands.
class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    static constexpr int kRightPaneWidth = 421;

    explicit MainWindow(LoginPage& loginPage, QWidget* parent = nullptr);

    FWKSourceList* sourceList() const { return sourceList_; }
    QSplitter* splitView() const { return splitView_; }
    ProfileView* profileView() const { return profileView_; }
    ProfileEditView* profileEditView() const { return profileEditView_; }
    QStackedWidget* panes() const { return panes_; }
    QToolButton* addButton() const { return add_; }
    QToolButton* removeButton() const { return remove_; }
    QPushButton* editToggle() const { return editToggle_; }
    QPushButton* connectButton() const { return connect_; }

    // Menu commands.
    QAction* newSiteAction = nullptr;
    QAction* removeSiteAction = nullptr;
    QAction* connectAction = nullptr;
    QAction* revealAction = nullptr;
    QAction* loginAction = nullptr;
    QAction* editAction = nullptr;
    QAction* preferencesAction = nullptr;
    QAction* closeAction = nullptr;
    QAction* quitAction = nullptr;
    QAction* showWindowAction = nullptr;
    QAction* aboutAction = nullptr;
    QList<QAction*> linkActions; // each with the path of its page on the maker's site in its data

  signals:
    // The window is about to close (its close button or Ctrl+W); it hides.
    void windowWillClose();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildMenus();

    FWKSourceList* sourceList_ = nullptr;
    QSplitter* splitView_ = nullptr;
    QStackedWidget* panes_ = nullptr;
    ProfileView* profileView_ = nullptr;
    ProfileEditView* profileEditView_ = nullptr;
    QToolButton* add_ = nullptr;
    QToolButton* remove_ = nullptr;
    QPushButton* editToggle_ = nullptr;
    QPushButton* connect_ = nullptr;
};

} // namespace quillet::manager
