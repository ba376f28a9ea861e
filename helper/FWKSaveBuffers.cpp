#include "helper/FWKSaveBuffers.h"

#include "model/site/EEPath.h"

#include <algorithm>
#include <cerrno>

namespace quillet::helper {

bool FWKSaveBuffers::isLocal(const std::string& path) const {
    if (cache_.hasFolder(path)) {
        return true;
    }
    const auto state = states_.find(path);
    return state != states_.end() && state->second.local;
}

const FWKSaveBuffers::State& FWKSaveBuffers::state(const std::string& path) const {
    static const State none;
    const auto found = states_.find(path);
    return found != states_.end() ? found->second : none;
}

FWKSaveBuffers::State& FWKSaveBuffers::stamp(const std::string& path) {
    State& state = states_[path];
    state.modified = std::chrono::system_clock::now();
    state.changes = ++changeCount_;
    return state;
}

bool FWKSaveBuffers::start(const std::string& path, const Bytes& bytes) {
    const bool local = isLocal(path);
    cache_.removeFile(path);
    if (!cache_.writeDataToFileAtPath(bytes, 0, path)) {
        drop(path);
        return false;
    }
    states_[path] = State{};
    stamp(path).local = local;
    return true;
}

void FWKSaveBuffers::addLocalFile(const std::string& path, const Bytes& bytes) {
    cache_.removeFile(path);
    if (bytes.empty()) {
        cache_.addFile(path);
    } else {
        cache_.writeDataToFileAtPath(bytes, 0, path);
    }
    states_[path] = State{};
    stamp(path).local = true;
}

void FWKSaveBuffers::drop(const std::string& path) {
    cache_.removeFile(path);
    states_.erase(path);
}

void FWKSaveBuffers::move(const std::string& from, const std::string& to) {
    if (from == to || !has(from)) {
        return;
    }
    const TextEncoding encoding = cache_.encodingForPath(from);
    cache_.removeFile(to);
    if (const Bytes* bytes = cache_.dataForFileAtPath(from)) {
        cache_.writeDataToFileAtPath(*bytes, 0, to);
    } else {
        cache_.addFile(to);
    }
    if (encoding != kTextEncodingUTF8) {
        cache_.setEncodingForPath(encoding, to);
    }
    const State state = states_[from];
    drop(from);
    states_[to] = state;
}

Bytes FWKSaveBuffers::bytes(const std::string& path) const {
    const Bytes* held = cache_.dataForFileAtPath(path);
    return held != nullptr ? *held : Bytes();
}

std::size_t FWKSaveBuffers::size(const std::string& path) const {
    const Bytes* held = cache_.dataForFileAtPath(path);
    return held != nullptr ? held->size() : 0;
}

long FWKSaveBuffers::write(const std::string& path, const char* bytes, std::size_t size,
                           std::uint64_t offset) {
    if (!cache_.writeDataToFileAtPath(Bytes(bytes, bytes + size), offset, path)) {
        return -EFBIG;
    }
    State& state = stamp(path);
    state.unsent = true;
    state.writtenSinceSend = true;
    return static_cast<long>(size);
}

int FWKSaveBuffers::truncate(const std::string& path, std::uint64_t size) {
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
    return std::any_of(states_.begin(), states_.end(), [](const auto& entry) {
        return entry.second.unsent && !entry.second.local;
    });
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

std::vector<std::string> FWKSaveBuffers::localNamesIn(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& [path, present] : cache_.folders()) {
        if (parentOfVolumePath(path) == folder) {
            names.push_back(lastComponentOfVolumePath(path));
        }
    }
    for (const auto& [path, state] : states_) {
        if (state.local && parentOfVolumePath(path) == folder) {
            names.push_back(lastComponentOfVolumePath(path));
        }
    }
    return names;
}

void FWKSaveBuffers::moveLocalFolder(const std::string& from, const std::string& to) {
    std::vector<std::string> folders;
    for (const auto& [path, present] : cache_.folders()) {
        if (path == from || isBelowVolumePath(path, from)) {
            folders.push_back(path);
        }
    }
    for (const std::string& path : folders) {
        cache_.removeFolder(path);
        cache_.addFolder(to + path.substr(from.size()));
    }
    std::vector<std::string> files;
    for (const auto& [path, state] : states_) {
        if (state.local && isBelowVolumePath(path, from)) {
            files.push_back(path);
        }
    }
    for (const std::string& path : files) {
        move(path, to + path.substr(from.size()));
    }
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
