#include "FWKExpressionEngineFilesystemDelegate.h"

#include "EEFileNameRules.h"
#include "EEFileProtocol.h"
#include "EEFolderProtocol.h"
#include "EEGroup.h"
#include "EELog.h"
#include "EEPath.h"
#include "EETemplate.h"
#include "EEWebInterface.h"
#include "HelperNotifications.h"
#include "SharedUtilities.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>

namespace quillet {

namespace {
constexpr const char* kTextEncodingAttribute = "com.apple.TextEncoding";
constexpr const char* kClassAttribute = "com.fernwick.class";
constexpr const char* kPHPAttribute = "com.fernwick.php";
constexpr const char* kCachingAttribute = "com.fernwick.caching";
constexpr const char* kHitsAttribute = "com.fernwick.hits";
constexpr const char* kSiteDefaultAttribute = "com.fernwick.sitedefault";
constexpr const char* kQuilletAttribute = "com.fernwick.quillet";

bool isFolderOnly(const std::optional<EEPath>& path) {
    return path && path->folder() && !path->file() && !path->isRoot();
}

std::string childPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The key of a name in the "com.fernwick." namespace: its last "."-separated part, when
// its second part is exactly "fernwick".
std::optional<std::string> fernwickKey(const std::string& name) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = name.find('.', start);
        parts.push_back(
            name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    if (parts.size() < 2 || parts[1] != "fernwick") {
        return std::nullopt;
    }
    return parts.back();
}

// An attribute value as text; bytes outside ASCII make it unreadable.
nlohmann::json attributeText(const char* value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(value[i]) >= 0x80) {
            return nullptr;
        }
    }
    return std::string(value, size);
}

long copyRange(const Bytes& content, char* buffer, std::size_t size, std::uint64_t offset) {
    if (offset >= content.size()) {
        return 0;
    }
    const std::size_t count = std::min<std::uint64_t>(size, content.size() - offset);
    std::memcpy(buffer, content.data() + offset, count);
    return static_cast<long>(count);
}
} // namespace

std::unique_ptr<FWKExpressionEngineFilesystemDelegate>
FWKExpressionEngineFilesystemDelegate::initWithArgs(const HostDetails& hostDetails,
                                                    long long dontCacheData,
                                                    const EEInterfaceFactory& makeInterface) {
    EEInterfaceFactory factory = makeInterface;
    if (!factory) {
        factory = [](const HostDetails& details) -> std::shared_ptr<EEInterfaceProtocol> {
            return EEWebInterface::initWithHostDetails(details);
        };
    }
    std::shared_ptr<EESite> site =
        EESite::initWithInterfaceAndHostDetails(factory, hostDetails, dontCacheData);
    if (!site) {
        return nullptr;
    }
    return std::make_unique<FWKExpressionEngineFilesystemDelegate>(std::move(site));
}

FWKExpressionEngineFilesystemDelegate::FWKExpressionEngineFilesystemDelegate(
    std::shared_ptr<EESite> ee)
    : ee_(std::move(ee)) {}

bool FWKExpressionEngineFilesystemDelegate::logout() {
    return ee_ ? ee_->logout() : false;
}

FWKExpressionEngineFilesystemDelegate::Resolved
FWKExpressionEngineFilesystemDelegate::resolve(const std::string& path) const {
    Resolved resolved;
    const std::optional<EEPath> eePath = EEPath::EEPathWithPath(path);
    resolved.hasFilePart = eePath && eePath->file().has_value();
    resolved.folder = ee_->folderAtEEPath(eePath);
    if (resolved.folder && resolved.hasFilePart) {
        resolved.item = resolved.folder->fileAtEEPath(eePath);
    }
    return resolved;
}

void FWKExpressionEngineFilesystemDelegate::invalidate(const std::string& path,
                                                       FWKKernelCache what) const {
    if (invalidator_) {
        invalidator_(path, what);
    }
}

// ---------------------------------------------------------------------------
// Buffers

bool FWKExpressionEngineFilesystemDelegate::startBuffer(const std::string& path,
                                                        const Bytes& bytes) {
    cache_.removeFile(path);
    if (!cache_.writeDataToFileAtPath(bytes, 0, path)) {
        cache_.removeFile(path);
        buffers_.erase(path);
        return false;
    }
    BufferState& state = buffers_[path];
    state = BufferState{};
    state.modified = std::chrono::system_clock::now();
    return true;
}

