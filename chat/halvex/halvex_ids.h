#pragma once
#include <string>
#include <string_view>

namespace Halvex {
// A random GUID in its 36-character form, from the operating system's strong source: login, game
// and match ids are capabilities.
std::string NewGuid();
// Letters, digits, ".", "_" and "-" only (what may reach another program's command line).
bool SafeArgumentText(std::string_view text);
}  // namespace Halvex
