// The module's commands are declared once on each side: the client's table
// (EEModuleCommands) and the add-on's (Dispatcher::COMMANDS). The conformance steps,
// which the devsite and the real add-on both run, and the add-on's declaration are held
// to the client's table here, so that a command added on one side only, or sent another
// way, fails before anything runs against a site.
#include "model/module/EEModuleCommands.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace quillet {
namespace {

nlohmann::json conformanceSteps() {
    std::ifstream file(std::string(QUILLET_SOURCE_DIR) + "/tests/cases/module-steps.json");
    return nlohmann::json::parse(file, nullptr, false);
}

TEST(CommandTableTest, EveryStepSendsACommandAsTheClientDoes) {
    const nlohmann::json steps = conformanceSteps();
    ASSERT_TRUE(steps.contains("steps"));
    std::set<std::string> covered;
    for (const nlohmann::json& step : steps.at("steps")) {
        const std::string name = step.at("command");
        const EEModuleCommand* command = moduleCommandNamed(name);
        if (command == nullptr) {
            // A command the module does not have is there to be refused.
            EXPECT_FALSE(step.at("success").get<bool>()) << name;
            continue;
        }
        covered.insert(name);
        const bool read = step.contains("get");
        EXPECT_EQ(read, command->method == EEMethod::Get) << name << " goes as the client sends it";
        for (const auto& [member, value] : step.at(read ? "get" : "post").items()) {
            EXPECT_TRUE(command->takes(member)) << name << " takes no " << member;
        }
    }
    // What the steps cannot run on their own: the session's end, its token, and the
    // browser's one-time login (each has tests of its own).
    const std::set<std::string> sessionCommands = {"logout", "create_xid", "browser_login"};
    for (const EEModuleCommand& command : moduleCommands()) {
        if (sessionCommands.count(command.name) == 0) {
            EXPECT_EQ(covered.count(command.name), 1u) << command.name << " has no step";
        }
    }
}

// The add-on's command list as PHP reads it: name => [handler, method, changes the site].
nlohmann::json addonCommands() {
    const std::string dispatcher =
        std::string(QUILLET_SOURCE_DIR) + "/addon/quillet/Module/Dispatcher.php";
    const std::string command = "php -r 'require $argv[1]; echo "
                                "json_encode(Quillet\\Module\\Dispatcher::COMMANDS);' '" +
                                dispatcher + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    std::array<char, 4096> chunk{};
    while (pipe && std::fgets(chunk.data(), chunk.size(), pipe.get()) != nullptr) {
        output += chunk.data();
    }
    return nlohmann::json::parse(output, nullptr, false);
}

TEST(CommandTableTest, TheAddonDeclaresTheClientsCommands) {
    if (std::system("command -v php >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no php here (scripts/install-deps.sh installs it)";
    }
    const nlohmann::json addon = addonCommands();
    ASSERT_TRUE(addon.is_object()) << addon.dump();
    for (const EEModuleCommand& command : moduleCommands()) {
        ASSERT_TRUE(addon.contains(command.name)) << "the add-on has no " << command.name;
        const bool changes = addon.at(command.name).at(2).get<bool>();
        EXPECT_EQ(changes, command.method == EEMethod::Post)
            << command.name << ": the add-on takes it only as a "
            << (changes ? "POST" : "GET");
    }
    EXPECT_EQ(addon.size(), moduleCommands().size()) << "the add-on has commands the client lacks";
}

} // namespace
} // namespace quillet
