#include "app/core/SiteListModel.h"

#include "app/core/EESiteProfile.h"
#include "app/core/SitesFile.h"

#include <QIcon>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QTextDocument>
#include <algorithm>

namespace quillet::manager {

namespace {
// internalId of the two kinds of rows.
constexpr quintptr kGroupId = 1;
constexpr quintptr kProfileId = 2;

bool unreachable(const EESiteProfile& profile) {
    return profile.connected() && !profile.connectionHealth().reachable();
}

// The site's icon with an amber warning mark in its lower right corner: connected, but
// the site does not answer.
QImage withWarningBadge(const QImage& icon) {
    QImage badged = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qreal side = badged.width() * 0.5;
    const QRectF mark(badged.width() - side, badged.height() - side, side, side);
    QPainter painter(&badged);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, std::max<qreal>(1.0, side / 10)));
    painter.setBrush(QColor(0xE0, 0x8A, 0x00));
    painter.drawEllipse(mark.adjusted(1, 1, -1, -1));
    painter.setPen(QPen(Qt::white, std::max<qreal>(1.0, side / 7), Qt::SolidLine, Qt::RoundCap));
    const qreal x = mark.center().x();
    painter.drawLine(QPointF(x, mark.top() + side * 0.25), QPointF(x, mark.top() + side * 0.58));
    painter.drawPoint(QPointF(x, mark.top() + side * 0.76));
    return badged;
}
} // namespace

bool profilesEqual(const EESiteProfile& a, const EESiteProfile& b) {
    if (&a == &b) {
        return true;
    }
    if (!a.cpURL() || !b.cpURL()) {
        return false;
    }
    return a.cpURLText() == b.cpURLText() && a.username() == b.username() && a.name() == b.name();
}

SiteListModel::SiteListModel(QObject* parent) : QAbstractItemModel(parent) {}

QString SiteListModel::detailOf(const EESiteProfile& profile) const {
    bool namesake = false;       // another site of this name
    bool sameSite = false;       // ... whose control panel is this one's
    bool sameMember = false;     // ... and whose member is this one's
    bool otherAuthority = false; // ... whose host or port is another
    for (const auto& other : sites_) {
        if (other.get() == &profile || other->displayName() != profile.displayName()) {
            continue;
        }
        namesake = true;
        if (other->cpURLText() == profile.cpURLText()) {
            sameSite = true;
            sameMember = sameMember || other->username() == profile.username();
        }
        if (other->cpURL() && profile.cpURL() &&
            (other->cpURL()->host() != profile.cpURL()->host() ||
             other->cpURL()->port() != profile.cpURL()->port())) {
            otherAuthority = true;
        }
    }
    if (!namesake || !profile.cpURL()) {
        return {};
    }
    QStringList tellers;
    if (otherAuthority || !sameSite) {
        const QUrl& url = *profile.cpURL();
        tellers << (url.port() < 0 ? url.host()
                                   : url.host() + QLatin1Char(':') + QString::number(url.port()));
    }
    if (sameSite) {
        tellers << profile.username().value_or(QString());
    }
    if (sameMember && profile.site()) {
        tellers << *profile.site();
    }
    tellers.removeAll(QString());
    return tellers.join(QStringLiteral(" \u00b7 "));
}

QString SiteListModel::shownName(const EESiteProfile& profile) {
    const QString name = profile.displayName();
    return name == QLatin1String(EESiteProfile::kNewSiteName) ? tr("Add New Site") : name;
}

QString SiteListModel::distinctNameOf(const EESiteProfile& profile) const {
    const QString detail = detailOf(profile);
    return detail.isEmpty() ? shownName(profile)
                            : shownName(profile) + QStringLiteral(" (") + detail + QLatin1Char(')');
}

SiteListModel::~SiteListModel() = default;

EESiteProfile* SiteListModel::profileAt(int index) const {
    return index >= 0 && index < count() ? sites_[static_cast<std::size_t>(index)].get() : nullptr;
}

int SiteListModel::indexOf(const EESiteProfile* profile) const {
    for (int i = 0; i < count(); ++i) {
        if (sites_[static_cast<std::size_t>(i)].get() == profile) {
            return i;
        }
    }
    return -1;
}

