#include "platform/sql/pg_params.h"

#include <cctype>

namespace sql {

namespace {
bool NameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
}  // namespace

std::string RewriteNamedParams(std::string_view sql, std::vector<std::string>& names) {
    names.clear();
    std::string out;
    out.reserve(sql.size() + 8);
    size_t i = 0, n = sql.size();
    auto copyQuoted = [&](char q) {
        out += sql[i++];
        while (i < n) {
            char c = sql[i++];
            out += c;
            if (c == q) {
                if (i < n && sql[i] == q) {  // doubled quote stays inside
                    out += sql[i++];
                    continue;
                }
                return;
            }
        }
    };
    while (i < n) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            copyQuoted(c);
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') out += sql[i++];
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t end = sql.find("*/", i + 2);
            end = end == std::string_view::npos ? n : end + 2;
            out.append(sql.substr(i, end - i));
            i = end;
        } else if (c == '@' && i + 1 < n && NameChar(sql[i + 1])) {
            size_t j = i + 1;
            while (j < n && NameChar(sql[j])) ++j;
            std::string name(sql.substr(i, j - i));
            size_t index = 0;
            while (index < names.size() && names[index] != name) ++index;
            if (index == names.size()) names.push_back(name);
            out += '$';
            out += std::to_string(index + 1);
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace sql
