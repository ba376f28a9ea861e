#include "app/gui/FWKSourceList.h"

#include "app/core/SiteListModel.h"
#include "model/base/EESettings.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <cmath>

namespace quillet::manager {

namespace {

QPixmap resourcePixmap(const char* name) {
    return QPixmap(QString::fromStdString(resourcePath(name)));
}

// Draws the group title and each profile's icon and name; the view adds the spinner
// and the right-side icon.
class SourceListDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool group = index.data(SiteListModel::IsGroupRole).toBool();
        int height = std::max(group ? 26 : 24, option.fontMetrics.height() + 8);
        if (!group && !index.data(SiteListModel::DetailRole).toString().isEmpty()) {
            // A second line, for what tells the site from another of its name.
            height = std::max(36, option.fontMetrics.height() +
                                      QFontMetrics(detailFont(option.font)).height() + 8);
        }
        return {160, height};
    }

    static QFont detailFont(const QFont& font) {
        QFont smaller = font;
        smaller.setPointSizeF(smaller.pointSizeF() * 0.85);
        return smaller;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect;
        if (index.data(SiteListModel::IsGroupRole).toBool()) {
            QFont font = option.font;
            font.setBold(true);
            font.setPointSizeF(font.pointSizeF() * 0.85);
            font.setLetterSpacing(QFont::PercentageSpacing, 105);
            painter->setFont(font);
            painter->setPen(QColor(0x70, 0x7a, 0x86));
            painter->drawText(row.adjusted(10, 4, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                              index.data(Qt::DisplayRole).toString());
            painter->restore();
            return;
        }
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        if (selected) {
            // Blue while the list has the keyboard's focus, grey-blue otherwise: that
            // is where the focus shows, as in other source lists.
            const bool active = option.state.testFlag(QStyle::State_Active) &&
                                (option.widget == nullptr || option.widget->hasFocus());
            QLinearGradient fill(row.topLeft(), row.bottomLeft());
            fill.setColorAt(0, active ? QColor(0x5b, 0x9b, 0xe6) : QColor(0xa9, 0xb6, 0xc6));
            fill.setColorAt(1, active ? QColor(0x2d, 0x6f, 0xc9) : QColor(0x8b, 0x98, 0xaa));
            painter->fillRect(row, fill);
            painter->setPen(active ? QColor(0x4a, 0x8a, 0xda) : QColor(0x9a, 0xa7, 0xb8));
            painter->drawLine(row.topLeft(), row.topRight());
        }
        // The icon draws at 16 points: the representation of that size when there is one.
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        const QRect iconRect(row.left() + 18, row.top() + (row.height() - 16) / 2, 16, 16);
        icon.paint(painter, iconRect);
        // Badge space: a row with a spinner or an eject icon keeps its right end free.
        const bool badge = index.data(SiteListModel::ConnectedRole).toBool() ||
                           index.data(SiteListModel::ConnectingRole).toBool();
        const QRect text = row.adjusted(iconRect.right() + 7 - row.left(), 0, badge ? -36 : -6, 0);
        painter->setFont(option.font);
        painter->setPen(selected ? QColor(Qt::white) : option.palette.color(QPalette::Text));
        const QString fullName = index.data(Qt::DisplayRole).toString();
        const QString detail = index.data(SiteListModel::DetailRole).toString();
        if (detail.isEmpty()) {
            painter->drawText(
                text, Qt::AlignLeft | Qt::AlignVCenter,
                option.fontMetrics.elidedText(fullName, Qt::ElideRight, text.width()));
            painter->restore();
            return;
        }
        // What tells the site from another of its name: a lighter, smaller line below it.
        const QFont smaller = detailFont(option.font);
        const QFontMetrics detailMetrics(smaller);
        const int lines = option.fontMetrics.height() + detailMetrics.height();
        const int top = row.top() + (row.height() - lines) / 2;
        painter->drawText(QRect(text.left(), top, text.width(), option.fontMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(fullName, Qt::ElideRight, text.width()));
        painter->setFont(smaller);
        painter->setPen(selected ? QColor(0xdc, 0xe8, 0xf8) : QColor(0x5f, 0x69, 0x75));
        // Elided in the middle: its end (the member) tells as much as its start.
        painter->drawText(QRect(text.left(), top + option.fontMetrics.height(), text.width(),
                                detailMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          detailMetrics.elidedText(detail, Qt::ElideMiddle, text.width()));
        painter->restore();
    }
};

} // namespace

FWKSourceList::FWKSourceList(QWidget* parent)
    : QTreeView(parent), ejectNormal_(resourcePixmap("eject-normal.png")),
      ejectSelected_(resourcePixmap("eject-selected.png")),
      ejectHover_(resourcePixmap("eject-hover.png")) {
    setObjectName(QStringLiteral("sourceList"));
    setItemDelegate(new SourceListDelegate(this));
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(false);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setFrameShape(QFrame::NoFrame);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setAccessibleName(tr("Sites"));
    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor(0xdd, 0xe3, 0xea));
    colours.setColor(QPalette::Text, QColor(0x1c, 0x22, 0x2a));
    setPalette(colours);
    spinTimer_.setInterval(50);
    connect(&spinTimer_, &QTimer::timeout, this, &FWKSourceList::spin);
}

int FWKSourceList::rowForIndex(const QModelIndex& index) const {
    if (!index.isValid()) {
        return -1;
    }
    return index.parent().isValid() ? index.row() + 1 : 0;
}

QModelIndex FWKSourceList::indexForRow(int row) const {
    if (model() == nullptr || row < 0) {
        return {};
    }
    const QModelIndex group = model()->index(0, 0);
    return row == 0 ? group : model()->index(row - 1, 0, group);
}

QRect FWKSourceList::rightSideIconRect(const QRect& row) {
    return {row.right() + 1 - 31, row.center().y() - 9 + (row.height() % 2 == 0 ? 1 : 0), 18, 18};
}

void FWKSourceList::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    QTreeView::drawRow(painter, option, index);
    const int row = rowForIndex(index);
    if (index.data(SiteListModel::IsGroupRole).toBool()) {
        return;
    }
    const QRect rect(0, option.rect.top(), viewport()->width(), option.rect.height());
    const bool selected = selectionModel() != nullptr && selectionModel()->isSelected(index);
    const QPersistentModelIndex item(index);
    if (index.data(SiteListModel::ConnectingRole).toBool()) {
        if (!animatingRows_.contains(item)) {
            animatingRows_.insert(item);
            if (!spinTimer_.isActive()) {
                const_cast<QTimer&>(spinTimer_).start();
            }
        }
        // A connecting row can be cancelled from here: under the mouse the spinner
        // gives way to the eject icon.
        const QRect iconRect = rightSideIconRect(rect);
        trackingAreas_.insert(row, iconRect);
        if (row == hoveredRow_ && !ejectHover_.isNull()) {
            painter->drawPixmap(iconRect, ejectHover_);
        } else {
            drawSpinner(painter, rect, selected);
        }
        return;
    }
    if (animatingRows_.remove(item) && animatingRows_.isEmpty()) {
        const_cast<QTimer&>(spinTimer_).stop();
        const_cast<FWKSourceList*>(this)->spinState_ = 1.0;
    }
    if (index.data(SiteListModel::ConnectedRole).toBool()) {
        const QRect iconRect = rightSideIconRect(rect);
        const QPixmap& icon =
            row == hoveredRow_ ? ejectHover_ : (selected ? ejectSelected_ : ejectNormal_);
        painter->drawPixmap(iconRect, icon);
        trackingAreas_.insert(row, iconRect);
    } else if (trackingAreas_.remove(row) > 0 && hoveredRow_ == row) {
        const_cast<FWKSourceList*>(this)->hoveredRow_ = -1;
    }
}