void FWKExpressionEngineFilesystemDelegate::dropBuffer(const std::string& path) {
    cache_.removeFile(path);
    buffers_.erase(path);
}

void FWKExpressionEngineFilesystemDelegate::moveBuffer(const std::string& from,
                                                       const std::string& to) {
    if (from == to || !hasBuffer(from)) {
        return;
    }
    const TextEncoding encoding = cache_.encodingForPath(from);
    const Bytes* bytes = cache_.dataForFileAtPath(from);
    cache_.removeFile(to);
    if (bytes != nullptr) {
        cache_.writeDataToFileAtPath(*bytes, 0, to);
    } else {
        cache_.addFile(to);
    }
    if (encoding != kTextEncodingUTF8) {
        cache_.setEncodingForPath("moved;" + std::to_string(encoding), to);
    }
    BufferState state = buffers_[from];
    dropBuffer(from);
    buffers_[to] = state;
}

Bytes FWKExpressionEngineFilesystemDelegate::bufferBytes(const std::string& path) const {
    const Bytes* bytes = cache_.dataForFileAtPath(path);
    return bytes != nullptr ? *bytes : Bytes();
}

int FWKExpressionEngineFilesystemDelegate::truncateBuffer(const std::string& path,
                                                          std::uint64_t size) {
    const BufferState kept = buffers_[path];
    if (size == 0) {
        // Starting over forgets the recorded encoding, as a new buffer does.
        if (!startBuffer(path, {})) {
            return -ENOMEM;
        }
        buffers_[path] = kept;
    } else if (!cache_.truncateFileAtPath(path, size)) {
        return -EFBIG;
    }
    BufferState& state = buffers_[path];
    state.unsent = true;
    state.modified = std::chrono::system_clock::now();
    return 0;
}

// ---------------------------------------------------------------------------
// Saving

void FWKExpressionEngineFilesystemDelegate::reportLostSave(
    const std::string& path, const Bytes& raw, std::optional<std::uint64_t> noticesBefore) {
    if (std::optional<std::string> kept = recovered_.keep(path, raw)) {
        EELog("The unsaved text of " + path + " was kept in " + *kept);
    } else {
        EELog("The unsaved text of " + path + " could not be kept");
    }
    // The module client posts its own notice for most failures; one that it did not
    // report (an answer that is no JSON, a text that cannot be converted) is posted
    // here, so the site manager hears of every lost save.
    if (!noticesBefore || noticesPosted() == *noticesBefore) {
        postHelperNotification(FWKNotificationRequestFailed);
    }
}

int FWKExpressionEngineFilesystemDelegate::saveBytes(const Bytes& raw, TextEncoding encoding,
                                                     const std::shared_ptr<EEFileProtocol>& item,
                                                     const std::string& path) {
    if (!item) {
        EELog("save failed for " + path + ": no such item on the site");
        reportLostSave(path, raw, std::nullopt);
        return -EIO;
    }
    std::optional<Bytes> text = raw;
    if (encoding != kTextEncodingUTF8) {
        text = reencodeTextFromTo(raw, encoding, kTextEncodingUTF8);
    }
    if (!text) {
        EELog("save failed for " + path + ": the text is not valid in its recorded encoding " +
              icuConverterNameForEncoding(encoding));
        reportLostSave(path, raw, std::nullopt);
        return -EIO;
    }
    const std::uint64_t before = noticesPosted();
    if (!item->setData(*text)) {
        EELog("save failed for " + path + ": the site did not take the text");
        reportLostSave(path, raw, before);
        return -EIO;
    }
    return 0;
}

int FWKExpressionEngineFilesystemDelegate::sendBuffer(const std::string& path) {
    const Resolved resolved = resolve(path);
    const int result =
        saveBytes(bufferBytes(path), cache_.encodingForPath(path), resolved.item, path);
    // A failed text is in the recovery folder and the writer has been told; sending it
    // again later would fight the writer's own recovery (vim restores its backup).
    BufferState& state = buffers_[path];
    state.unsent = false;
    state.writtenSinceSend = false;
    invalidate(path, FWKKernelCache::Attributes);
    return result;
}

// ---------------------------------------------------------------------------
// Listing and attributes

