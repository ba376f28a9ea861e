#pragma once

// Small text steps shared by the module client's requests, login and commands.

#include <string>
#include <string_view>

namespace quillet::webinterface {

// A control panel page that asks for a password (its login page), and the title of
// the modules page an administrator reaches.
inline constexpr const char* kLoginPagePattern =
    "type=('|\")password('|\")(.*)name=('|\")password('|\")";
inline constexpr const char* kModulesPageTitle = "<title>Modules | ExpressionEngine</title>";

// Every occurrence of `from`, left to right, replaced by `to`.
std::string replaceAll(std::string text, std::string_view from, std::string_view to);

} // namespace quillet::webinterface
