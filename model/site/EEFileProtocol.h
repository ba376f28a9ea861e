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

    // Saves the bytes on the site; on success they become the held text. On a failure
    // (the module refused, the site could not be reached) the old text stays held.
    virtual Done setData(const Bytes& bytes) = 0;
    // The text, fetched when the rules of the kind say so. On a failed fetch nothing
    // from it is held, so the next call asks again.
    Outcome<Bytes> data() {
        Outcome<std::shared_ptr<const Bytes>> held = sharedData();
        if (!held) {
            return held.failure();
        }
        return Bytes(**held);
    }
    // The same text without a copy of it (`data` copies it): a reader of a large
    // template is handed the held bytes themselves (never changed in place; a save
    // replaces them); never null.
    virtual Outcome<std::shared_ptr<const Bytes>> sharedData() = 0;

    // Before a save replaces the text on the site: does the site still hold the text
    // this volume last loaded or saved for the item? One reading request; bytes are
    // compared, not dates (two edits within one second share a date).
    struct SiteTextCheck {
        enum class Result {
            Same,        // the save may go
            Changed,     // someone changed it on the site: `siteText` is theirs
            NothingHeld, // no text was ever loaded here: there is nothing to compare
            Failed,      // the site could not be asked (no answer, a refusal)
        };
        Result result = Result::Failed;
        Bytes siteText;
        std::optional<Failure> failure; // why, when Failed
    };
    virtual SiteTextCheck checkSiteText() = 0;
    // Holds `bytes` as the item's text without sending them (the site's own text, once
    // a save found it changed there).
    virtual void holdSiteText(Bytes bytes) = 0;

  protected:
    // The steps every kind takes with its text, on the slot that holds it (`held`; never
    // changed in place) and with the kind's own commands.
    using ReadText = std::function<Outcome<Bytes>(EEInterfaceProtocol& client)>;
    using SendText =
        std::function<Outcome<nlohmann::json>(EEInterfaceProtocol& client, const Bytes& bytes)>;
    // The held text, unless `read` is to be asked anyway (`fetch`) or nothing is held:
    // then the site's, held from then on. On a failed read nothing from it is held.
    Outcome<std::shared_ptr<const Bytes>> heldOrRead(std::shared_ptr<const Bytes>& held, bool fetch,
                                                     const ReadText& read);
    // The check of a kind that holds `held` (none: nothing loaded yet) against the site's
    // text as `read` gives it.
    SiteTextCheck compareWithSite(const Bytes* held, const ReadText& read);
    // Sends `bytes` with `send` unless they are the held buffer itself. On success the
    // answer's record is applied (it may carry a text of its own: the bytes sent are
    // what is held afterwards); on a failure the old text stays held.
    Done sendAndHold(std::shared_ptr<const Bytes>& held, const Bytes& bytes, const SendText& send);

  private:
    Outcome<Bytes> readFromSite(const ReadText& read) const;

  public:
    // The name on the site, without the extension the volume adds.
    virtual std::string name() const = 0;
    // Renames to a file name as the volume shows it. The module is asked first and the
    // new name is applied only when it accepts.
    virtual Done setName(const std::string& fileName) = 0;
    // The file name on the volume.
    virtual std::string nameWithExtension() const = 0;
    virtual std::chrono::system_clock::time_point lastModified() const = 0;
    // Byte count of the held text, 0 when none is held. Never fetches.
    virtual std::size_t size() const = 0;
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

} // namespace quillet