std::optional<std::vector<std::string>>
FWKExpressionEngineFilesystemDelegate::readdir(const std::string& path) {
    std::vector<std::string> names;
    if (isRootPath(path)) {
        names = ee_->rootLevelFolders();
    } else {
        std::shared_ptr<EEFolderProtocol> folder = ee_->folderAtPath(path);
        if (!folder) {
            return std::nullopt;
        }
        names = folder->fileNames();
    }
    noticeListing(path, names);
    return names;
}

void FWKExpressionEngineFilesystemDelegate::noticeListing(const std::string& path,
                                                          const std::vector<std::string>& names) {
    if (ee_->caching()) {
        return; // the tree changes only through our own operations
    }
    std::map<std::string, ListedItem> listed;
    std::shared_ptr<EEFolderProtocol> folder = isRootPath(path) ? nullptr : ee_->folderAtPath(path);
    for (const std::string& name : names) {
        ListedItem entry;
        if (folder) {
            if (auto item = folder->fileAtEEPath(EEPath(folder->name(), name))) {
                entry.size = item->size();
                entry.modified = item->lastModified();
            }
        }
        listed.emplace(name, entry);
    }
    auto previous = listings_.find(path);
    if (previous != listings_.end()) {
        for (const auto& [name, entry] : previous->second) {
            auto now = listed.find(name);
            if (now == listed.end()) {
                invalidate(childPath(path, name), FWKKernelCache::Entry);
            } else if (!(now->second == entry)) {
                invalidate(childPath(path, name), FWKKernelCache::Attributes);
            }
        }
    }
    listings_[path] = std::move(listed);
}

int FWKExpressionEngineFilesystemDelegate::getattr(const std::string& path,
                                                   FWKItemAttributes& attributes) {
    attributes = FWKItemAttributes{};
    if (isTemporaryItemsPath(path)) {
        if (cache_.hasFolder(path)) {
            attributes.directory = true;
            return 0;
        }
        if (hasBuffer(path)) {
            // Scratch files report what they hold: editors read their swap files back.
            attributes.size = bufferBytes(path).size();
            attributes.modified = buffers_[path].modified;
            return 0;
        }
    }
    const Resolved resolved = resolve(path);
    if (!resolved.folder) {
        return -ENOENT;
    }
    if (resolved.item) {
        if (hasBuffer(path)) {
            // The kernel keeps the size that the writes made (an O_APPEND write goes to
            // its end); reporting the site's older size meanwhile would move it back.
            attributes.size = bufferBytes(path).size();
            attributes.modified = buffers_[path].modified;
        } else {
            attributes.size = resolved.item->size();
            attributes.modified = resolved.item->lastModified();
        }
        return 0;
    }
    if (resolved.hasFilePart) {
        return -ENOENT;
    }
    attributes.directory = true;
    return 0;
}

// ---------------------------------------------------------------------------
// Contents

int FWKExpressionEngineFilesystemDelegate::open(const std::string& path, int flags) {
    const bool writable = (flags & O_ACCMODE) != O_RDONLY;
    // libfuse passes an open with O_TRUNC on as one request (atomic truncation).
    const bool truncating = writable && (flags & O_TRUNC) != 0;
    if (hasBuffer(path)) {
        return truncating ? truncate(path, 0, true) : 0;
    }
    if (resolve(path).item) {
        return truncating ? truncate(path, 0, true) : 0;
    }
    EELog("could not open file " + path);
    return -ENOENT;
}

long FWKExpressionEngineFilesystemDelegate::read(const std::string& path, char* buffer,
                                                 std::size_t size, std::uint64_t offset) {
    if (hasBuffer(path)) {
        // Whoever wrote reads back what it wrote, scratch file or item.
        return copyRange(bufferBytes(path), buffer, size, offset);
    }
    const Resolved resolved = resolve(path);
    if (!resolved.item) {
        EELog("*read failed for path: " + path);
        return 0;
    }
    std::optional<Bytes> content = resolved.item->data();
    if (!content) {
        EELog("could not fetch the text of " + path);
        return -EIO;
    }
    return copyRange(*content, buffer, size, offset);
}

