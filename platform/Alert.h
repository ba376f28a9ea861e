#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <concepts>
#include <functional>
#include <optional>

namespace quillet {

// One alert as the user sees it, in the site manager and in Lookwell alike. A dialog is
// application-modal and blocks until answered; a sheet is window-modal on the main
// window and the program goes on. Title and text are shown as text, never markup.
struct Alert {
    enum class Kind { Dialog, Sheet };
    enum class Style { Informational, Warning, Critical };
    // What a button does, whatever its title says. An answer is read by its role, never
    // by its title: a desktop style may mark a title with an accelerator, and a title is
    // free to change.
    enum class Role {
        Accept,       // what the alert offers or tells ("Ok", "Install Now", "Remove It")
        Cancel,       // leave things as they are for now ("Later", "Keep It", "Never mind")
        Refuse,       // no, and do not ask again ("Don't Ask Again"; "Quit" where nothing
                      // can go on without it)
        Help,         // open the page that explains the problem
        Download,     // open the page to download what is missing
        EmailSupport, // write to the maker's support
        OpenFolder,   // open the folder the alert names
    };
    struct Button {
        QString title;
        Role role = Role::Accept;
        bool operator==(const Button&) const = default;
    };
    // A line the user types into the alert (a two-factor code); its text goes with the
    // answer, and nowhere else. A secret one shows only dots as it is typed.
    struct Field {
        QString label;
        QString placeholder;
        bool secret = false;
        bool operator==(const Field&) const = default;
    };

    Kind kind = Kind::Dialog;
    QString title;
    QString text;
    QList<Button> buttons; // the first is the default one
    // What the answer is about, for whoever reads it (e.g. "UPGRADE").
    QString context;
    // The icon Lookwell's message boxes show; the site manager shows its own.
    Style style = Style::Informational;
    // None: the alert asks nothing to be typed.
    std::optional<Field> field;

    QStringList buttonTitles() const {
        QStringList titles;
        for (const Button& button : buttons) {
            titles << button.title;
        }
        return titles;
    }
    // The role of the button with this title; the answer of a dismissed alert (Escape,
    // the window closed) when no button has it.
    Role roleOf(const QString& title) const {
        for (const Button& button : buttons) {
            if (button.title == title) {
                return button.role;
            }
        }
        return dismissedRole();
    }
    // Escape answers with the second button (the first one when it is the only one),
    // as the message boxes place it; an alert without buttons shows a lone "OK".
    Role dismissedRole() const {
        if (buttons.isEmpty()) {
            return Role::Accept;
        }
        return buttons.size() > 1 ? buttons.at(1).role : buttons.front().role;
    }

    bool operator==(const Alert&) const = default;
};

// What an alert was answered with: the role of the button chosen and, for an alert with
// a field, what was typed into it ("" for none). Made from a callable that takes the role
// and the text, or the role alone (which is all most alerts are answered with).
class AlertAnswer {
  public:
    AlertAnswer() = default;
    template <typename F>
    requires std::invocable<F&, Alert::Role, const QString&> AlertAnswer(F answer)
        : answer_(std::move(answer)) {}
    template <typename F>
    requires(std::invocable<F&, Alert::Role> && !std::invocable<F&, Alert::Role, const QString&>)
        AlertAnswer(F answer)
        : answer_([answer = std::move(answer)](Alert::Role role, const QString&) mutable {
              answer(role);
          }) {}
    void operator()(Alert::Role role, const QString& typed = {}) const {
        if (answer_) {
            answer_(role, typed);
        }
    }
    explicit operator bool() const { return static_cast<bool>(answer_); }

  private:
    std::function<void(Alert::Role, const QString&)> answer_;
};

// Shows alerts. The answer is the role of the button chosen (and the text of the alert's
// field); a sheet's comes later, a dialog's before present() returns.
class AlertPresenter {
  public:
    using Answer = AlertAnswer;
    virtual ~AlertPresenter() = default;
    virtual void present(const Alert& alert, Answer answer) = 0;
};

} // namespace quillet
