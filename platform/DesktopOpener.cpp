#include "platform/DesktopOpener.h"

#include "model/base/EELog.h"
#include "platform/WatchedProcess.h"

#include <algorithm>
#include <sys/wait.h>

namespace quillet {

XdgDesktopOpener::XdgDesktopOpener(QObject* parent) : QObject(parent) {}

XdgDesktopOpener::~XdgDesktopOpener() = default;

bool XdgDesktopOpener::openURL(const QUrl& url) {
    return startProgram(
        {"xdg-open", url.toString(QUrl::FullyEncoded).toStdString()}, [this, url](int status) {
            // 3: no program to open it with; 4: the program failed.
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                // A web address may log a browser in (a one-time login address): only its
                // host goes into the log.
                EELog("xdg-open could not open " + (url.isLocalFile()
                                                        ? url.toLocalFile().toStdString()
                                                        : "a page of " + url.host().toStdString()));
                openingFailed(url);
            }
        });
}

std::optional<std::string> findDiffViewer() {
    for (const char* viewer : {"meld", "kompare", "kdiff3"}) {
        if (std::optional<std::string> found = findExecutable(viewer)) {
            return found;
        }
    }
    return std::nullopt;
}

std::optional<std::string> findMergeTool() {
    for (const char* tool : {"meld", "kdiff3"}) {
        if (std::optional<std::string> found = findExecutable(tool)) {
            return found;
        }
    }
    return std::nullopt;
}

std::vector<std::string> threeWayMergeCommand(const std::string& tool, const ThreeWayMerge& merge) {
    const std::string name = tool.substr(tool.rfind('/') + 1);
    std::vector<std::string> command = {tool};
    auto add = [&command](std::initializer_list<std::string> parts) {
        command.insert(command.end(), parts);
    };
    if (name == "meld") {
        // The labels go to the panes in order; the middle one is named after the output.
        add({"--label", merge.mineLabel, "--label", merge.baseLabel});
        add({"--label", merge.theirsLabel});
        add({"--auto-merge", "--output", merge.output});
        add({merge.mine, merge.base, merge.theirs});
    } else if (name == "kdiff3") {
        add({"--L1", merge.baseLabel, "--L2", merge.mineLabel, "--L3", merge.theirsLabel});
        add({"--cs", "CreateBakFiles=0"});
        add({merge.base, merge.mine, merge.theirs, "-o", merge.output});
    } else {
        command.clear();
    }
    return command;
}

bool XdgDesktopOpener::startProgram(const std::vector<std::string>& command,
                                    std::function<void(int waitStatus)> ended) {
    Subprocess::Options options;
    options.arguments = command;
    std::string error;
    std::unique_ptr<WatchedProcess> process = WatchedProcess::start(options, &error);
    if (!process) {
        EELog("Cannot start " + (command.empty() ? std::string() : command.front()) + ": " + error);
        return false;
    }
    WatchedProcess* started = process.get();
    connect(started, &WatchedProcess::finished, this, [this, started, ended](int status) {
        if (ended) {
            ended(status);
        }
        // Dropped at the next turn: the process object is still sending this signal.
        QMetaObject::invokeMethod(
            this,
            [this, started] {
                std::erase_if(running_, [started](const auto& p) { return p.get() == started; });
            },
            Qt::QueuedConnection);
    });
    running_.push_back(std::move(process));
    return true;
}

} // namespace quillet