long FWKExpressionEngineFilesystemDelegate::write(const std::string& path, const char* bytes,
                                                  std::size_t size, std::uint64_t offset) {
    if (!hasBuffer(path) || cache_.dataForFileAtPath(path) == nullptr) {
        // A new buffer starts from the item's text, so that a write that does not
        // cover it all (an append, a rewrite of one block) keeps the rest.
        Bytes base;
        if (!hasBuffer(path) && !isTemporaryItemsPath(path)) {
            if (const Resolved resolved = resolve(path); resolved.item) {
                std::optional<Bytes> content = resolved.item->data();
                if (!content) {
                    EELog("could not fetch the text of " + path + " to write into it");
                    return -EIO;
                }
                base = std::move(*content);
            }
        }
        if (!startBuffer(path, base)) {
            return -ENOMEM;
        }
    }
    if (!cache_.writeDataToFileAtPath(Bytes(bytes, bytes + size), offset, path)) {
        return -EFBIG;
    }
    BufferState& state = buffers_[path];
    state.unsent = true;
    state.writtenSinceSend = true;
    state.modified = std::chrono::system_clock::now();
    return static_cast<long>(size);
}

int FWKExpressionEngineFilesystemDelegate::truncate(const std::string& path, std::uint64_t size,
                                                    bool fromOpenFile) {
    const bool hadBuffer = hasBuffer(path);
    if (hadBuffer) {
        if (const int result = truncateBuffer(path, size); result != 0) {
            return result;
        }
    } else {
        const Resolved resolved = resolve(path);
        if (!resolved.item) {
            return 0;
        }
        // The truncated text waits in the buffer for the writes that follow; the site
        // never serves an emptied template in between.
        Bytes base;
        if (size > 0) {
            std::optional<Bytes> content = resolved.item->data();
            if (!content) {
                EELog("could not fetch the text of " + path + " to truncate it");
                return -EIO;
            }
            base = std::move(*content);
            if (base.size() > size) {
                base.resize(static_cast<std::size_t>(size));
            }
        }
        if (!startBuffer(path, base)) {
            return -ENOMEM;
        }
        if (!cache_.truncateFileAtPath(path, size)) {
            dropBuffer(path);
            return -EFBIG;
        }
        BufferState& state = buffers_[path];
        state.unsent = true;
    }
    if (!fromOpenFile && !isTemporaryItemsPath(path)) {
        // truncate(2) by name: no release follows, so this is the only chance to send.
        const int result = sendBuffer(path);
        if (!hadBuffer) {
            dropBuffer(path);
        }
        return result;
    }
    return 0;
}

int FWKExpressionEngineFilesystemDelegate::flush(const std::string& path, bool writable) {
    if (!writable || !hasBuffer(path) || isTemporaryItemsPath(path) ||
        !buffers_[path].writtenSinceSend) {
        return 0;
    }
    return sendBuffer(path);
}

int FWKExpressionEngineFilesystemDelegate::fsync(const std::string& path) {
    if (!hasBuffer(path) || isTemporaryItemsPath(path) || !buffers_[path].unsent) {
        return 0;
    }
    return sendBuffer(path);
}

int FWKExpressionEngineFilesystemDelegate::release(const std::string& path, bool writable) {
    if (!writable || !hasBuffer(path) || isTemporaryItemsPath(path)) {
        return 0; // scratch files keep their buffer until renamed or removed
    }
    if (buffers_[path].unsent) {
        sendBuffer(path); // nobody hears a release's answer; a failure is kept and posted
    }
    dropBuffer(path);
    invalidate(path, FWKKernelCache::Attributes);
    return 0;
}

// ---------------------------------------------------------------------------
// Namespace

int FWKExpressionEngineFilesystemDelegate::create(const std::string& path) {
    if (isTemporaryItemsPath(path)) {
        cache_.addFile(path);
        buffers_[path] = BufferState{false, false, std::chrono::system_clock::now()};
        return 0;
    }
    if (isReservedPath(path)) {
        return -kRefused;
    }
    const Resolved resolved = resolve(path);
    if (!resolved.folder || !resolved.hasFilePart) {
        EELog("not creating file because it's group doesn't exist: " + path);
        return -kRefused;
    }
    if (resolved.item) {
        return -EEXIST;
    }
    const std::optional<EEPath> eePath = EEPath::EEPathWithPath(path);
    if (!resolved.folder->createFileNamed(*eePath->file())) {
        return -EIO;
    }
    // A buffer left from an earlier item of this name is not this file's.
    dropBuffer(path);
    return 0;
}

