#include "helper/FWKSaveBuffers.h"

#include "model/site/EEPath.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quillet::helper {

bool FWKSaveBuffers::has(const std::string& path) const {
    return cache_.hasFile(path) || local_.hasFile(path);
}

bool FWKSaveBuffers::isLocal(const std::string& path) const {
    return local_.hasFolder(path) || local_.hasFile(path);
}

FWKSaveBuffers::State FWKSaveBuffers::state(const std::string& path) const {
    if (const auto found = states_.find(path); found != states_.end()) {
        return found->second;
    }
    State state;
    if (const std::optional<FWKLocalFiles::Attributes> local = local_.attributes(path)) {
        state.local = true;
        state.modified = local->modified;
    }
    return state;
}

FWKSaveBuffers::State& FWKSaveBuffers::stamp(const std::string& path) {
    State& state = states_[path];
    state.modified = std::chrono::system_clock::now();
    state.changes = ++changeCount_;
    return state;
}

bool FWKSaveBuffers::start(const std::string& path, const Bytes& bytes) {
    if (local_.hasFile(path)) {
        cache_.removeFile(path);
        return local_.create(path, bytes) == 0;
    }
    cache_.removeFile(path);
    if (!cache_.writeDataToFileAtPath(bytes, 0, path)) {
        drop(path);
        return false;
    }
    states_[path] = State{};
    stamp(path);
    return true;
}

int FWKSaveBuffers::addLocalFile(const std::string& path, const Bytes& bytes) {
    cache_.removeFile(path);
    states_.erase(path);
    return local_.create(path, bytes);
}

void FWKSaveBuffers::drop(const std::string& path) {
    cache_.removeFile(path);
    states_.erase(path);
    if (local_.hasFile(path)) {
        local_.removeFile(path);
    }
}

void FWKSaveBuffers::move(const std::string& from, const std::string& to) {
    if (from == to || !has(from)) {
        return;
    }
    const TextEncoding encoding = cache_.encodingForPath(from);
    if (local_.hasFile(from)) {
        cache_.removeFile(from);
        cache_.removeFile(to);
        local_.move(from, to);
    } else {
        cache_.removeFile(to);
        if (const Bytes* bytes = cache_.dataForFileAtPath(from)) {
            cache_.writeDataToFileAtPath(*bytes, 0, to);
        } else {
            cache_.addFile(to);
        }
        const State state = states_[from];
        cache_.removeFile(from);
        states_.erase(from);
        states_[to] = state;
    }
    if (encoding != kTextEncodingUTF8) {
        cache_.setEncodingForPath(encoding, to);
    }
}

Bytes FWKSaveBuffers::bytes(const std::string& path) const {
    if (const Bytes* held = cache_.dataForFileAtPath(path)) {
        return *held;
    }
    return local_.hasFile(path) ? local_.bytes(path).value_or(Bytes()) : Bytes();
}

std::size_t FWKSaveBuffers::size(const std::string& path) const {
    if (const Bytes* held = cache_.dataForFileAtPath(path)) {
        return held->size();
    }
    if (const std::optional<FWKLocalFiles::Attributes> local = local_.attributes(path)) {
        return local->size;
    }
    return 0;
}

long FWKSaveBuffers::read(const std::string& path, char* buffer, std::size_t size,
                          std::uint64_t offset) const {
    if (const Bytes* held = cache_.dataForFileAtPath(path)) {
        if (offset >= held->size()) {
            return 0;
        }
        const std::size_t count = std::min<std::uint64_t>(size, held->size() - offset);
        std::memcpy(buffer, held->data() + offset, count);
        return static_cast<long>(count);
    }
    if (local_.hasFile(path)) {
        return local_.read(path, buffer, size, offset);
    }
    return 0; // a buffer that holds nothing yet
}

long FWKSaveBuffers::write(const std::string& path, const char* bytes, std::size_t size,
                           std::uint64_t offset) {
    if (local_.hasFile(path)) {
        return local_.write(path, bytes, size, offset);
    }
    if (!cache_.writeDataToFileAtPath(Bytes(bytes, bytes + size), offset, path)) {
        return -EFBIG;
    }
    State& state = stamp(path);
    state.unsent = true;
    state.writtenSinceSend = true;
    return static_cast<long>(size);
}

int FWKSaveBuffers::truncate(const std::string& path, std::uint64_t size) {
    if (local_.hasFile(path)) {
        return local_.truncate(path, size);
    }
    if (size == 0) {
        // Starting over forgets the recorded encoding, as a new buffer does.
        const State kept = state(path);
        if (!start(path, {})) {
            return -ENOMEM;
        }
        const std::uint64_t changes = states_[path].changes;
        states_[path] = kept;
        states_[path].changes = changes;
    } else if (!cache_.truncateFileAtPath(path, size)) {
        return -EFBIG;
    }
    noteTruncated(path);
    return 0;
}

void FWKSaveBuffers::noteTruncated(const std::string& path) {
    State& state = stamp(path);
    state.unsent = true;
    state.truncatedSinceSend = true;
}

std::uint64_t FWKSaveBuffers::changes(const std::string& path) const {
    return state(path).changes;
}

bool FWKSaveBuffers::changedSince(const std::string& path, std::uint64_t changes) const {
    const auto state = states_.find(path);
    return state != states_.end() && state->second.changes != changes;
}

bool FWKSaveBuffers::anyUnsent() const {
    return std::any_of(states_.begin(), states_.end(),
                       [](const auto& entry) { return entry.second.unsent; });
}

void FWKSaveBuffers::markSent(const std::string& path, std::uint64_t changes) {
    const auto state = states_.find(path);
    if (state != states_.end() && state->second.changes == changes) {
        state->second.unsent = false;
        state->second.writtenSinceSend = false;
        state->second.truncatedSinceSend = false;
    }
}

void FWKSaveBuffers::recordEncoding(const std::string& path, std::string_view attribute) {
    cache_.setEncodingForPath(attribute, path);
}

int FWKSaveBuffers::moveLocalFolder(const std::string& from, const std::string& to) {
    return local_.move(from, to);
}

std::vector<std::string> FWKSaveBuffers::pathsBelow(const std::string& folder) const {
    std::vector<std::string> paths;
    for (const auto& [path, state] : states_) {
        if (isBelowVolumePath(path, folder)) {
            paths.push_back(path);
        }
    }
    return paths;
}

} // namespace quillet::helper