void FWKSourceList::drawSpinner(QPainter* painter, const QRect& row, bool selected) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPointF centre(row.right() + 1 - 22, row.bottom() + 1 - 10 - (row.height() - 20) / 2.0);
    const double grey = selected && isActiveWindow() ? 1.0 : 0.2;
    const int step = static_cast<int>(std::lround(spinState_ * 12));
    for (int i = 0; i < 12; ++i) {
        // The first spoke at 270° + 30° × step, each following one 30° less; angles
        // count anticlockwise from the x axis, with y pointing up.
        const double degrees = 270.0 + 30.0 * step - 30.0 * i;
        const double radians = degrees * M_PI / 180.0;
        const QPointF direction(std::cos(radians), -std::sin(radians));
        QColor colour = QColor::fromRgbF(grey, grey, grey, 1.0 - 0.25 * std::sqrt(double(i)));
        QPen pen(colour, 1.28);
        pen.setCapStyle(Qt::RoundCap);
        painter->setPen(pen);
        painter->drawLine(centre + direction * 4.32, centre + direction * 7.68);
    }
    painter->restore();
}

void FWKSourceList::spin() {
    spinState_ += 0.05;
    for (const QPersistentModelIndex& item : std::as_const(animatingRows_)) {
        if (item.isValid()) {
            update(item);
        }
    }
    if (animatingRows_.isEmpty()) {
        spinTimer_.stop();
        spinState_ = 1.0;
    }
}

