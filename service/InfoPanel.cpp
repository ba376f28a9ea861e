/*
 * Puts the info view that fits the kind into a top-level window, as a child that Qt deletes with
 * the panel.
 */
#include "service/InfoPanel.h"

#include "service/GroupInfoView.h"
#include "service/TemplateInfoView.h"
#include "service/VariableInfoView.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace quillet::lookwell {

InfoPanel::InfoPanel(InfoPanelKind kind, ItemFileSystem& fileSystem, PanelAlertPresenter& alerts,
                     QWidget* parent)
    : QWidget(parent, Qt::Window), kind_(kind) {
    setObjectName(windowNameForPanel(kind));
    // Each kind must create a view here, since the code below and closeEvent use view_ without a
    // null test.
    switch (kind) {
    case InfoPanelKind::Template:
        view_ = new TemplateInfoView(fileSystem, this);
        break;
    case InfoPanelKind::Group:
        view_ = new GroupInfoView(fileSystem, alerts, this);
        break;
    case InfoPanelKind::Variable:
        view_ = new VariableInfoView(fileSystem, this);
        break;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    // The panel keeps the size its contents ask for: nothing in it grows usefully.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setFocusProxy(view_);
    view_->setFocus();
}

void InfoPanel::closeEvent(QCloseEvent* event) {
    // Pending changes are committed before the signal, while the view surely still exists: a
    // receiver may dispose of the panel.
    view_->commitPendingChanges();
    event->accept();
    emit windowWillClose(this);
}

} // namespace quillet::lookwell
