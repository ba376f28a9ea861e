#pragma once

#include "model/module/EEInterfaceProtocol.h"
#include "model/site/EECacheExpiry.h"
#include "model/site/EEFileNameRules.h"
#include "model/site/EEFolderProtocol.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillet {

class EEFileProtocol;
class EEGroup;
class EEGlobalVariableFolder;
class EESnippetFolder;

// Makes the module client of a site from its host details (logging in), or null when
// that fails. The helper passes one that makes an EEWebInterface.
using EEInterfaceFactory =
    std::function<std::shared_ptr<EEInterfaceProtocol>(const HostDetails& hostDetails)>;

// What the site's change feed changed in the tree, as the volume's paths.
struct EESiteChanges {
    std::vector<std::string> changed;  // same name: its text, size, date or settings changed
    std::vector<std::string> gone;     // names that name nothing any more (removed, or the
                                       // old name of a renamed or moved item or group)
    std::vector<std::string> appeared; // names that name something new
    struct Text {
        std::string path;
        std::string author; // who changed it, when the site says ("" when not)
    };
    std::vector<Text> texts; // files whose text changed on the site
    // Files that went away from their path (removed, or renamed or moved elsewhere), with
    // the object that stood there: a file open under that name keeps reading it.
    std::vector<std::pair<std::string, std::shared_ptr<EEFileProtocol>>> goneFiles;
    bool empty() const { return changed.empty() && gone.empty() && appeared.empty(); }
};

// One site: the tree of template groups and the two fixed folders that a volume shows,
// resolving volume paths to folders and files. Every object of the tree reaches the
// module client through the site's link, so a process may hold more than one site.
//
// Caching mode (the default) loads the tree once with "list_all" and afterwards
// changes it only through its own operations. Live mode ("dontCacheData" 1) reloads a
// list when it is accessed after its 30-second expiry, and lets changes mark lists
// stale instead of editing them.
class EESite {
  public:
    // Logs in (through `makeInterface`) and loads the site. `dontCacheData` exactly 1
    // selects live mode. Null, after "Count not create EE interface", when no module
    // client results; null too (logged out again, the failure logged and posted) when the
    // tree does not come with "list_all".
    static std::shared_ptr<EESite>
    initWithInterfaceAndHostDetails(const EEInterfaceFactory& makeInterface,
                                    const HostDetails& hostDetails, long long dontCacheData = 0);
    // "dontCacheData" as given on a command line or in the user defaults: read by its
    // leading decimal number, 0 when there is none ("YES" and "" leave caching on).
    static long long dontCacheDataValue(std::string_view text);
    // Why a "list_all" answer cannot be loaded; "" when it can.
    static std::string_view listAllProblem(const EEAnswer& answer);

    // The load's steps after "list_all": builds the folders, the default, the fixed
    // folders and the short name from the answer's text, which is used up. False (the
    // tree incomplete) when the text could not be read to its end, which a text that
    // was read as an answer never fails to be. Public so that a benchmark can build a
    // tree from a captured answer.
    bool applyListAllAnswer(EEAnswerText& answer);

    const std::shared_ptr<EEInterfaceProtocol>& EEInterface() const { return link_->client(); }
    // What every object of the tree reaches the site through.
    const std::shared_ptr<SiteLink>& link() const { return link_; }
    bool caching() const { return link_->caching(); }
    void setCaching(bool caching) { link_->setCaching(caching); }

    // Groups in the module's order, then "Global Variables ", then (but on
    // ExpressionEngine 1) "Snippets ". In live mode a stale site reloads first.
    std::vector<std::shared_ptr<EEFolderProtocol>> folders();
    std::vector<std::string> rootLevelFolders();
    // The first folder whose name equals the path's folder part exactly, or null.
    std::shared_ptr<EEFolderProtocol> folderAtEEPath(const std::optional<EEPath>& path);
    std::shared_ptr<EEFolderProtocol> folderAtPath(std::string_view path);
    std::shared_ptr<EEFileProtocol> fileAtPath(std::string_view path);

    // The fixed folders' names: "Snippets " (not on ExpressionEngine 1), "Global Variables ".
    const std::vector<std::string>& nonGroupFolders() const { return nonGroupFolders_; }
    // True when the path's folder part is a fixed folder's name ("/Snippets " is, a bare
    // "Snippets " is no path and is not).
    bool isNonGroupFolder(std::string_view path) const;

    // Creates a group; a fixed folder's name is refused without a request.
    Done addFolder(const std::string& name);
    // Deletes a group on the site; any other folder is refused without a request.
    Done removeFolder(const std::shared_ptr<EEFolderProtocol>& folder);

    std::shared_ptr<EEFolderProtocol> siteDefault() const { return siteDefault_; }
    // Compared by id, so a group made by a reload still counts.
    bool isSiteDefault(const EEFolderProtocol& folder) const;
    // The folder of the path (a template's path names its group) becomes the default;
    // nothing is sent when it already is.
    Done setSiteDefaultToGroupAtPath(std::string_view path);
    const std::optional<std::string>& siteShortName() const { return siteShortName_; }
    // The site has template groups and no default group ("list_all" named none): told
    // once the volume is mounted (FWKNotificationNoSiteDefault), never before.
    bool hasNoDefault() const { return noDefault_; }

    // Asks the site for its template groups and takes them, whatever the mode: groups
    // the tree knows keep their objects (and what they show), new ones fetch their
    // templates (in live mode at their first listing), the fixed folders stay. False,
    // the list kept as it was, when the request failed.
    Done reloadGroups();

    // The change feed (caching mode): whether the site hands out tokens ("list_all"
    // gave one), and one poll: what changed since the last token, applied to the tree.
    // Items keep what their writers built on (EEFileProtocol::takeChangedRecord).
    bool followsChanges() const { return changesToken_.has_value(); }
    Outcome<EESiteChanges> pollChanges();
    // Applies one "changes_since" answer (public for tests and benchmarks).
    EESiteChanges applyChanges(const EEAnswer& answer);

    // An expiry tick from outside: marks the folder list stale.
    void expireCache() { expiry_.markStale(); }
    bool cacheIsDirty() const { return expiry_.cacheIsDirty(); }

    // Logs out of the site; the module's answer.
    Done logout();

    // Where the site tells what happens to it (its client's SiteEvents): the failures of
    // requests that no caller waits for among them.
    const SiteEvents& events() const { return link_->events(); }

    explicit EESite(std::shared_ptr<EEInterfaceProtocol> interface);

  private:
    void reloadIfStale();
    // The folder list changed: the index of names is made again at the next lookup.
    void forgetFolderIndex() { folderIndexRenames_.reset(); }
    void indexFolderNames();

    // Shared with every object of the tree.
    std::shared_ptr<SiteLink> link_;
    std::vector<std::shared_ptr<EEFolderProtocol>> folders_;
    // Folder name -> the first place in folders_ that has it, for lookups (every request
    // of the volume resolves its path's folder; a large site has hundreds of groups).
    // Made from the list when it changed or a group took a new name since
    // (EEGroup::renameCount(), noted in folderIndexRenames_).
    std::unordered_map<std::string, std::size_t> placeOfFolderName_;
    std::optional<std::uint64_t> folderIndexRenames_;
    std::vector<std::string> nonGroupFolders_;
    std::shared_ptr<EEFolderProtocol> siteDefault_;
    std::optional<long long> siteDefaultID_;
    std::optional<std::string> siteShortName_;
    std::optional<std::string> changesToken_;
    bool noDefault_ = false;
    EEShownNames shownNames_;
    EECacheExpiry expiry_;
};

} // namespace quillet
