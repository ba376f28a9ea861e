#include "service/AlertPresenter.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <vector>

namespace quillet::lookwell {

Alert::Role MessageBoxAlertPresenter::runModal(QWidget* window, const Alert& alert) {
    QMessageBox box(window);
    box.setWindowModality(Qt::WindowModal);
    switch (alert.style) {
    case Alert::Style::Informational:
        box.setIcon(QMessageBox::Information);
        break;
    case Alert::Style::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Alert::Style::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    if (auto* image = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"))) {
        image->setAccessibleName(
            alert.style == Alert::Style::Informational
                ? QCoreApplication::translate("MessageBoxAlertPresenter", "Information")
                : QCoreApplication::translate("MessageBoxAlertPresenter", "Warning"));
    }
    // Alerts name items and repeat what the site said: text, never markup.
    // The informative label is made by its first text, in a format it guesses (an
    // <img> it would load at once): made with a blank first, then made plain.
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.title);
    box.setInformativeText(QStringLiteral(" "));
    for (QLabel* label : box.findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
    }
    box.setInformativeText(alert.text);
    std::vector<QPushButton*> buttons;
    for (const Alert::Button& button : alert.buttons) {
        // The first button accepts, the others reject; the answer is the role of the
        // button clicked, found by its place whatever order the style lays them out in.
        buttons.push_back(box.addButton(button.title, buttons.empty() ? QMessageBox::AcceptRole
                                                                      : QMessageBox::RejectRole));
    }
    if (buttons.empty()) {
        buttons.push_back(box.addButton(QMessageBox::Ok));
    }
    box.setDefaultButton(buttons.front());
    box.setEscapeButton(buttons.size() > 1 ? buttons[1] : buttons.front());
    box.exec();
    const auto clicked = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    const auto place = static_cast<qsizetype>(clicked - buttons.begin());
    return place < alert.buttons.size() ? alert.buttons.at(place).role : alert.dismissedRole();
}

} // namespace quillet::lookwell
