#include "model/site/FWKHelperParameters.h"

#include "model/base/SharedUtilities.h"
#include "model/base/ValueReading.h"
#include "model/http/HTTPClient.h"
#include "model/site/EESite.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

namespace quillet {

namespace {
long long integerParameter(const std::string& text) {
    const nlohmann::json value = text;
    return integerValue(&value);
}
} // namespace

const char* const kHelperUsage =
    "usage: quillet-fuse-helper -admin_url URL -username NAME [-dontCacheData 0|1]\n"
    "           [-openFinderWindowOnConnect 0|1] [-checkBeforeSave 1|0]\n"
    "           [-pollInterval SECONDS] [-mountRoot FOLDER] [-volumeName NAME]\n"
    "           [-site SHORTNAME]\n"
    "           < password-line [second-factor-code-line]\n"
    "       quillet-fuse-helper --help | --version\n"
    "\n"
    "Mounts the ExpressionEngine site whose control panel is at URL as a volume, until\n"
    "the volume is unmounted (fusermount3 -u, or SIGTERM, SIGINT, SIGHUP).\n"
    "NAME and the password (the first line of standard input) are percent-encoded.\n"
    "A member whose login asks for a two-factor code gives it as the second line.\n"
    "-dontCacheData 1 reads the lists again from the site every 30 seconds and every\n"
    "template at each reading, for sites that others edit at the same time.\n"
    "-openFinderWindowOnConnect 1 opens the volume in the file manager once mounted.\n"
    "-checkBeforeSave 0 sends saves to an older add-on without first reading the item\n"
    "to make sure that nobody changed it on the site since it was loaded (one request\n"
    "less per save); a current add-on compares every save as it writes it, at no cost.\n"
    "-pollInterval SECONDS asks the site every SECONDS (default 10; 0: never) what\n"
    "changed there, and shows it on the volume (caching mode).\n"
    "-site SHORTNAME works on that site of a multi-site install (the site's short name)\n"
    "instead of the one the control panel's session starts on.\n"
    "-volumeName NAME names the volume (its folder in the mount root); without it the\n"
    "host, the site's short name, and what tells it from a volume mounted already.\n"
    "-mountRoot FOLDER mounts the volume in FOLDER instead of the volume folder\n"
    "($QUILLET_MOUNT_ROOT, /Volumes or ~/Volumes).\n";

namespace {
// "-dontCacheData", "-openFinderWindowOnConnect" and "-checkBeforeSave" take 0 or 1 (any
// number is read, as the site manager's defaults are); a value without one is named as
// wrong.
bool readsAsNumber(const std::string& text) {
    const std::string_view trimmed = trimmedText(text, kWhiteSpace);
    std::size_t start = !trimmed.empty() && (trimmed[0] == '-' || trimmed[0] == '+') ? 1 : 0;
    return start < trimmed.size() && std::isdigit(static_cast<unsigned char>(trimmed[start]));
}
} // namespace

FWKHelperParameters FWKHelperParameters::parse(const std::vector<std::string>& arguments,
                                               std::istream& standardInput) {
    FWKHelperParameters parameters;
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h" || argument == "-help") {
            parameters.helpRequested = true;
            return parameters;
        }
        parameters.versionRequested = parameters.versionRequested || argument == "--version";
    }
    if (parameters.versionRequested) {
        return parameters;
    }
    std::size_t i = 1;
    if (i < arguments.size() && arguments[i] == "--args") {
        ++i;
    }
    while (i < arguments.size()) {
        const std::string& name = arguments[i];
        if (name.size() < 2 || name[0] != '-') {
            parameters.problems.push_back("\"" + loggableText(name) +
                                          "\" is not a parameter name (they begin with \"-\")");
            ++i;
            continue;
        }
        if (i + 1 >= arguments.size()) {
            parameters.problems.push_back(name + " has no value");
            break;
        }
        const std::string& value = arguments[i + 1];
        if (name == "-admin_url") {
            parameters.adminURL = value;
        } else if (name == "-username") {
            parameters.username = value;
        } else if (name == "-openFinderWindowOnConnect") {
            if (!readsAsNumber(value)) {
                parameters.problems.push_back(name + " must be 0 or 1");
            }
            parameters.openFinderWindowOnConnect = integerParameter(value);
        } else if (name == "-checkBeforeSave") {
            if (!readsAsNumber(value)) {
                parameters.problems.push_back(name + " must be 0 or 1");
            }
            parameters.checkBeforeSave = integerParameter(value);
        } else if (name == "-dontCacheData") {
            if (!readsAsNumber(value)) {
                parameters.problems.push_back(name + " must be 0 or 1");
            }
            parameters.dontCacheData = EESite::dontCacheDataValue(value);
        } else if (name == "-mountRoot") {
            parameters.mountRoot = value;
        } else if (name == "-site") {
            parameters.site = value;
        } else if (name == "-volumeName") {
            parameters.volumeName = value;
        } else if (name == "-pollInterval") {
            if (!readsAsNumber(value) || integerParameter(value) < 0) {
                parameters.problems.push_back(name + " must be a number of seconds (0: never)");
            }
            parameters.pollInterval = std::max(0LL, integerParameter(value));
        }
        // Other names are ignored: a newer site manager may pass more.
        i += 2;
    }
    // An empty URL or user name cannot reach any site: as good as missing.
    if (!parameters.adminURL || parameters.adminURL->empty()) {
        parameters.adminURL.reset();
        parameters.problems.push_back("-admin_url is missing");
    } else if (const std::string scheme = schemeOfURL(*parameters.adminURL);
               (scheme != "http" && scheme != "https") || hostOfURL(*parameters.adminURL).empty()) {
        parameters.problems.push_back("-admin_url \"" + loggableText(*parameters.adminURL) +
                                      "\" is not an http or https address with a host");
    }
    if (!parameters.username || parameters.username->empty()) {
        parameters.username.reset();
        parameters.problems.push_back("-username is missing");
    }
    if (parameters.mountRoot && parameters.mountRoot->empty()) {
        parameters.problems.push_back("-mountRoot is empty");
    }
    if (parameters.site && parameters.site->empty()) {
        parameters.problems.push_back("-site is empty");
    }
    if (parameters.volumeName &&
        (parameters.volumeName->empty() || *parameters.volumeName == "." ||
         *parameters.volumeName == ".." || parameters.volumeName->find('/') != std::string::npos ||
         parameters.volumeName->find('\0') != std::string::npos ||
         parameters.volumeName->size() > 255)) {
        parameters.problems.push_back("-volumeName must be a folder name (no \"/\", at most 255 "
                                      "bytes)");
    }
    // One line; its line feed is not part of it. Input that ends before any character
    // means no password; an empty line is an empty one. Read no further than the limit.
    std::string line;
    bool sawAny = false;
    bool tooLong = false;
    for (int c = standardInput.get(); c != std::char_traits<char>::eof(); c = standardInput.get()) {
        sawAny = true;
        if (c == '\n') {
            break;
        }
        if (line.size() == kLongestPasswordLine) {
            tooLong = true;
            break;
        }
        line.push_back(static_cast<char>(c));
    }
    if (tooLong) {
        wipeSecret(line);
        parameters.problems.push_back("the password line on standard input is longer than " +
                                      std::to_string(kLongestPasswordLine) + " bytes");
    } else if (!sawAny) {
        parameters.problems.push_back("the password (the first line of standard input) is missing");
    } else {
        parameters.password = std::move(line);
    }
    return parameters;
}

