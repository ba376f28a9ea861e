#pragma once

// Puts a question to the user and waits for the answer. The panels ask through this
// one seam, so tests answer without a dialog on screen.

#include "platform/Alert.h"

class QWidget;

namespace quillet::lookwell {

// A panel's question: the Alert's title, text, style and buttons (its kind is always a
// sheet on the panel).
class PanelAlertPresenter {
  public:
    virtual ~PanelAlertPresenter() = default;
    // Shows the alert modally over `window` and returns the role of the button the user
    // chose (the alert's dismissed role for Escape).
    virtual Alert::Role runModal(QWidget* window, const Alert& alert) = 0;
};

// A QMessageBox, modal to the panel it belongs to.
class MessageBoxAlertPresenter final : public PanelAlertPresenter {
  public:
    Alert::Role runModal(QWidget* window, const Alert& alert) override;
};

} // namespace quillet::lookwell
