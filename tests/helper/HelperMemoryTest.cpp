// The helper holds a large site in little more memory than the site's text: the answer
// that brings the tree is read in one pass, each template's text decoded straight into
// the bytes it keeps, and nothing of the answer is kept beside the tree. A change that
// brought back a second copy of the site (a JSON tree of the answer, a copy of every
// text) would cross these bounds; they are loose enough not to depend on the machine.
//
// Measured on a helper built without sanitizers (QUILLET_MEASURED_HELPER: in a sanitizer
// tree, the release tree's, which scripts/test.sh builds first): AddressSanitizer's
// shadow memory, redzones and quarantine would be much of what is measured.
#include "MountFixture.h"

#include <dirent.h>
#include <filesystem>
#include <fstream>

namespace quillet::test {
namespace {

constexpr int kGroups = 200;
constexpr int kTemplatesPerGroup = 100;
constexpr int kTemplateBytes = 2048;
constexpr double kTextMB = double(kGroups) * kTemplatesPerGroup * kTemplateBytes / 1e6;

// A figure of /proc/<pid>/status in MB (VmHWM: the most ever resident; VmRSS: now).
double residentMB(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stod(line.substr(field.size() + 1)) * 1024 / 1e6; // kB
        }
    }
    return -1;
}

class HelperMemoryTest : public MountFixture {
  protected:
    std::vector<std::string> extraSiteArguments() const override {
        return {"--groups",
                std::to_string(kGroups),
                "--templates-per-group",
                std::to_string(kTemplatesPerGroup),
                "--template-bytes",
                std::to_string(kTemplateBytes)};
    }
    std::string helperProgram() const override { return QUILLET_MEASURED_HELPER; }
};

TEST_F(HelperMemoryTest, ALargeSiteTakesLittleMoreThanItsText) {
    ASSERT_TRUE(std::filesystem::exists(QUILLET_MEASURED_HELPER))
        << QUILLET_MEASURED_HELPER << " is missing: scripts/build.sh release builds it";
    HelperProcess& helper = startHelper();
    // The sanitizer build of the site takes its time to make an answer of 58 MB.
    ASSERT_TRUE(
        waitUntil([this] { return sawNotice(FWKNotificationDidMount); }, std::chrono::seconds(240)))
        << helper.log();

    // By the end of its start-up the helper has held the answer and built the tree.
    const double peak = residentMB(helper.pid(), "VmHWM");
    EXPECT_LT(peak, 3 * kTextMB + 40) << "peak " << peak << " MB for " << kTextMB << " MB of text";

    // Every file listed and read: what stays is the tree with each text once.
    std::uintmax_t read = 0;
    std::size_t files = 0;
    for (const auto& folder : std::filesystem::directory_iterator(mountPath_)) {
        for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
            read += readFile(file.path().string()).size();
            ++files;
        }
    }
    EXPECT_GE(files, std::size_t{kGroups} * kTemplatesPerGroup);
    EXPECT_GE(read, std::uintmax_t{kGroups} * kTemplatesPerGroup * kTemplateBytes);
    const double steady = residentMB(helper.pid(), "VmRSS");
    EXPECT_LT(steady, 1.5 * kTextMB + 40)
        << "steady " << steady << " MB for " << kTextMB << " MB of text";
    RecordProperty("peak_MB", std::to_string(peak));
    RecordProperty("steady_MB", std::to_string(steady));
}

} // namespace
} // namespace quillet::test
