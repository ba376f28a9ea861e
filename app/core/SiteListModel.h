#pragma once

#include <QAbstractItemModel>
#include <memory>
#include <vector>

namespace quillet::manager {

class EESiteProfile;

// The ordered list of site profiles (it owns them) as the site list shows it: one
// group row "SITES" at the top level, one child row per profile. Renaming a row
// renames its profile; rows are reordered by dragging a profile's pasteboard form.
class SiteListModel : public QAbstractItemModel {
    Q_OBJECT
  public:
    static constexpr const char* kGroupTitle = QT_TR_NOOP("SITES");
    enum Role {
        ProfileRole = Qt::UserRole + 1, // EESiteProfile*
        IsGroupRole,
        ConnectedRole,  // has the eject icon
        ConnectingRole, // shows the spinner
        DetailRole,     // what tells the site from another of its name ("" when none does)
    };

    explicit SiteListModel(QObject* parent = nullptr);
    ~SiteListModel() override;

    // --- the list ---
    const std::vector<std::unique_ptr<EESiteProfile>>& sites() const { return sites_; }
    int count() const { return static_cast<int>(sites_.size()); }
    EESiteProfile* profileAt(int index) const;
    // Its index in the list by identity, or -1.
    int indexOf(const EESiteProfile* profile) const;
    // Its index by profile equality (URL, user name and name; a profile without a URL
    // equals only itself), or -1.
    int indexEqualTo(const EESiteProfile& profile) const;
    // What tells a site from the others of the list that have its name (every site of
    // an install is "Default Site" until it is given a label): its control panel's host
    // (and port), and the member when another of them is the same site, its site of a
    // multi-site install when the member is the same too ("127.0.0.1:8081 · editor").
    // "" for a site whose name no other one has.
    QString detailOf(const EESiteProfile& profile) const;
    // The name a site is told by, in its notifications and alerts: its name, with the
    // detail after it when it needs one ("Default Site (127.0.0.1:8081)").
    QString distinctNameOf(const EESiteProfile& profile) const;
    EESiteProfile* append(std::unique_ptr<EESiteProfile> profile);
    EESiteProfile* insert(int index, std::unique_ptr<EESiteProfile> profile);
    // Takes the profile out of the list; it is deleted at the next turn of the loop.
    void remove(EESiteProfile* profile);
    void move(int from, int to);
    void replaceAll(std::vector<std::unique_ptr<EESiteProfile>> profiles);

    // --- indexes ---
    QModelIndex groupIndex() const;
    QModelIndex indexForProfile(const EESiteProfile* profile) const;
    static EESiteProfile* profileForIndex(const QModelIndex& index);
    // The profile's name as the user reads it: a new site's placeholder name in the
    // user's language.
    static QString shownName(const EESiteProfile& profile);

    // --- QAbstractItemModel ---
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

  signals:
    // The list itself changed (added, removed, moved); not a profile's fields.
    void listChanged();

  private:
    void watch(EESiteProfile* profile);
    void profileChanged(EESiteProfile* profile);
    void allRowsChanged();

    std::vector<std::unique_ptr<EESiteProfile>> sites_;
};

// Profile equality: URL, user name and name equal; without a URL, only itself.
bool profilesEqual(const EESiteProfile& a, const EESiteProfile& b);

} // namespace quillet::manager
