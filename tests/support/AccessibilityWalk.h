#pragma once

// Two looks at a shown window that the accessibility tests of the site manager and of
// Lookwell share: the controls and images a screen reader would have no name for (as Qt's
// accessibility interfaces give it to the desktop's bridge), and the stops of the window's
// Tab chain that look the same with and without the keyboard's focus.

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace quillet::test {

inline QString describedWidget(const QWidget* widget) {
    return QStringLiteral("%1 \"%2\"")
        .arg(QLatin1String(widget->metaObject()->className()), widget->objectName());
}

// The roles of what a user works or looks at; text and containers are said otherwise.
inline bool isControlOrImage(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Tree:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::PageTabList:
    case QAccessible::Graphic:
        return true;
    default:
        return false;
    }
}

// Every control and image shown in `window` whose accessible name is empty, as
// "class "objectName"". The editor inside a spin box or combo box is the box's own part,
// which the box names.
inline QStringList unnamedControls(QWidget& window) {
    QStringList unnamed;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (widget->window() != &window || !widget->isVisibleTo(&window) ||
            qobject_cast<QAbstractSpinBox*>(widget->parentWidget()) != nullptr ||
            qobject_cast<QComboBox*>(widget->parentWidget()) != nullptr) {
            continue;
        }
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(widget);
        if (spoken != nullptr && isControlOrImage(spoken->role()) &&
            spoken->text(QAccessible::Name).trimmed().isEmpty()) {
            unnamed << describedWidget(widget);
        }
    }
    return unnamed;
}

// Walks `window`'s Tab chain once round; each stop that draws the same with the focus as
// after Tab took it away. Empty also needs at least one stop; "no focus" when Tab found none.
inline QStringList stopsWithoutVisibleFocus(QWidget& window) {
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    // A first Tab, so that the window draws the focus as it does for the keyboard.
    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &window,
                    Qt::Key_Tab);
    QStringList plain;
    std::vector<QWidget*> seen;
    for (int i = 0; i < 100; ++i) {
        QWidget* stop = QApplication::focusWidget();
        if (stop == nullptr || stop->window() != &window) {
            plain << QStringLiteral("no focus");
            break;
        }
        if (std::find(seen.begin(), seen.end(), stop) != seen.end()) {
            break; // round
        }
        seen.push_back(stop);
        const QImage focused = stop->grab().toImage();
        QTest::keyClick(stop, Qt::Key_Tab);
        QCoreApplication::processEvents();
        if (QApplication::focusWidget() == stop) {
            break; // the window's one stop
        }
        if (stop->grab().toImage() == focused) {
            plain << describedWidget(stop);
        }
    }
    return plain;
}

} // namespace quillet::test
