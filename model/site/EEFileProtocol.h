#pragma once

#include "model/base/Bytes.h"
#include "model/base/ModuleResult.h"
#include "model/site/SiteLink.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillet {

// What everything outside the model sees of a file on the volume: a template, a
// snippet or a global variable.
//
// Optional operations: the type (`eeType`, `setEEType`) is offered only where
// `hasEEType()` is true (templates); elsewhere they answer none and false.
class EEFileProtocol : public SiteMember {
  public:
    virtual ~EEFileProtocol() = default;

    // --- the text ---
    //
    // The held text is what the volume shows: what was loaded, fetched or saved last (a
    // shared buffer, never changed in place: a reader keeps the text it was handed
    // however long it reads, while a save replaces it).
    //
    // What a save builds on. A save may replace on the site only a text that this
    // volume's writers built on: what the volume last gave a reader or loaded or saved,
    // and, after a save whose answer never came, also what that save sent (the site may
    // hold either). The site compares and writes in one step where its module can
    // (`canSaveConditionally`); an older module is asked for its text first. When the
    // site holds something else the save is a conflict: nothing changes there, the
    // volume holds the site's text from then on, and until someone has read it through
    // the volume every further save of the item is a conflict too. A list read again
    // from the site (a live listing, a reload after a change that got no answer) brings
    // new objects; each takes over what its predecessor had built on.

    // The text, fetched when the rules of the kind say so. On a failed fetch nothing
    // from it is held, so the next call asks again.
    Outcome<Bytes> data() {
        Outcome<std::shared_ptr<const Bytes>> held = sharedData();
        if (!held) {
            return held.failure();
        }
        return Bytes(**held);
    }
    // The same text without a copy of it; never null.
    Outcome<std::shared_ptr<const Bytes>> sharedData();
    // The held text without fetching, or null.
    const Bytes* heldData() const { return data_.get(); }
    // Byte count of the held text, 0 when none is held. Never fetches.
    std::size_t size() const { return data_ ? data_->size() : 0; }

    // How a save makes sure it replaces only what it built on, where the module cannot
    // compare in the same step: Always reads the site's text first (a second request),
    // WhenFree sends the save as it is (a site owner who works alone).
    enum class OlderModuleCheck { Always, WhenFree };
    // Saves the bytes on the site over what this volume built on; on success they become
    // the held text. A Conflict: the site holds another text, which is held from now on
    // (its record applied). On any other failure the old text stays held.
    Done setData(const Bytes& bytes, OlderModuleCheck check = OlderModuleCheck::Always);
    // The digests a save sends as what it built on; none when nothing was ever held.
    TextExpectation expectation() const;
    // The text the writers built on (the base of a merge); null when none is held.
    std::shared_ptr<const Bytes> basisText() const;
    // A reader was given the held text: from now on saves build on it, and a conflict
    // has been seen.
    void noteRead();
    // A conflict was met and the site's text has not been read through the volume since.
    bool conflictUnseen() const { return basis_ && basis_->conflictUnseen; }
    // Takes over what a predecessor of this item (the same item before its list was read
    // again from the site) had built on.
    void carryOverFrom(const EEFileProtocol& predecessor);
    // Takes the site's record of the item as the change feed brought it; what the writers
    // built on stays (their next save is a conflict if the text changed). True when the
    // text changed.
    bool takeChangedRecord(const nlohmann::json& record);
    // Moves the modification time past `shownBefore` (whole seconds, as editors compare),
    // so that an editor that saw that time sees the file changed.
    void showChangedAfter(std::chrono::system_clock::time_point shownBefore);