int FWKExpressionEngineFilesystemDelegate::mkdir(const std::string& path) {
    if (isTemporaryItemsPath(path)) {
        cache_.addFolder(path);
        return 0;
    }
    const std::optional<EEPath> eePath = EEPath::EEPathWithPath(path);
    if (!isFolderOnly(eePath)) {
        return -kRefused; // no folders below the groups
    }
    const std::vector<std::string>& fixed = ee_->nonGroupFolders();
    if (std::find(fixed.begin(), fixed.end(), *eePath->folder()) != fixed.end()) {
        return -EEXIST;
    }
    return ee_->addFolder(*eePath->folder()) ? 0 : -EIO;
}

int FWKExpressionEngineFilesystemDelegate::rename(const std::string& from, const std::string& to) {
    if (from == to) {
        return 0;
    }
    if (hasBuffer(from)) {
        return renameBuffered(from, to);
    }
    const std::optional<EEPath> source = EEPath::EEPathWithPath(from);
    const std::optional<EEPath> destination = EEPath::EEPathWithPath(to);
    if (cache_.hasFolder(from)) {
        cache_.removeFolder(from);
        cache_.addFolder(to);
        return 0;
    }
    if (isFolderOnly(source) && isFolderOnly(destination)) {
        return renameFolder(from, to);
    }
    if (source && !source->file() && destination && destination->file()) {
        EELog("failed to move: " + from + " to " + to);
        return -ENOTSUP;
    }
    const Resolved sourceItem = resolve(from);
    const Resolved destinationItem = resolve(to);
    if (sourceItem.folder == destinationItem.folder) {
        if (!sourceItem.folder) {
            return -ENOENT;
        }
        return renameWithinFolder(sourceItem, destinationItem, from, to);
    }
    if (sourceItem.folder && destinationItem.folder && sourceItem.hasFilePart &&
        destinationItem.hasFilePart && sourceItem.folder->canMoveFiles() &&
        destinationItem.folder->canMoveFiles()) {
        return moveBetweenGroups(sourceItem, destinationItem, from, to);
    }
    EELog("failed to move: " + from + " to " + to);
    return -ENOTSUP;
}

int FWKExpressionEngineFilesystemDelegate::renameFolder(const std::string& from,
                                                        const std::string& to) {
    std::shared_ptr<EEFolderProtocol> folder = ee_->folderAtPath(from);
    if (!folder || !folder->canSetName()) {
        return -kRefused; // the fixed folders keep their names
    }
    const std::string name = *EEPath::EEPathWithPath(to)->folder();
    if (!folder->setName(name)) {
        return -EIO;
    }
    // Open files follow the rename (libfuse renames its paths), so their buffers must.
    const std::string prefix = from + "/";
    std::vector<std::string> moving;
    for (const auto& [path, state] : buffers_) {
        if (path.rfind(prefix, 0) == 0) {
            moving.push_back(path);
        }
    }
    for (const std::string& path : moving) {
        moveBuffer(path, to + "/" + path.substr(prefix.size()));
    }
    listings_.erase(from);
    return 0;
}

int FWKExpressionEngineFilesystemDelegate::renameBuffered(const std::string& from,
                                                          const std::string& to) {
    if (isTemporaryItemsPath(to)) {
        moveBuffer(from, to); // scratch to scratch: the buffer moves with its name
        return 0;
    }
    const Resolved source = resolve(from);
    Resolved destination = resolve(to);
    if (source.item && source.item == destination.item) {
        return 0;
    }
    if (!destination.item) {
        if (const int created = create(to); created != 0) {
            return created;
        }
        destination = resolve(to);
    }
    const int saved =
        saveBytes(bufferBytes(from), cache_.encodingForPath(from), destination.item, to);
    invalidate(to, FWKKernelCache::Attributes);
    if (saved != 0) {
        return saved; // the rename did not happen: the source keeps its buffer
    }
    dropBuffer(from);
    // The name moved to the destination, so the source item goes (a temporary name made
    // on the site by a save through a scratch file).
    if (source.item && !isTemporaryItemsPath(from) && !source.folder->removeFile(source.item)) {
        EELog("could not remove " + from + " after its text went to " + to);
        invalidate(from, FWKKernelCache::Entry);
        return -EIO;
    }
    return 0;
}

int FWKExpressionEngineFilesystemDelegate::replaceItem(
    const std::shared_ptr<EEFileProtocol>& source,
    const std::shared_ptr<EEFolderProtocol>& sourceFolder,
    const std::shared_ptr<EEFileProtocol>& destination) {
    std::optional<Bytes> content = source->data();
    if (!content) {
        return -EIO;
    }
    if (!destination->setData(*content)) {
        return -EIO;
    }
    return sourceFolder->removeFile(source) ? 0 : -EIO;
}

