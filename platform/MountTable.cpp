/*
 * Reads the kernel's table of mounts and answers questions about it, unmounts this program's
 * volumes and picks the folder they are mounted in. mountTable parses the table afresh at each
 * call, and the checks by path compare their argument with its decoded mount points as plain text.
 * Unmounting runs an outside program and then reads the table again, so the table decides whether
 * it worked. MountWatcher keeps its own descriptor on the same table and turns the kernel's change
 * mark into a Qt signal.
 */
#include "platform/MountTable.h"

#include "platform/Subprocess.h"
#include "platform/XDGFolders.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {

namespace {
// mountinfo writes blanks, tabs, line feeds and backslashes as \ooo.
std::string unescapeMountField(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // An escape needs three characters after the backslash: "My\040Disk" gives octal 40, which
        // is 32, a blank. Skipping 3 here and 1 in the loop header passes all four characters.
        // Anything else after a backslash is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                text += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}
} // namespace

std::vector<MountEntry> mountTable() {
    std::vector<MountEntry> entries;
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, options, field;
        // Splitting on blanks is sound because blanks inside a field are escaped, so decoding has
        // to wait until the fields are apart.
        fields >> id >> parent >> device >> root >> mountPoint >> options;
        // Optional fields up to a lone "-", then the type and the source.
        while (fields >> field && field != "-") {
        }
        MountEntry entry;
        fields >> entry.type >> entry.source;
        entry.mountPoint = unescapeMountField(mountPoint);
        entry.source = unescapeMountField(entry.source);
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool isMountPoint(const std::string& path) {
    const std::vector<MountEntry> entries = mountTable();
    return std::any_of(entries.begin(), entries.end(),
                       [&](const MountEntry& entry) { return entry.mountPoint == path; });
}

bool isQuilletVolume(const std::string& path) {
    // The last mount at a path is the one that shows there.
    std::string type;
    // No early exit: a later mount at the same path must overwrite the type of an earlier one.
    // With no mount there the type stays empty and the answer is false.
    for (const MountEntry& entry : mountTable()) {
        if (entry.mountPoint == path) {
            type = entry.type;
        }
    }
    return type == kVolumeMountType;
}

bool isDeadMount(const std::string& path) {
    struct stat info {};
    // errno counts only after stat has failed. Other failures, such as a path that does not exist,
    // give false.
    return ::stat(path.c_str(), &info) != 0 && errno == ENOTCONN;
}

bool unmountQuilletVolume(const std::string& path, bool lazy, std::string* error) {
    if (!isQuilletVolume(path)) {
        if (error != nullptr) {
            *error = path + " is not a Quillet volume";
        }
        return false;
    }
    Subprocess::Options options;
    // The "--" keeps a path that begins with "-" from being read as an option.
    options.arguments = {"fusermount3", lazy ? "-uz" : "-u", "--", path};
    options.standardOutput = Subprocess::Stream::Null;
    options.standardError = Subprocess::Stream::Null;
    std::unique_ptr<Subprocess> process = Subprocess::start(options, error);
    if (!process) {
        return false;
    }
    // Past ten seconds the program is only asked to end. Its exit status is not used in either
    // case, since the table read below settles the result.
    const std::optional<int> status = process->waitFor(std::chrono::seconds(10));
    if (!status) {
        process->terminate();
    }
    if (isQuilletVolume(path)) {
        if (error != nullptr) {
            *error = "fusermount3 could not unmount " + path;
        }
        return false;
    }
    return true;
}

std::string volumeRoot() {
    // A value that is empty or does not begin with "/" is passed over, and the choice goes on
    // below.
    if (const char* root = std::getenv("QUILLET_MOUNT_ROOT"); root != nullptr && *root == '/') {
        return root;
    }
    struct stat info {};
    if (::stat("/Volumes", &info) == 0 && S_ISDIR(info.st_mode) &&
        ::access("/Volumes", W_OK) == 0) {
        return "/Volumes";
    }
    return homeFolder() + "/Volumes";
}

bool isInsideVolumeRoot(const std::string& path) {
    std::string root = volumeRoot();
    // Trailing slashes would spoil the comparison: "/Volumes/" becomes "/Volumes". A root of just
    // "/" is kept.
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    // With root "/Volumes", "/Volumes/A" passes, "/Volumes/" has no name after the slash, and
    // "/Volumes2/A" has "2" where the slash must be.
    if (path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 ||
        path[root.size()] != '/') {
        return false;
    }
    const std::string name = path.substr(root.size() + 1);
    return name.find('/') == std::string::npos && name != "." && name != "..";
}

MountWatcher::MountWatcher(QObject* parent) : QObject(parent) {
    fd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        // Without the descriptor the object still exists, but mountsChanged is not emitted.
        return;
    }
    drain();
    // The kernel marks the file with POLLPRI when the table changes.
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Exception, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        // The mark is cleared before the signal goes out, so a change made while the receivers run
        // sets it anew and is reported too.
        drain();
        emit mountsChanged();
    });
}

MountWatcher::~MountWatcher() {
    // The notifier goes before the descriptor is closed; left to the QObject base, it would still
    // be watching a closed number.
    delete notifier_;
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Reading the file to its end from the start clears the change mark.
void MountWatcher::drain() {
    ::lseek(fd_, 0, SEEK_SET);
    char buffer[8192];
    while (::read(fd_, buffer, sizeof buffer) > 0) {
    }
}

} // namespace quillet