  protected:
    // The kind's own commands for its text, and whether it fetches it on every read in
    // live mode.
    virtual Outcome<Bytes> readText(EEInterfaceProtocol& client) = 0;
    virtual Outcome<nlohmann::json> sendText(EEInterfaceProtocol& client, const Bytes& bytes,
                                             const TextExpectation& expected) = 0;
    virtual bool fetchesEveryReadInLiveMode() const = 0;
    virtual void setLastModified(std::chrono::system_clock::time_point when) = 0;
    // Takes the text and the date of the site's record of this item, and nothing else
    // (a conflict: the site's other changes reach the tree when its lists are read).
    virtual void takeSiteText(const nlohmann::json& record) = 0;

    // The held text. A record's "data" replaces it (takeRecord); anything else that
    // replaces it goes through replaceHeld, which keeps what the writers built on.
    std::shared_ptr<const Bytes> data_;

  private:
    // Where what the writers built on is not simply the held text.
    struct Basis {
        std::shared_ptr<const Bytes> seen;   // null: the held text
        std::vector<std::string> unanswered; // digests of sends that got no answer
        bool conflictUnseen = false;
    };
    Basis& basis();
    // Keeps the held text as what the writers built on, unless they built on another
    // already, before it is replaced.
    void keepSeen();
    void replaceHeld(std::shared_ptr<const Bytes> text);
    Outcome<Bytes> readFromSite();
    // The site's answer to a conflict: its text and record held, the conflict unseen.
    Failure tookConflict(Failure conflict, std::optional<Bytes> siteText);

    // Null in the common case: the writers built on the held text.
    std::unique_ptr<Basis> basis_;

  public:
    // The name on the site, without the extension the volume adds.
    virtual std::string name() const = 0;
    // Renames to a file name as the volume shows it. The module is asked first and the
    // new name is applied only when it accepts.
    virtual Done setName(const std::string& fileName) = 0;
    // The file name on the volume.
    virtual std::string nameWithExtension() const = 0;
    virtual std::chrono::system_clock::time_point lastModified() const = 0;
    virtual std::optional<long long> eeID() const = 0;
    // Copies the fields of a module record into the object.
    virtual void updateWithDictionary(const nlohmann::json& record) = 0;

    // The kind as the volume's "com.fernwick.class" attribute names it.
    virtual const char* className() const = 0;
    // For logs.
    virtual std::string description() const = 0;

    // --- optional: settings the volume shows as "com.fernwick.<key>" attributes ---
    // The keys this kind of file has, in the order they are listed ("php", "caching",
    // "hits" for templates; none for the others).
    virtual std::vector<std::string> settingKeys() const { return {}; }
    // A setting as the attribute's text; none for a key the file does not have.
    virtual std::optional<std::string> setting(const std::string& /*key*/) const {
        return std::nullopt;
    }
    // Changes a setting on the site from the attribute's text (JSON null when it was not
    // text). None: the file has no such setting, or the value is none it takes (both
    // ignored, as a value for another tool would be). Else whether the site took it.
    virtual std::optional<Done> changeSetting(const std::string& /*key*/,
                                              const nlohmann::json& /*value*/) {
        return std::nullopt;
    }

    // --- optional: the template type ---
    virtual bool hasEEType() const { return false; }
    virtual std::optional<std::string> eeType() const { return std::nullopt; }
    virtual Done setEEType(const std::string& /*type*/) {
        return Failure{FailureKind::Refused, "this kind of file has no type"};
    }
};

// After a list was read again from the site: each new object takes over what its
// predecessor of the same id had built on.
template <typename Item>
void carryOverByID(const std::vector<std::shared_ptr<Item>>& before,
                   const std::vector<std::shared_ptr<Item>>& after) {
    std::unordered_map<long long, const EEFileProtocol*> byID;
    for (const auto& item : before) {
        if (const std::optional<long long> id = item->eeID()) {
            byID.emplace(*id, item.get());
        }
    }
    for (const auto& item : after) {
        if (const std::optional<long long> id = item->eeID()) {
            if (auto found = byID.find(*id); found != byID.end()) {
                item->carryOverFrom(*found->second);
            }
        }
    }
}

} // namespace quillet
