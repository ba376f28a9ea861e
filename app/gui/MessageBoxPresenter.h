#pragma once

#include "platform/Alert.h"

#include <QPointer>
#include <QWidget>

class QMessageBox;

namespace quillet::manager {

// Alerts as message boxes: a sheet is window-modal on the main window (open()), a
// dialog application-modal (exec()).
class MessageBoxPresenter : public AlertPresenter {
  public:
    explicit MessageBoxPresenter(QWidget* window = nullptr) : window_(window) {}
    void setWindow(QWidget* window) { window_ = window; }
    void present(const Alert& alert, Answer answer) override;

    // The message box an alert is shown in; the caller opens or runs it. The button
    // chosen is told through `answer` when the box ends.
    static QMessageBox* makeMessageBox(const Alert& alert, QWidget* parent, Answer answer);

  private:
    QPointer<QWidget> window_;
};

} // namespace quillet::manager