int SiteListModel::indexEqualTo(const EESiteProfile& profile) const {
    for (int i = 0; i < count(); ++i) {
        if (profilesEqual(*sites_[static_cast<std::size_t>(i)], profile)) {
            return i;
        }
    }
    return -1;
}

void SiteListModel::watch(EESiteProfile* profile) {
    for (auto signal : {&EESiteProfile::iconChanged, &EESiteProfile::connectionChanged}) {
        connect(profile, signal, this, [this, profile] { profileChanged(profile); });
    }
    // What tells rows apart depends on the others: every row may show another detail.
    for (auto signal : {&EESiteProfile::nameChanged, &EESiteProfile::cpURLChanged,
                        &EESiteProfile::usernameChanged, &EESiteProfile::archivedFieldChanged}) {
        connect(profile, signal, this, [this] { allRowsChanged(); });
    }
}

void SiteListModel::allRowsChanged() {
    if (count() > 0) {
        emit dataChanged(index(0, 0, groupIndex()), index(count() - 1, 0, groupIndex()));
    }
}

void SiteListModel::profileChanged(EESiteProfile* profile) {
    const QModelIndex row = indexForProfile(profile);
    if (row.isValid()) {
        emit dataChanged(row, row);
    }
}

EESiteProfile* SiteListModel::append(std::unique_ptr<EESiteProfile> profile) {
    return insert(count(), std::move(profile));
}

EESiteProfile* SiteListModel::insert(int index, std::unique_ptr<EESiteProfile> profile) {
    index = std::clamp(index, 0, count());
    EESiteProfile* added = profile.get();
    beginInsertRows(groupIndex(), index, index);
    sites_.insert(sites_.begin() + index, std::move(profile));
    endInsertRows();
    watch(added);
    allRowsChanged();
    emit listChanged();
    return added;
}

void SiteListModel::remove(EESiteProfile* profile) {
    const int index = indexOf(profile);
    if (index < 0) {
        return;
    }
    beginRemoveRows(groupIndex(), index, index);
    std::unique_ptr<EESiteProfile> removed = std::move(sites_[static_cast<std::size_t>(index)]);
    sites_.erase(sites_.begin() + index);
    endRemoveRows();
    removed->disconnect(this);
    // Its own signals may be on the stack: it goes at the next turn.
    removed.release()->deleteLater();
    allRowsChanged();
    emit listChanged();
}

void SiteListModel::move(int from, int to) {
    if (from < 0 || from >= count() || to < 0 || to >= count() || from == to) {
        return;
    }
    // beginMoveRows names the row the moved one ends up before.
    const int destination = to > from ? to + 1 : to;
    beginMoveRows(groupIndex(), from, from, groupIndex(), destination);
    std::unique_ptr<EESiteProfile> moved = std::move(sites_[static_cast<std::size_t>(from)]);
    sites_.erase(sites_.begin() + from);
    sites_.insert(sites_.begin() + to, std::move(moved));
    endMoveRows();
    emit listChanged();
}

void SiteListModel::replaceAll(std::vector<std::unique_ptr<EESiteProfile>> profiles) {
    beginResetModel();
    for (auto& old : sites_) {
        old->disconnect(this);
        old.release()->deleteLater();
    }
    sites_ = std::move(profiles);
    endResetModel();
    for (auto& profile : sites_) {
        watch(profile.get());
    }
    emit listChanged();
}

QModelIndex SiteListModel::groupIndex() const {
    return createIndex(0, 0, kGroupId);
}

QModelIndex SiteListModel::indexForProfile(const EESiteProfile* profile) const {
    const int row = indexOf(profile);
    return row < 0 ? QModelIndex() : createIndex(row, 0, kProfileId);
}

EESiteProfile* SiteListModel::profileForIndex(const QModelIndex& index) {
    if (!index.isValid() || index.internalId() != kProfileId) {
        return nullptr;
    }
    return index.data(ProfileRole).value<EESiteProfile*>();
}

QModelIndex SiteListModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) {
        return {};
    }
    if (!parent.isValid()) {
        return row == 0 ? groupIndex() : QModelIndex();
    }
    if (parent.internalId() == kGroupId && row < count()) {
        return createIndex(row, 0, kProfileId);
    }
    return {};
}

