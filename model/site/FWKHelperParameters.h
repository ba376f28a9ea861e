#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace quillet {

// The helper's parameters: pairs "-name value" on the command line (an "--args"
// ahead of them is skipped; unknown names are ignored) and the password, percent-
// encoded, as the first line of standard input. A member whose login asks for a
// two-factor code gives it as the second line, which the helper reads only when the
// login asks for it (readSecondFactorCode): a caller that has none writes no such line.
struct FWKHelperParameters {
    std::optional<std::string> adminURL;
    std::optional<std::string> username;
    std::optional<std::string> password;
    long long openFinderWindowOnConnect = 0;
    long long dontCacheData = 0;
    // A save first makes sure the site still holds what this volume loaded (1, the
    // default) or just sends (0).
    long long checkBeforeSave = 1;
    // How often a volume in caching mode asks the site what changed there, in seconds
    // (0: never).
    long long pollInterval = kDefaultPollInterval;
    static constexpr long long kDefaultPollInterval = 10;
    std::optional<std::string> mountRoot;
    // The site of a multi-site install to work on (its short name); none: the one the
    // control panel's session starts on.
    std::optional<std::string> site;
    // The volume's name, chosen once for a site profile and kept (its mount point, its
    // Recovered and local folders are named so); none: the helper chooses one.
    std::optional<std::string> volumeName;
    bool helpRequested = false;    // "--help" or "-h" anywhere
    bool versionRequested = false; // "--version" anywhere (and no help asked for)
    // What is wrong with the parameters, one line each ("-admin_url is missing", …);
    // empty when they can be used.
    std::vector<std::string> problems;

    // A password line longer than this is refused: nobody types one, and reading on
    // would let whatever feeds standard input fill the memory.
    static constexpr std::size_t kLongestPasswordLine = 64 * 1024;
    // The same for the line of the two-factor code (six digits; a backup code is longer).
    static constexpr std::size_t kLongestSecondFactorLine = 256;

    // The one parser: the whole command line (arguments[0] is the program) and the
    // standard input.
    static FWKHelperParameters parse(const std::vector<std::string>& arguments,
                                     std::istream& standardInput);
    // The one builder: the arguments after the program that parse() reads back into
    // these parameters (the password goes on standard input, never here).
    std::vector<std::string> arguments() const;
    // The one builder of standard input: the password line (percent-encoded) and, when
    // there is one, the two-factor code's.
    static std::string standardInputText(const std::string& encodedPassword,
                                         const std::optional<std::string>& secondFactorCode = {});
    // The parser of the second line: the two-factor code, its blanks trimmed; none when
    // standard input ends first, or the line is empty or longer than
    // kLongestSecondFactorLine.
    static std::optional<std::string> readSecondFactorCode(std::istream& standardInput);
    bool complete() const { return problems.empty(); }
    // Forgets the password, overwriting its bytes.
    void wipePassword();
};

// The helper's usage text, for --help and for parameter errors.
extern const char* const kHelperUsage;

} // namespace quillet
