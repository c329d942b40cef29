/*
 * Reads SQL text from left to right, once to turn @names into numbered placeholders and once to
 * decide whether a statement is a plain SELECT. Both scans step over quoted text and comments as
 * whole units, and a quote or comment left open runs to the end of the text. Nothing is kept
 * between calls; the caller's names vector links each number to its argument.
 */
#include "platform/sql/pg_params.h"

#include <cctype>

namespace sql {

namespace {
// The cast keeps bytes above 127, as in UTF-8 text, from reaching isalnum as negative numbers,
// which is undefined.
bool NameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
}  // namespace

std::string RewriteNamedParams(std::string_view sql, std::vector<std::string>& names) {
    // A reused vector must start empty, or the numbering would go on from the last statement.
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
            // The name keeps its '@', so the entries of names look like "@b".
            size_t j = i + 1;
            while (j < n && NameChar(sql[j])) ++j;
            std::string name(sql.substr(i, j - i));
            // A known name gets its old number again: @b, @c, @b become $1, $2, $1, since position
            // 0 in names is written as $1.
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

bool OnlyReads(std::string_view sql) {
    // Words outside quotes and comments, upper-cased, so that a name or text cannot pass for one.
    std::string words;
    size_t i = 0, n = sql.size();
    while (i < n) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            // A doubled quote needs no case here: 'it''s' reads as two quoted pieces side by side,
            // and both are dropped.
            size_t end = sql.find(c, i + 1);
            i = end == std::string_view::npos ? n : end + 1;
            words += ' ';
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            size_t end = sql.find('\n', i);
            i = end == std::string_view::npos ? n : end + 1;
            words += ' ';
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? n : end + 2;
            words += ' ';
        } else {
            words += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            ++i;
        }
    }
    auto word = [&](std::string_view w) {
        for (size_t at = words.find(w); at != std::string::npos; at = words.find(w, at + 1)) {
            // Only whole words count: UPDATED_AT does not match UPDATE, because a letter follows
            // it.
            bool before = at == 0 || !(std::isalnum(static_cast<unsigned char>(words[at - 1])) || words[at - 1] == '_');
            size_t e = at + w.size();
            bool after = e >= words.size() || !(std::isalnum(static_cast<unsigned char>(words[e])) || words[e] == '_');
            if (before && after) return true;
        }
        return false;
    };
    size_t first = words.find_first_not_of(" \t\r\n(");
    if (first == std::string::npos || words.compare(first, 6, "SELECT") != 0) return false;
    // These words count anywhere after the SELECT, which also refuses SELECT ... FOR UPDATE.
    for (std::string_view w : {"INTO", "NEXTVAL", "SETVAL", "UPDATE", "DELETE", "INSERT"})
        if (word(w)) return false;
    return true;
}

}  // namespace sql
