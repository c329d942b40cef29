#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace sql {

// Turns "@name" parameters into libpq's "$n" (one number per distinct name, in order of first
// use); quoted text, quoted identifiers and comments are copied untouched.
std::string RewriteNamedParams(std::string_view sql, std::vector<std::string>& names);

// True when the statement only reads: a SELECT that selects into no table and moves no
// sequence. Such a statement may be sent again after a lost connection; anything else may
// already have been applied.
bool OnlyReads(std::string_view sql);

}  // namespace sql
