#pragma once

// One panel: a window holding one info view. The view takes the keyboard first and
// hears of the window's closing, so that a change still waiting is written.

#include "service/InfoPanelRules.h"
#include "service/InfoView.h"

#include <QWidget>

namespace quillet::lookwell {

class PanelAlertPresenter;
class ItemFileSystem;

class InfoPanel : public QWidget {
    Q_OBJECT
  public:
    // The window's object name is the panel's name ("LookwellPanel", …).
    InfoPanel(InfoPanelKind kind, ItemFileSystem& fileSystem, PanelAlertPresenter& alerts,
              QWidget* parent = nullptr);

    InfoPanelKind kind() const { return kind_; }
    InfoView* infoView() const { return view_; }

  signals:
    void windowWillClose(InfoPanel* panel);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    InfoPanelKind kind_;
    InfoView* view_ = nullptr;
};

} // namespace quillet::lookwell