std::string FWKHelperParameters::standardInputText(const std::string& encodedPassword,
                                                   const std::optional<std::string>& code) {
    std::string text = encodedPassword + "\n";
    if (code) {
        text += *code + "\n";
    }
    return text;
}

std::optional<std::string> FWKHelperParameters::readSecondFactorCode(std::istream& standardInput) {
    std::string line;
    for (int c = standardInput.get();; c = standardInput.get()) {
        if (c == std::char_traits<char>::eof() || c == '\n') {
            break;
        }
        if (line.size() == kLongestSecondFactorLine) {
            wipeSecret(line);
            return std::nullopt;
        }
        line.push_back(static_cast<char>(c));
    }
    std::string code(trimmedText(line, kWhiteSpace));
    wipeSecret(line);
    if (code.empty()) {
        return std::nullopt;
    }
    return code;
}

void FWKHelperParameters::wipePassword() {
    if (password) {
        wipeSecret(*password);
        password.reset();
    }
}

std::vector<std::string> FWKHelperParameters::arguments() const {
    std::vector<std::string> list = {"--args"};
    if (adminURL) {
        list.insert(list.end(), {"-admin_url", *adminURL});
    }
    if (username) {
        list.insert(list.end(), {"-username", *username});
    }
    list.insert(list.end(),
                {"-openFinderWindowOnConnect", std::to_string(openFinderWindowOnConnect),
                 "-dontCacheData", std::to_string(dontCacheData), "-checkBeforeSave",
                 std::to_string(checkBeforeSave), "-pollInterval", std::to_string(pollInterval)});
    if (mountRoot) {
        list.insert(list.end(), {"-mountRoot", *mountRoot});
    }
    if (volumeName) {
        list.insert(list.end(), {"-volumeName", *volumeName});
    }
    if (site) {
        list.insert(list.end(), {"-site", *site});
    }
    return list;
}

} // namespace quillet
