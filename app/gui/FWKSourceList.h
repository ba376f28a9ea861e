#pragma once

#include <QHash>
#include <QModelIndex>
#include <QPixmap>
#include <QRect>
#include <QSet>
#include <QTimer>
#include <QTreeView>

namespace quillet::manager {

// The site list: a source list with group rows, icons, a spinner for rows whose item is
// processing and a right-side icon (eject) that changes under the mouse and reports a
// click. Rows are numbered as drawn: the group "SITES" is row 0, its children follow.
// The model answers the questions through SiteListModel's roles.
class FWKSourceList : public QTreeView {
    Q_OBJECT
  public:
    explicit FWKSourceList(QWidget* parent = nullptr);

    // The flat row number of an index (0 for the group), -1 for none; and back.
    int rowForIndex(const QModelIndex& index) const;
    QModelIndex indexForRow(int row) const;

    int hoveredRow() const { return hoveredRow_; }
    double spinState() const { return spinState_; }
    bool isAnimating() const { return spinTimer_.isActive(); }
    // The right-side icon's rectangle of a row's visual rectangle.
    static QRect rightSideIconRect(const QRect& row);
    // The rectangle a row's right-side icon reacts in (its tracking area); empty when
    // the row shows none.
    QRect trackingArea(int row) const { return trackingAreas_.value(row); }
    // Opens the context menu for the row under `position` (viewport coordinates), as a
    // right press or a control-left press does.
    void openContextMenu(const QPoint& position);

  signals:
    void rightSideIconWasClicked(int row);
    // The menu for a row; the receiver fills it (an empty menu is not shown).
    void contextMenuRequested(int row, QMenu* menu);
    void deletePressed();
    void rowDoubleClicked(int row);

  protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void reset() override;

  private:
    void drawSpinner(QPainter* painter, const QRect& row, bool selected) const;
    void spin();
    void setHoveredRow(int row);
    void updateRow(int row);

    QPixmap ejectNormal_;
    QPixmap ejectSelected_;
    QPixmap ejectHover_;
    int hoveredRow_ = -1;
    double spinState_ = 1.0;
    QTimer spinTimer_;
    // Drawing marks which items spin and where the icons are; mutable because Qt
    // draws through const functions.
    mutable QSet<QPersistentModelIndex> animatingRows_;
    mutable QHash<int, QRect> trackingAreas_;
};

} // namespace quillet::manager
