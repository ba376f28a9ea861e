/*
 * Keeps one small JSON file for each helper process, telling which site it serves and where the
 * volume is mounted, and checks whether a pid belongs to a running helper. The file is named after
 * the helper's pid, which ties writing, removing and reading together: the reader accepts a record
 * only if its content agrees with its name. Reading does not check that the helper is alive;
 * isRunningHelper answers that separately.
 */
#include "platform/VolumeRecords.h"

#include "model/base/EELog.h"
#include "platform/XDGFolders.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {

namespace {

// Writing and removing both build the name here, and the reader expects the same form: helper 412
// has "412.json".
std::string recordPath(pid_t helper) {
    return volumeRecordFolder() + "/" + std::to_string(helper) + ".json";
}

QString text(const std::string& value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

} // namespace

// Writer, remover and reader each ask anew, so they meet only while this gives them the same
// folder.
std::string volumeRecordFolder() {
    if (std::optional<std::string> runtime = runtimeFolder()) {
        return *runtime + "/quillet/volumes";
    }
    return applicationSupportFolder() + "/volumes";
}

bool writeVolumeRecord(const VolumeRecord& record) {
    const std::string folder = volumeRecordFolder();
    // The folder is made on demand, so a first record needs no preparation.
    if (!makeFolders(folder)) {
        EELog("Could not make " + folder + ": " + std::strerror(errno));
        return false;
    }
    QJsonObject object;
    object.insert(QStringLiteral("pid"), static_cast<qint64>(record.helper));
    for (const auto& [key, value] : record.site) {
        object.insert(text(key), text(value));
    }
    object.insert(QStringLiteral("mount_path"), text(record.mountPath));
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (!writeFileAtomically(
            recordPath(record.helper),
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
        EELog("Could not write the volume record: " + std::string(std::strerror(errno)));
        return false;
    }
    return true;
}

void removeVolumeRecord(pid_t helper) {
    ::unlink(recordPath(helper).c_str());
}

std::vector<VolumeRecord> readVolumeRecords() {
    std::vector<VolumeRecord> records;
    const std::string folder = volumeRecordFolder();
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) {
        // A folder that cannot be opened, as before the first record, counts as no records.
        return records;
    }
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        // ".json" is 5 characters long, so a name needs at least 6. This also passes over "." and
        // "..".
        if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".json") != 0) {
            continue;
        }
        const std::optional<std::string> bytes = readWholeFile(folder + "/" + name);
        if (!bytes) {
            continue;
        }
        // Text that is not valid JSON gives an empty object. Its pid then reads as -1 and its
        // mount path as empty, and the check below drops it.
        const QJsonObject object =
            QJsonDocument::fromJson(QByteArray::fromStdString(*bytes)).object();
        VolumeRecord record;
        record.helper = static_cast<pid_t>(object.value(QStringLiteral("pid")).toInteger(-1));
        record.mountPath = object.value(QStringLiteral("mount_path")).toString().toStdString();
        // Only these site keys are read back, and only when they hold strings; a missing one is
        // left out of the record without rejecting it.
        for (const char* key : {"cp_url", "username", "source"}) {
            const QJsonValue value = object.value(QLatin1String(key));
            if (value.isString()) {
                record.site[key] = value.toString().toStdString();
            }
        }
        // The file's name is the helper's: a record cannot speak for another process.
        if (record.helper > 0 && name == std::to_string(record.helper) + ".json" &&
            !record.mountPath.empty()) {
            // A file "412.json" that says pid 413 does not get here, nor does "0412.json", since
            // the number is written without leading zeros.
            records.push_back(std::move(record));
        }
    }
    ::closedir(directory);
    return records;
}

// A pid from an old record may since have gone to some other process, so its being in use is not
// enough: the process must belong to this user and run the helper's program.
bool isRunningHelper(pid_t pid) {
    if (pid <= 0) {
        return false;
    }
    const std::string proc = "/proc/" + std::to_string(pid);
    struct stat info {};
    if (::stat(proc.c_str(), &info) != 0 || info.st_uid != ::getuid()) {
        return false;
    }
    char buffer[4096];
    // readlink adds no closing zero, so the string below is built from the returned length.
    const ssize_t length = ::readlink((proc + "/exe").c_str(), buffer, sizeof buffer - 1);
    if (length <= 0) {
        return false;
    }
    std::string exe(buffer, static_cast<std::size_t>(length));
    const std::size_t slash = exe.rfind('/');
    // "/usr/bin/quillet-fuse-helper (deleted)" gives "quillet-fuse-helper (deleted)", which is why
    // only the beginning of the name is compared.
    const std::string name = slash == std::string::npos ? exe : exe.substr(slash + 1);
    // " (deleted)" follows the name of a program replaced since it started.
    return name.rfind("quillet-fuse-helper", 0) == 0;
}

} // namespace quillet
