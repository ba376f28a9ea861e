#pragma once

// Which lane a request from the kernel takes. Requests that may change something or
// wait for the site go to the changes thread, in order; reads, writes and everything
// about names and attributes are answered from memory at once. A change that never
// reaches the site (an open that truncates, a truncation of an open file) is answered
// at once too when no change is queued or under way, since nothing can then be
// overtaken; it saves a save most of its hand-overs. So is a writer's release once every
// written text has been sent (by the flush before it), as it has nothing left to send.
//
// The choice looks only at the opcode and, for three opcodes, one field of the body:
// FuseFilesystem.cpp reads them out of the request, laneOf decides.

#include <cstdint>
#include <fcntl.h>
#include <linux/fuse.h>
#include <optional>

namespace quillet::helper {

enum class Lane { Memory, Changes, MemoryWhenIdle, MemoryWhenIdleAndSent };

// What the lane of a request depends on. A field is absent when the request is not of
// its opcode or its body is too short to hold it.
struct LaneFields {
    std::uint32_t opcode = 0;
    std::optional<std::uint32_t> setattrValid;  // FUSE_SETATTR: fuse_setattr_in::valid
    std::optional<std::uint64_t> releaseHandle; // FUSE_RELEASE: fuse_release_in::fh
    std::optional<std::uint32_t> openFlags;     // FUSE_OPEN: fuse_open_in::flags
};

constexpr Lane laneOf(const LaneFields& request) {
    switch (request.opcode) {
    case FUSE_SETATTR:
        if (!request.setattrValid) {
            return Lane::Changes;
        }
        if ((*request.setattrValid & FATTR_SIZE) == 0) {
            return Lane::Memory; // modes, owners and times change nothing here
        }
        // A truncation by name is sent at once; one through an open file waits for
        // the close.
        return (*request.setattrValid & FATTR_FH) != 0 ? Lane::MemoryWhenIdle : Lane::Changes;
    case FUSE_SYMLINK:
    case FUSE_MKNOD:
    case FUSE_MKDIR:
    case FUSE_UNLINK:
    case FUSE_RMDIR:
    case FUSE_RENAME:
    case FUSE_RENAME2:
    case FUSE_LINK:
    case FUSE_CREATE:
    case FUSE_FLUSH:
    case FUSE_FSYNC:
    case FUSE_SETXATTR:
    case FUSE_REMOVEXATTR:
    case FUSE_FALLOCATE:
    case FUSE_COPY_FILE_RANGE:
        return Lane::Changes;
    case FUSE_RELEASE:
        // A reader's release has nothing to send (its handle is what open set: 0).
        if (!request.releaseHandle) {
            return Lane::Changes;
        }
        return *request.releaseHandle != 0 ? Lane::MemoryWhenIdleAndSent : Lane::Memory;
    case FUSE_OPEN: {
        // A reader's open is answered at once; a writer's may truncate (which waits in
        // the buffer), and must not overtake a release still queued for the file.
        if (!request.openFlags) {
            return Lane::Changes;
        }
        const std::uint32_t flags = *request.openFlags;
        const bool writes = (flags & O_ACCMODE) != O_RDONLY || (flags & O_TRUNC) != 0;
        return writes ? Lane::MemoryWhenIdle : Lane::Memory;
    }
    default:
        return Lane::Memory;
    }
}

} // namespace quillet::helper
