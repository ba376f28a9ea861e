/*
 * Runs small real programs to check how child processes are started, fed, read, waited for and
 * stopped, then checks the folder and file helpers on temporary folders. A conversation with a
 * child follows a fixed order: start, write, close its input, read its output, wait for its
 * status. Failures show up as null, nullopt or false, not as exceptions.
 */
#include "platform/Subprocess.h"
#include "platform/XDGFolders.h"

#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace quillet {
namespace {

TEST(SubprocessTest, AProgramThatCannotStartIsReportedByStart) {
    std::string error;
    Subprocess::Options missing;
    missing.arguments = {"/nonexistent/quillet-no-such-program"};
    EXPECT_EQ(Subprocess::start(missing, &error), nullptr);
    EXPECT_NE(error.find("no such program"), std::string::npos) << error;

    // Found, but the exec itself fails: the child's errno reaches the parent.
    QTemporaryDir folder;
    Subprocess::Options notAProgram;
    notAProgram.arguments = {"/bin/true"};
    // The program exists, but its working directory does not. The system's own error text is
    // expected here, in contrast to the "no such program" wording above for a program that was not
    // found.
    notAProgram.workingDirectory = folder.path().toStdString() + "/missing";
    EXPECT_EQ(Subprocess::start(notAProgram, &error), nullptr);
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

TEST(SubprocessTest, StandardInputReachesTheChildAndItsOutputComesBack) {
    Subprocess::Options options;
    options.arguments = {"sh", "-c", "read line; echo \"$QUILLET_GREETING $line\"; exit 3"};
    options.environment = {{"QUILLET_GREETING", "hello"}};
    options.standardInput = Subprocess::Stream::Pipe;
    options.standardOutput = Subprocess::Stream::Pipe;
    std::unique_ptr<Subprocess> process = Subprocess::start(options);
    ASSERT_NE(process, nullptr);
    EXPECT_TRUE(process->writeToStandardInput("world\n"));
    process->closeStandardInput();
    // Output is read before waiting, because a child that fills its pipe would block and not end
    // until someone reads.
    EXPECT_EQ(process->readStandardOutput(std::chrono::seconds(10)), "hello world\n");
    const std::optional<int> status = process->waitFor(std::chrono::seconds(10));
    ASSERT_TRUE(status);
    // The status is the raw value from wait, so the exit code may be taken from it once WIFEXITED
    // holds.
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 3);
}

// Writing to a child that stopped reading fails; it does not end the writer by SIGPIPE.
TEST(SubprocessTest, AChildThatClosesItsInputFailsTheWriteOnly) {
    Subprocess::Options options;
    options.arguments = {"sh", "-c", "exec 0<&-; sleep 0.1"};
    options.standardInput = Subprocess::Stream::Pipe;
    std::unique_ptr<Subprocess> process = Subprocess::start(options);
    ASSERT_NE(process, nullptr);
    // Once the child has ended, no reader is left on the pipe, so the write below must fail
    // instead of merely filling the buffer.
    ASSERT_TRUE(process->waitFor(std::chrono::seconds(10)));
    EXPECT_FALSE(process->writeToStandardInput(std::string(256 * 1024, 'x')));
    // Blocking SIGPIPE around a write could leave the signal pending, to strike when it is
    // unblocked later. None may be left over.
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST(SubprocessTest, StopEndsAChildThatIgnoresTermination) {
    Subprocess::Options options;
    options.arguments = {"sh", "-c", "trap '' TERM; while :; do sleep 0.05; done"};
    std::unique_ptr<Subprocess> process = Subprocess::start(options);
    ASSERT_NE(process, nullptr);
    // Besides showing that a running child gives nullopt, this wait gives the shell time to set
    // its trap before stop is called.
    EXPECT_FALSE(process->waitFor(std::chrono::milliseconds(100)));
    const int status = process->stop(std::chrono::milliseconds(200));
    EXPECT_TRUE(WIFSIGNALED(status));
    // The child ignores SIGTERM, so after the 200 ms of grace SIGKILL has to end it.
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST(SubprocessTest, RunProgramGivesUpOnAProgramThatDoesNotEnd) {
    const std::optional<ProgramOutput> version =
        runProgram({"sh", "-c", "echo 1.2"}, std::chrono::seconds(10));
    ASSERT_TRUE(version);
    EXPECT_TRUE(version->exitedWith(0));
    EXPECT_EQ(version->output, "1.2\n");
    EXPECT_FALSE(runProgram({"sleep", "30"}, std::chrono::milliseconds(200)));
}

TEST(XDGFoldersTest, AtomicWritesReplaceWholeFilesInFoldersMadeOnTheWay) {
    QTemporaryDir root;
    const std::string folder = root.path().toStdString() + "/a/b/c";
    ASSERT_TRUE(makeFolders(folder, 0700));
    const std::string file = folder + "/sites.json";
    ASSERT_TRUE(writeFileAtomically(file, "[1]", 0600));
    // The second write has to replace the first completely and keep the mode at 0600.
    ASSERT_TRUE(writeFileAtomically(file, "[1,2]", 0600));
    EXPECT_EQ(readWholeFile(file), "[1,2]");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A file in the way of a folder, and a folder that cannot take the file.
    EXPECT_FALSE(makeFolders(file + "/below"));
    // Unlike makeFolders, the file writer does not create the missing parent folder.
    EXPECT_FALSE(writeFileAtomically(folder + "/missing/x", "y"));
    EXPECT_EQ(readWholeFile(folder + "/missing/x"), std::nullopt);
}

TEST(XDGFoldersTest, RelativeOrEmptyVariablesCountAsUnset) {
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "relative/path");
    // A relative value is ignored, as the XDG base directory rules ask, and the default under the
    // home folder applies.
    EXPECT_EQ(dataHome(), homeFolder() + "/.local/share");
    qputenv("XDG_DATA_HOME", "/somewhere");
    EXPECT_EQ(applicationSupportFolder(), "/somewhere/Quillet");
    qputenv("XDG_DATA_HOME", saved);
}

} // namespace
} // namespace quillet
