#pragma once

#include "helper/FWKFilesystemOperations.h"
#include "model/base/Bytes.h"
#include "model/base/ModuleResult.h"
#include "model/base/TextEncoding.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace quillet {
class EEFileProtocol;
} // namespace quillet

namespace quillet::helper {

class FWKSaveBuffers;
class RecoveredTexts;

// Sends a writer's text to its item on the site, over what this volume built on
// (EEFileProtocol::setData), and answers for it what the writer's close() or fsync() is
// to see. A save that does not reach the site is kept in Recovered and told to the site
// manager with why (FWKNotificationSaveFailed); one that met a colleague's change there
// keeps the writer's text and the text it built on beside it, shows the site's text with
// a later time, and says so (FWKNotificationSaveConflict). No text is ever dropped in
// silence.
class FWKSaveSender {
  public:
    using Invalidate = std::function<void(const std::string& path, FWKKernelCache what)>;

    FWKSaveSender(FWKSaveBuffers& buffers, RecoveredTexts& recovered, Invalidate invalidate)
        : buffers_(buffers), recovered_(recovered), invalidate_(std::move(invalidate)) {}

    // Whether a save to a module that cannot compare in the same step first reads the
    // site's text to make sure it still holds what this volume built on (on unless the
    // helper is told "-checkBeforeSave 0"). A module that can always compares.
    void setCheckBeforeSave(bool on) { checkBeforeSave_ = on; }
    bool checkBeforeSave() const { return checkBeforeSave_; }

    // Sends the bytes (recorded in `encoding`) written for `path` to `item` (null:
    // nowhere to send them); 0 or the negative errno for the writer.
    int save(const Bytes& raw, TextEncoding encoding, const std::shared_ptr<EEFileProtocol>& item,
             const std::string& path);
    // Sends the path's buffer to `item` and marks what it sent as sent, whatever came of
    // it: a failed text is in Recovered and the writer has been told; sending it again
    // later would fight the writer's own recovery (vim restores its backup).
    int sendBuffer(const std::string& path, const std::shared_ptr<EEFileProtocol>& item);

  private:
    int reportLostSave(const std::string& path, const Bytes& raw, const Failure& why);
    int reportConflict(const std::string& path, const Bytes& raw, EEFileProtocol& item,
                       std::chrono::system_clock::time_point shownBefore, const Failure& why);

    FWKSaveBuffers& buffers_;
    RecoveredTexts& recovered_;
    Invalidate invalidate_;
    bool checkBeforeSave_ = true;
};

} // namespace quillet::helper