int FWKExpressionEngineFilesystemDelegate::renameWithinFolder(const Resolved& source,
                                                              const Resolved& destination,
                                                              const std::string& from,
                                                              const std::string& to) {
    if (!source.item) {
        return -ENOENT;
    }
    if (!destination.hasFilePart) {
        return -EINVAL;
    }
    if (destination.item == source.item) {
        return 0; // two names of one item: nothing to do
    }
    if (destination.item) {
        // Replacing an item keeps the destination's identity and settings, and takes
        // the source's text.
        const int result = replaceItem(source.item, source.folder, destination.item);
        invalidate(to, FWKKernelCache::Attributes);
        if (result != 0) {
            invalidate(from, FWKKernelCache::Entry);
        }
        return result;
    }
    const std::string name = *EEPath::EEPathWithPath(to)->file();
    return source.item->setName(name) ? 0 : -EIO;
}

int FWKExpressionEngineFilesystemDelegate::moveBetweenGroups(const Resolved& source,
                                                             const Resolved& destination,
                                                             const std::string& from,
                                                             const std::string& to) {
    if (!source.item) {
        return -ENOENT;
    }
    const std::string newName = *EEPath::EEPathWithPath(to)->file();
    const std::string oldName = source.item->nameWithExtension();
    if (newName == oldName) {
        // The model deletes an item of that name in the destination once the move is
        // accepted, as replacing the name asks.
        return source.folder->moveFileToFolder(source.item, destination.folder) ? 0 : -EIO;
    }
    if (destination.item) {
        const int result = replaceItem(source.item, source.folder, destination.item);
        invalidate(to, FWKKernelCache::Attributes);
        return result;
    }
    const std::string destinationFolder = destination.folder->name();
    if (destination.folder->fileAtEEPath(EEPath(destinationFolder, oldName))) {
        // Moving under the old name would delete the destination's item of that name:
        // make the new name there and take the text across instead.
        if (!destination.folder->createFileNamed(newName)) {
            return -EIO;
        }
        std::shared_ptr<EEFileProtocol> created =
            destination.folder->fileAtEEPath(EEPath(destinationFolder, newName));
        if (!created) {
            return -EIO;
        }
        return replaceItem(source.item, source.folder, created);
    }
    if (!source.folder->moveFileToFolder(source.item, destination.folder)) {
        return -EIO;
    }
    if (!source.item->setName(newName)) {
        EELog("moved " + from + " but could not rename it to " + newName);
        // The kernel believes nothing happened; the item now sits under its old name
        // in the destination.
        invalidate(from, FWKKernelCache::Entry);
        invalidate("/" + destinationFolder + "/" + oldName, FWKKernelCache::Entry);
        return -EIO;
    }
    return 0;
}

int FWKExpressionEngineFilesystemDelegate::unlink(const std::string& path) {
    const Resolved resolved = resolve(path);
    if (resolved.folder) {
        if (!resolved.item) {
            return -ENOENT;
        }
        if (!resolved.folder->removeFile(resolved.item)) {
            return -EIO;
        }
        dropBuffer(path);
        return 0;
    }
    dropBuffer(path);
    return 0;
}

int FWKExpressionEngineFilesystemDelegate::rmdir(const std::string& path) {
    const std::optional<EEPath> eePath = EEPath::EEPathWithPath(path);
    std::shared_ptr<EEFolderProtocol> folder =
        isFolderOnly(eePath) ? ee_->folderAtPath(path) : nullptr;
    if (folder) {
        if (!std::dynamic_pointer_cast<EEGroup>(folder)) {
            return -kRefused; // the fixed folders stay
        }
        // Like every other filesystem: a folder goes only once it is empty, so that
        // removing a group never takes templates with it unasked.
        if (!folder->fileNames().empty()) {
            return -ENOTEMPTY;
        }
        if (!ee_->removeFolder(folder)) {
            return -EIO;
        }
        listings_.erase(path);
        return 0;
    }
    if (cache_.hasFolder(path)) {
        cache_.removeFolder(path);
        return 0;
    }
    EELog("not removing folder: " + path);
    return -kRefused;
}

