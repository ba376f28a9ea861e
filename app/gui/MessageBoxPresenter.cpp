#include "app/gui/MessageBoxPresenter.h"

#include "model/base/EESettings.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace quillet::manager {

QMessageBox* MessageBoxPresenter::makeMessageBox(const Alert& alert, QWidget* parent,
                                                 Answer answer) {
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    const QPixmap icon(
        QString::fromStdString(resourcePath("icons/64x64/com.fernwick.Quillet.png")));
    if (icon.isNull()) {
        box->setIcon(QMessageBox::Warning);
    } else {
        box->setIconPixmap(icon);
    }
    box->setWindowTitle(QStringLiteral("Quillet"));
    // The box's image is the program's icon: it says which program asks.
    if (auto* image = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"))) {
        image->setAccessibleName(QStringLiteral("Quillet"));
    }
    // Alerts carry what sites, files and users wrote: text, never markup (a QMessageBox
    // guesses the format of its informative text on its own).
    // The informative label is made by its first text, in a format it guesses (an
    // <img> it would load at once): made with a blank first, then made plain.
    box->setTextFormat(Qt::PlainText);
    box->setText(alert.title);
    box->setInformativeText(QStringLiteral(" "));
    for (QLabel* label : box->findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
    }
    box->setInformativeText(alert.text);
    QList<QPushButton*> buttons;
    for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
        // The first button is the default; the others share one role so that Qt keeps
        // their order as given.
        QPushButton* button = box->addButton(
            alert.buttons[i].title, i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        buttons.append(button);
    }
    if (!buttons.isEmpty()) {
        box->setDefaultButton(buttons.front());
        box->setEscapeButton(buttons.size() > 1 ? buttons.at(1) : buttons.front());
    }
    // The field goes below the text, in the text's column, above the buttons (which the
    // box lays out last, across every column); Return presses the default button.
    QLineEdit* field = nullptr;
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    auto* buttonBox = box->findChild<QDialogButtonBox*>();
    if (alert.field && grid != nullptr && informative != nullptr && buttonBox != nullptr) {
        field = new QLineEdit(box);
        field->setObjectName(QStringLiteral("alertField"));
        field->setAccessibleName(alert.field->label);
        field->setPlaceholderText(alert.field->placeholder.isEmpty() ? alert.field->label
                                                                     : alert.field->placeholder);
        if (alert.field->secret) {
            // Dots as it is typed, and no input method that would see it.
            field->setEchoMode(QLineEdit::Password);
        }
        int row = 0;
        int column = 0;
        int rowSpan = 0;
        int columnSpan = 0;
        grid->getItemPosition(grid->indexOf(informative), &row, &column, &rowSpan, &columnSpan);
        grid->removeWidget(buttonBox);
        grid->addWidget(field, row + rowSpan, column, 1, columnSpan);
        grid->addItem(new QSpacerItem(0, 8, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      row + rowSpan + 1, column);
        grid->addWidget(buttonBox, grid->rowCount(), 0, 1, grid->columnCount());
        // The box gives its default button the focus as it is shown; the field takes it
        // once it is up, so typing goes there.
        QMetaObject::invokeMethod(
            field, [field] { field->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    }
    // Room for a sentence per line, as alerts on other desktops have.
    if (grid != nullptr) {
        grid->addItem(new QSpacerItem(400, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    // The answer is the role of the button clicked, found by its place: a style may
    // change a button's text (an accelerator mark).
    QPointer<QLineEdit> typed(field);
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, alert, answer, typed] {
        if (!answer) {
            return;
        }
        const qsizetype place = buttons.indexOf(box->clickedButton());
        QString text = typed ? typed->text() : QString();
        if (typed) {
            typed->clear();
        }
        answer(place >= 0 ? alert.buttons.at(place).role : alert.dismissedRole(), text);
        text.fill(QLatin1Char('\0'));
    });
    return box;
}

void MessageBoxPresenter::present(const Alert& alert, Answer answer) {
    if (alert.kind == Alert::Kind::Sheet && window_ && window_->isVisible()) {
        QMessageBox* box = makeMessageBox(alert, window_, std::move(answer));
        box->setWindowModality(Qt::WindowModal);
        box->open();
        return;
    }
    // A dialog, or a sheet with no window to hang on: application-modal.
    QMessageBox* box = makeMessageBox(alert, window_, std::move(answer));
    box->setWindowModality(Qt::ApplicationModal);
    if (alert.kind == Alert::Kind::Sheet) {
        box->open();
        return;
    }
    box->exec();
}

} // namespace quillet::manager