void FWKSourceList::updateRow(int row) {
    const QModelIndex index = indexForRow(row);
    if (index.isValid()) {
        viewport()->update(
            QRect(0, visualRect(index).top(), viewport()->width(), visualRect(index).height()));
    }
}

void FWKSourceList::setHoveredRow(int row) {
    if (row == hoveredRow_) {
        return;
    }
    const int previous = hoveredRow_;
    hoveredRow_ = row;
    updateRow(previous);
    updateRow(row);
}

void FWKSourceList::mouseMoveEvent(QMouseEvent* event) {
    const int row = rowForIndex(indexAt(event->position().toPoint()));
    const QRect area = trackingAreas_.value(row);
    setHoveredRow(!area.isNull() && area.contains(event->position().toPoint()) ? row : -1);
    QTreeView::mouseMoveEvent(event);
}

void FWKSourceList::leaveEvent(QEvent* event) {
    setHoveredRow(-1);
    QTreeView::leaveEvent(event);
}

void FWKSourceList::mousePressEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    if (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ControlModifier)) {
        openContextMenu(position);
        return;
    }
    const int row = rowForIndex(indexAt(position));
    // The hovered row is the one whose icon is under the mouse; keep it honest for
    // presses that come without a move first (touch, tests).
    const QRect area = trackingAreas_.value(row);
    if (event->button() == Qt::LeftButton && !area.isNull() && area.contains(position)) {
        hoveredRow_ = row;
    }
    if (event->button() == Qt::LeftButton && hoveredRow_ != -1 && row == hoveredRow_) {
        emit rightSideIconWasClicked(row);
        return;
    }
    QTreeView::mousePressEvent(event);
}

void FWKSourceList::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    const int row = rowForIndex(index);
    if (row > 0 && event->button() == Qt::LeftButton) {
        emit rowDoubleClicked(row);
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void FWKSourceList::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        state() != QAbstractItemView::EditingState) {
        emit deletePressed();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        state() != QAbstractItemView::EditingState) {
        const int row = rowForIndex(currentIndex());
        if (row > 0) {
            emit rowDoubleClicked(row);
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

void FWKSourceList::focusInEvent(QFocusEvent* event) {
    QTreeView::focusInEvent(event);
    viewport()->update(); // the selected row's colour tells where the focus is
}

void FWKSourceList::focusOutEvent(QFocusEvent* event) {
    QTreeView::focusOutEvent(event);
    viewport()->update();
}

void FWKSourceList::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Mouse) {
        openContextMenu(viewport()->mapFromGlobal(event->globalPos()));
        return;
    }
    // From the keyboard: the menu of the current row, below it.
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        openContextMenu(visualRect(current).center());
    }
}

void FWKSourceList::openContextMenu(const QPoint& position) {
    const int row = rowForIndex(indexAt(position));
    if (row <= 0) {
        return; // the group row and empty space have no menu
    }
    QMenu menu(this);
    emit contextMenuRequested(row, &menu);
    if (!menu.isEmpty()) {
        menu.exec(viewport()->mapToGlobal(position));
    }
}

void FWKSourceList::rowsInserted(const QModelIndex& parent, int start, int end) {
    QTreeView::rowsInserted(parent, start, end);
    expandAll();
}

void FWKSourceList::reset() {
    QTreeView::reset();
    trackingAreas_.clear();
    animatingRows_.clear();
    hoveredRow_ = -1;
    expandAll();
}

} // namespace quillet::manager