int FWKExpressionEngineFilesystemDelegate::link(const std::string&, const std::string&) {
    EELog("linkItemAtPath");
    return -EPERM; // link(2)'s answer for a filesystem without hard links
}

int FWKExpressionEngineFilesystemDelegate::symlink(const std::string&, const std::string&) {
    EELog("createSymbolicLinkAtPath");
    return -EPERM;
}

int FWKExpressionEngineFilesystemDelegate::readlink(const std::string&) {
    EELog("destinationOfSymbolicLinkAtPath");
    return -ENOENT;
}

// ---------------------------------------------------------------------------
// Extended attributes

std::vector<std::string> FWKExpressionEngineFilesystemDelegate::listxattr(const std::string& path) {
    const Resolved resolved = resolve(path);
    if (resolved.item) {
        if (std::dynamic_pointer_cast<EETemplate>(resolved.item)) {
            return {kClassAttribute, kPHPAttribute, kCachingAttribute, kHitsAttribute};
        }
        return {kClassAttribute};
    }
    if (resolved.folder) {
        if (std::dynamic_pointer_cast<EEGroup>(resolved.folder)) {
            return {kClassAttribute, kSiteDefaultAttribute};
        }
        return {kClassAttribute};
    }
    if (isRootPath(path)) {
        return {kQuilletAttribute};
    }
    return {};
}

int FWKExpressionEngineFilesystemDelegate::getxattr(const std::string& path,
                                                    const std::string& name, std::string& value) {
    const std::optional<std::string> key = fernwickKey(name);
    if (!key) {
        return -ENODATA;
    }
    const Resolved resolved = resolve(path);
    auto group = std::dynamic_pointer_cast<EEGroup>(resolved.folder);
    auto tmpl = std::dynamic_pointer_cast<EETemplate>(resolved.item);
    std::optional<std::string> answer;
    if (group && *key == "sitedefault") {
        answer = ee_->isSiteDefault(*group) ? "1" : "0";
    }
    if (tmpl && *key == "php") {
        answer = tmpl->phpWord();
    }
    if (tmpl && *key == "caching") {
        answer = tmpl->shouldCache() ? std::to_string(tmpl->cacheRefresh().value_or(0)) : "0";
    }
    if (tmpl && *key == "hits") {
        answer = std::to_string(tmpl->hits().value_or(0));
    }
    if (*key == "class") {
        answer = resolved.item     ? resolved.item->className()
                 : resolved.folder ? resolved.folder->className()
                                   : "Unknown";
    }
    if (*key == "quillet") {
        answer = "1";
    }
    if (!answer) {
        return -ENODATA;
    }
    value = *answer;
    return 0;
}

int FWKExpressionEngineFilesystemDelegate::setxattr(const std::string& path,
                                                    const std::string& name, const char* value,
                                                    std::size_t size) {
    if (name == kTextEncodingAttribute) {
        cache_.setEncodingForPath(std::string_view(value, size), path);
        return 0;
    }
    const std::optional<std::string> key = fernwickKey(name);
    if (!key) {
        return 0; // other tools' attributes (ACLs from mv, vim) are taken and not kept
    }
    const nlohmann::json text = attributeText(value, size);
    const Resolved resolved = resolve(path);
    if (auto tmpl = std::dynamic_pointer_cast<EETemplate>(resolved.item)) {
        if (*key == "php") {
            if (text.is_string() && (text == "off" || text == "input" || text == "output")) {
                return tmpl->setPHP(text.get<std::string>()) ? 0 : -EIO;
            }
            return 0;
        }
        if (*key == "caching") {
            return tmpl->setCaching(integerValue(&text)) ? 0 : -EIO;
        }
        if (*key == "hits") {
            return tmpl->setHits(integerValue(&text)) ? 0 : -EIO;
        }
    }
    if (*key == "sitedefault" && truthValue(&text)) {
        if (!std::dynamic_pointer_cast<EEGroup>(resolved.folder)) {
            // A fixed folder has no group id to send, and no folder has none at all.
            EELog("not making " + path + " the site default: it is no template group");
            return -EINVAL;
        }
        return ee_->setSiteDefaultToGroupAtPath(path) ? 0 : -EIO;
    }
    return 0;
}

int FWKExpressionEngineFilesystemDelegate::removexattr(const std::string&, const std::string&) {
    return 0;
}

} // namespace quillet
