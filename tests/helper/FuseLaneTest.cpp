// Which lane each request from the kernel takes: changes wait in line on the changes
// thread, everything memory answers is answered by the loop at once, and the few changes
// that never reach the site are answered at once when nothing can be overtaken.
#include "helper/FuseLane.h"

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::helper;

TEST(FuseLaneTest, EachRequestTakesItsLane) {
    struct Case {
        const char* name;
        LaneFields request;
        Lane lane;
    };
    const Case cases[] = {
        {"lookup", {.opcode = FUSE_LOOKUP}, Lane::Memory},
        {"getattr", {.opcode = FUSE_GETATTR}, Lane::Memory},
        {"readdirplus", {.opcode = FUSE_READDIRPLUS}, Lane::Memory},
        {"read", {.opcode = FUSE_READ}, Lane::Memory},
        {"write", {.opcode = FUSE_WRITE}, Lane::Memory},
        {"getxattr", {.opcode = FUSE_GETXATTR}, Lane::Memory},
        {"releasedir", {.opcode = FUSE_RELEASEDIR}, Lane::Memory},
        // setattr: only a size is a change; through an open file it waits in the buffer.
        {"chmod and utimens",
         {.opcode = FUSE_SETATTR, .setattrValid = FATTR_MODE | FATTR_MTIME},
         Lane::Memory},
        {"truncate by name", {.opcode = FUSE_SETATTR, .setattrValid = FATTR_SIZE}, Lane::Changes},
        {"ftruncate",
         {.opcode = FUSE_SETATTR, .setattrValid = FATTR_SIZE | FATTR_FH},
         Lane::MemoryWhenIdle},
        {"setattr cut short", {.opcode = FUSE_SETATTR}, Lane::Changes},
        // open: a reader's at once, anything that writes or truncates when idle.
        {"open to read", {.opcode = FUSE_OPEN, .openFlags = O_RDONLY}, Lane::Memory},
        {"open to write", {.opcode = FUSE_OPEN, .openFlags = O_WRONLY}, Lane::MemoryWhenIdle},
        {"open to read and write",
         {.opcode = FUSE_OPEN, .openFlags = O_RDWR},
         Lane::MemoryWhenIdle},
        {"open to read, truncating",
         {.opcode = FUSE_OPEN, .openFlags = O_RDONLY | O_TRUNC},
         Lane::MemoryWhenIdle},
        {"open cut short", {.opcode = FUSE_OPEN}, Lane::Changes},
        // release: a reader's handle is 0, a writer's is not.
        {"reader's release", {.opcode = FUSE_RELEASE, .releaseHandle = 0}, Lane::Memory},
        {"writer's release",
         {.opcode = FUSE_RELEASE, .releaseHandle = 1},
         Lane::MemoryWhenIdleAndSent},
        {"release cut short", {.opcode = FUSE_RELEASE}, Lane::Changes},
        {"create", {.opcode = FUSE_CREATE}, Lane::Changes},
        {"flush", {.opcode = FUSE_FLUSH}, Lane::Changes},
        {"fsync", {.opcode = FUSE_FSYNC}, Lane::Changes},
        {"mkdir", {.opcode = FUSE_MKDIR}, Lane::Changes},
        {"mknod", {.opcode = FUSE_MKNOD}, Lane::Changes},
        {"unlink", {.opcode = FUSE_UNLINK}, Lane::Changes},
        {"rmdir", {.opcode = FUSE_RMDIR}, Lane::Changes},
        {"rename", {.opcode = FUSE_RENAME}, Lane::Changes},
        {"rename2", {.opcode = FUSE_RENAME2}, Lane::Changes},
        {"link", {.opcode = FUSE_LINK}, Lane::Changes},
        {"symlink", {.opcode = FUSE_SYMLINK}, Lane::Changes},
        {"setxattr", {.opcode = FUSE_SETXATTR}, Lane::Changes},
        {"removexattr", {.opcode = FUSE_REMOVEXATTR}, Lane::Changes},
        {"fallocate", {.opcode = FUSE_FALLOCATE}, Lane::Changes},
        {"copy_file_range", {.opcode = FUSE_COPY_FILE_RANGE}, Lane::Changes},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(laneOf(c.request), c.lane) << c.name;
    }
}
