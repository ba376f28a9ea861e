#pragma once

// Puts a question to the user and waits for the answer. The panels ask through this
// one seam, so tests answer without a dialog on screen.

#include "Alert.h"

class QWidget;

namespace quillet {

// A panel's question: the Alert's title, text, style and buttons (its kind is always a
// sheet on the panel).
class PanelAlertPresenter {
  public:
    virtual ~PanelAlertPresenter() = default;
    // Shows the alert modally over `window` and returns the index of the button the
    // user chose; the last button when the alert is dismissed (Escape).
    virtual int runModal(QWidget* window, const Alert& alert) = 0;
};

// A QMessageBox, modal to the panel it belongs to.
class MessageBoxAlertPresenter final : public PanelAlertPresenter {
  public:
    int runModal(QWidget* window, const Alert& alert) override;
};

} // namespace quillet
