// --version and --help of the three programs: each answers on standard output and ends
// with 0 at once, with no display, no session bus and nothing on standard input.
#include "QuilletVersion.h"
#include "platform/Subprocess.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace quillet {
namespace {

struct CommandLineCase {
    std::vector<std::string> arguments; // the program's name first
    std::string exactOutput;            // when not empty, all of standard output
    std::vector<std::string> mentioned; // otherwise: what standard output names
};

std::string versionLine(const std::string& program) {
    return program + " " + kQuilletVersion + "\n";
}

TEST(CommandLineTest, VersionAndHelpNeedNothingElse) {
    const CommandLineCase cases[] = {
        {{"quillet", "--version"}, versionLine("quillet"), {}},
        {{"quillet-fuse-helper", "--version"}, versionLine("quillet-fuse-helper"), {}},
        {{"lookwell", "--version"}, versionLine("lookwell"), {}},
        // Qt's own options ahead of it, as a desktop may pass them.
        {{"quillet", "-platform", "xcb", "-stylesheet", "a.qss", "--version"},
         versionLine("quillet"),
         {}},
        // Among the site's parameters: nothing is read from standard input, nothing mounted.
        {{"quillet-fuse-helper", "-admin_url", "http://127.0.0.1:1/system", "--version"},
         versionLine("quillet-fuse-helper"),
         {}},
        {{"quillet", "--help"}, {}, {"--add-site", "--username", "--password-stdin", "--version"}},
        {{"quillet", "-h"}, {}, {"--add-site"}},
        {{"quillet-fuse-helper", "--help"},
         {},
         {"-admin_url", "-username", "-dontCacheData", "-openFinderWindowOnConnect",
          "-checkBeforeSave", "-pollInterval", "-mountRoot", "-volumeName", "-site", "--version"}},
        {{"lookwell", "--help"}, {}, {"-file", "--install-file-manager-entries", "--version"}},
        {{"lookwell", "--version", "--help"}, {}, {"--install-file-manager-entries"}},
    };
    for (const CommandLineCase& test : cases) {
        std::string commandLine;
        for (const std::string& argument : test.arguments) {
            commandLine += argument + " ";
        }
        SCOPED_TRACE(commandLine);
        Subprocess::Options options;
        options.arguments = test.arguments;
        options.arguments[0] = std::string(QUILLET_BIN_DIR) + "/" + test.arguments[0];
        options.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                    "DBUS_SESSION_BUS_ADDRESS"};
        options.standardOutput = Subprocess::Stream::Pipe;
        options.standardError = Subprocess::Stream::Pipe;
        options.parentDeathSignal = SIGKILL;
        std::string error;
        const std::unique_ptr<Subprocess> process = Subprocess::start(options, &error);
        ASSERT_TRUE(process) << error;
        const std::string output = process->readStandardOutput(std::chrono::seconds(30));
        const std::optional<int> status = process->waitFor(std::chrono::seconds(30));
        ASSERT_TRUE(status.has_value());
        std::string errors(4096, '\0');
        const ssize_t got = ::read(process->standardErrorFD(), errors.data(), errors.size());
        errors.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << "\n" << errors;
        EXPECT_EQ(errors, "");
        if (!test.exactOutput.empty()) {
            EXPECT_EQ(output, test.exactOutput);
        }
        for (const std::string& option : test.mentioned) {
            EXPECT_NE(output.find(option), std::string::npos) << option << " in:\n" << output;
        }
    }
}

} // namespace
} // namespace quillet
