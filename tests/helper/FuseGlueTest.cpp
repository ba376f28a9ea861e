// The FUSE glue alone, mounted over an operations object of the test's own: whatever an
// operation answers reaches the program's system call as the kernel takes it, and an
// answer no system call can carry becomes EIO.
#include "HelperProcess.h"
#include "HelperTestSupport.h"

#include "helper/FWKFilesystemOperations.h"
#include "helper/FuseFilesystem.h"

#include <QCoreApplication>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace quillet;
using namespace quillet::helper;
using namespace quillet::test;

namespace {

// One folder "/f" holding one file "/f/a" of three bytes; each operation the test
// steers answers what it is told.
class SteeredOperations : public FWKFilesystemOperations {
  public:
    long flushAnswer = 0;
    long readAnswer = 3;
    long openAnswer = 0;
    bool unsentText = false;
    // The threads that answered the last flush and release.
    std::atomic<std::thread::id> flushThread{};
    std::atomic<std::thread::id> releaseThread{};

    std::optional<std::vector<std::string>> readdir(const std::string& path) override {
        if (path == "/") {
            return std::vector<std::string>{"f"};
        }
        if (path == "/f") {
            return std::vector<std::string>{"a"};
        }
        return std::nullopt;
    }
    int getattr(const std::string& path, FWKItemAttributes& attributes, bool) override {
        attributes = {};
        if (path == "/f") {
            attributes.directory = true;
            return 0;
        }
        if (path == "/f/a") {
            attributes.size = 3;
            return 0;
        }
        return -ENOENT;
    }
    int open(const std::string&, int) override { return static_cast<int>(openAnswer); }
    long read(const std::string&, char* buffer, std::size_t size, std::uint64_t) override {
        std::memset(buffer, 'x', std::min<std::size_t>(size, 3));
        return readAnswer;
    }
    long write(const std::string&, const char*, std::size_t size, std::uint64_t) override {
        return static_cast<long>(size);
    }
    int truncate(const std::string&, std::uint64_t, bool) override { return 0; }
    int flush(const std::string&, bool, const std::function<bool()>&) override {
        flushThread = std::this_thread::get_id();
        return static_cast<int>(flushAnswer);
    }
    int fsync(const std::string&) override { return 0; }
    int release(const std::string&, bool) override {
        releaseThread = std::this_thread::get_id();
        return 0;
    }
    bool holdsUnsentText() const override { return unsentText; }
    int create(const std::string&) override { return -EACCES; }
    int mkdir(const std::string&) override { return -EACCES; }
    int rename(const std::string&, const std::string&) override { return -ENOTSUP; }
    int unlink(const std::string&) override { return -EACCES; }
    int rmdir(const std::string&) override { return -EACCES; }
    int link(const std::string&, const std::string&) override { return -EPERM; }
    int symlink(const std::string&, const std::string&) override { return -EPERM; }
    int readlink(const std::string&) override { return -ENOENT; }
    std::vector<std::string> listxattr(const std::string&) override { return {}; }
    int getxattr(const std::string&, const std::string&, std::string&) override { return -ENODATA; }
    int setxattr(const std::string&, const std::string&, const char*, std::size_t) override {
        return 0;
    }
    int removexattr(const std::string&, const std::string&) override { return 0; }
    void setInvalidator(Invalidator) override {}
    void setRemovalScheduler(RemovalScheduler) override {}
    void setRequestGate(std::shared_ptr<EERequestGate>) override {}
    std::size_t carryOutDueRemovals(bool) override { return 0; }
    std::optional<EEClock::time_point> nextRemovalDue() const override { return std::nullopt; }
};

class FuseGlueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(root_.path().empty());
        mountPath_ = root_.path() + "/volume";
        filesystem_ = std::make_unique<FuseFilesystem>(operations_, false);
        QObject::connect(filesystem_.get(), &FuseFilesystem::didMount, [this] { mounted_ = true; });
        QObject::connect(filesystem_.get(), &FuseFilesystem::didUnmount,
                         [this] { unmounted_ = true; });
        filesystem_->mountAtPath(mountPath_, {"fsname=quillet-glue-test", "subtype=quillet"});
        ASSERT_TRUE(waitUntil([this] { return mounted_; }));
    }

    void TearDown() override {
        filesystem_->unmount();
        waitUntil([this] { return unmounted_; });
        filesystem_.reset();
        detachIfMounted(mountPath_);
    }

    // The errno of close() after an open for writing; 0 when it succeeded.
    int closeError() {
        const int fd = ::open((mountPath_ + "/f/a").c_str(), O_WRONLY);
        if (fd < 0) {
            return -errno;
        }
        return ::close(fd) == 0 ? 0 : errno;
    }

    SteeredOperations operations_;
    TemporaryFolder root_{"quillet-glue-"};
    std::string mountPath_;
    std::unique_ptr<FuseFilesystem> filesystem_;
    bool mounted_ = false;
    bool unmounted_ = false;
};

TEST_F(FuseGlueTest, EachErrnoOfAFlushReachesClose) {
    for (int error : {EIO, EACCES, ENOSPC, EDQUOT, EFBIG, ETIMEDOUT}) {
        operations_.flushAnswer = -error;
        EXPECT_EQ(closeError(), error) << error;
    }
    operations_.flushAnswer = 0;
    EXPECT_EQ(closeError(), 0);
}

TEST_F(FuseGlueTest, AnswersNoSystemCallCanCarryBecomeEIO) {
    // A positive flush result would reach close() as that errno; one beyond the errno
    // range as nonsense.
    for (long answer : {7L, -5000L, static_cast<long>(INT_MIN)}) {
        operations_.flushAnswer = answer;
        EXPECT_EQ(closeError(), EIO) << answer;
    }
    operations_.flushAnswer = 0;

    // A read that claims more bytes than were asked for.
    operations_.readAnswer = 1 << 20;
    const int fd = ::open((mountPath_ + "/f/a").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char buffer[3];
    EXPECT_EQ(::read(fd, buffer, sizeof buffer), -1);
    EXPECT_EQ(errno, EIO);
    ::close(fd);

    operations_.openAnswer = 12;
    EXPECT_EQ(closeError(), -EIO);
}

} // namespace

// While some text is unsent a writer's release may have to send it: it waits in line
// behind the changes (on the thread that flushes), never answered by the loop out of
// order. (Once everything is sent the loop may answer it at once; whether it does
// depends on timing, and only the speed shows it.)
TEST_F(FuseGlueTest, AWritersReleaseWaitsInLineWhileTextIsUnsent) {
    operations_.unsentText = true;
    for (int round = 0; round < 3; ++round) {
        operations_.releaseThread = std::thread::id();
        ASSERT_EQ(closeError(), 0);
        // The kernel sends the release after close() has returned.
        ASSERT_TRUE(waitUntil([this] { return operations_.releaseThread != std::thread::id(); }));
        EXPECT_EQ(operations_.releaseThread.load(), operations_.flushThread.load());
    }
}