QModelIndex SiteListModel::parent(const QModelIndex& child) const {
    if (child.isValid() && child.internalId() == kProfileId) {
        return groupIndex();
    }
    return {};
}

int SiteListModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return 1;
    }
    if (parent.column() == 0 && parent.internalId() == kGroupId) {
        return count();
    }
    return 0;
}

int SiteListModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant SiteListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    if (index.internalId() == kGroupId) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return tr(kGroupTitle);
        case IsGroupRole:
            return true;
        default:
            return {};
        }
    }
    EESiteProfile* profile = profileAt(index.row());
    if (profile == nullptr) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return shownName(*profile);
    case Qt::EditRole:
        return profile->displayName();
    case Qt::ToolTipRole: {
        // Tool tips take markup when the text looks like it; this one is text.
        QString tip = profile->cpURLText();
        if (unreachable(*profile)) {
            tip += QLatin1Char('\n') + tr("The site cannot be reached: saves fail until it "
                                          "answers.");
        }
        return Qt::convertFromPlainText(tip, Qt::WhiteSpaceNoWrap);
    }
    case Qt::DecorationRole: {
        QIcon icon;
        for (const QImage& image : profile->icon()) {
            icon.addPixmap(
                QPixmap::fromImage(unreachable(*profile) ? withWarningBadge(image) : image));
        }
        return icon;
    }
    case ProfileRole:
        return QVariant::fromValue(profile);
    case IsGroupRole:
        return false;
    case ConnectedRole:
        return profile->connected();
    case ConnectingRole:
        return profile->connecting();
    case DetailRole:
        return detailOf(*profile);
    default:
        return {};
    }
}

bool SiteListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    EESiteProfile* profile = profileForIndex(index);
    if (profile == nullptr || role != Qt::EditRole) {
        return false; // the group ignores a new value
    }
    profile->setName(value.toString());
    return true;
}

Qt::ItemFlags SiteListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::ItemIsDropEnabled;
    }
    if (index.internalId() == kGroupId) {
        return Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
           Qt::ItemNeverHasChildren;
}

QStringList SiteListModel::mimeTypes() const {
    return {QString::fromLatin1(SitesFile::kMimeType)};
}

QMimeData* SiteListModel::mimeData(const QModelIndexList& indexes) const {
    // Each dragged profile in its pasteboard form; a drop takes the last one.
    EESiteProfile* last = nullptr;
    for (const QModelIndex& index : indexes) {
        if (EESiteProfile* profile = profileForIndex(index)) {
            last = profile;
        }
    }
    if (last == nullptr) {
        return nullptr;
    }
    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(SitesFile::kMimeType), SitesFile::pasteboardData(*last));
    return data.release(); // the view owns it
}

bool SiteListModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                    const QModelIndex& parent) const {
    if (data == nullptr || !data->hasFormat(QString::fromLatin1(SitesFile::kMimeType))) {
        return false;
    }
    if (!parent.isValid()) {
        return row > 0; // onto the root below the group: to the end
    }
    return parent.internalId() == kGroupId; // onto a profile: refused
}

bool SiteListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                 const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, column, parent)) {
        return false;
    }
    const std::optional<QJsonObject> object =
        SitesFile::objectFromPasteboardData(data->data(QString::fromLatin1(SitesFile::kMimeType)));
    if (!object) {
        return false;
    }
    // Decoded without the keyring or a favicon fetch: it only has to compare.
    EESiteProfile dragged(ProfileServices{nullptr, nullptr, nullptr, {}, false});
    SitesFile::decodeInto(dragged, *object);
    const int from = indexEqualTo(dragged);
    if (from < 0) {
        return true; // nothing matches (a profile without a URL): nothing moves
    }
    int target = count() - 1;
    if (parent.isValid()) {
        // Onto the SITES header itself: to the top of the list it heads.
        target = row < 0 ? 0 : from < row ? row - 1 : row;
    }
    target = std::clamp(target, 0, count() - 1);
    move(from, target);
    // The view's own removal of a moved row finds no removeRows here: the move is all.
    return true;
}

Qt::DropActions SiteListModel::supportedDropActions() const {
    return Qt::MoveAction;
}

Qt::DropActions SiteListModel::supportedDragActions() const {
    return Qt::MoveAction;
}

} // namespace quillet::manager
