#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace sql {

// Turns "@name" parameters into libpq's "$n" (one number per distinct name, in order of first
// use); quoted text, quoted identifiers and comments are copied untouched.
std::string RewriteNamedParams(std::string_view sql, std::vector<std::string>& names);

}  // namespace sql
