#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace quillet {

// One alert as the user sees it. A dialog is application-modal and blocks until
// answered; a sheet is window-modal on the main window and the program goes on.
struct Alert {
    enum class Kind { Dialog, Sheet };
    Kind kind = Kind::Dialog;
    QString title;
    QString text;
    QStringList buttons; // the first is the default one
    // What the answer is about, for whoever reads it (e.g. "UPGRADE").
    QString context;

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
