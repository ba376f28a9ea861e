#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace quillet {

// One alert as the user sees it, in the site manager and in Lookwell alike. A dialog is
// application-modal and blocks until answered; a sheet is window-modal on the main
// window and the program goes on. Title and text are shown as text, never markup.
struct Alert {
    enum class Kind { Dialog, Sheet };
    enum class Style { Informational, Warning, Critical };
    Kind kind = Kind::Dialog;
    QString title;
    QString text;
    QStringList buttons; // the first is the default one
    // What the answer is about, for whoever reads it (e.g. "UPGRADE").
    QString context;
    // The icon Lookwell's message boxes show; the site manager shows its own.
    Style style = Style::Informational;

    bool operator==(const Alert&) const = default;
};

// Shows alerts. The answer is the title of the button chosen; a sheet's comes later,
// a dialog's before present() returns.
class AlertPresenter {
  public:
    using Answer = std::function<void(const QString& button)>;
    virtual ~AlertPresenter() = default;
    virtual void present(const Alert& alert, Answer answer) = 0;
};

} // namespace quillet
