#pragma once

// Puts a question to the user and waits for the answer. The panels ask through this
// one seam, so tests answer without a dialog on screen.

#include <QString>
#include <QStringList>

class QWidget;

namespace quillet {

struct Alert {
    enum class Style { Informational, Warning, Critical };
    Style style = Style::Informational;
    QString message;
    QString informativeText;
    QStringList buttons; // the first is the default one
};

class AlertPresenter {
  public:
    virtual ~AlertPresenter() = default;
    // Shows the alert modally over `window` and returns the index of the button the
    // user chose; the last button when the alert is dismissed (Escape).
    virtual int runModal(QWidget* window, const Alert& alert) = 0;
};

// A QMessageBox, modal to the panel it belongs to.
class MessageBoxAlertPresenter final : public AlertPresenter {
  public:
    int runModal(QWidget* window, const Alert& alert) override;
};

} // namespace quillet
