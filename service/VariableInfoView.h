#pragma once

// The panel of a snippet, a global variable, or one of their two folders: the name as
// a template refers to it, and the kind's image and window title.

#include "service/InfoView.h"

class QLabel;

namespace quillet::lookwell {

class VariableInfoView : public InfoView {
    Q_OBJECT
  public:
    explicit VariableInfoView(ItemFileSystem& fileSystem, QWidget* parent = nullptr);

    void setFilePath(const QString& path) override;

  private:
    QLabel* variableName_ = nullptr;
    QLabel* description_ = nullptr;
};

} // namespace quillet::lookwell
