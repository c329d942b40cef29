// The launcher's paths of the stand-in ("server" host):
//   GET  /getNewsForNewsUI.php       BOM "id/header/description/date|" per entry of launcher/news.json
//   GET  /openNew.php?id=ID          the entry's page (HTML), 404 for an unknown id
//   POST /launcherImageCount.php     the number of pictures launcher/pictures/0.png, 1.png, ... (at most 20)
//   GET  /launcherImageLinks.php     the lines of launcher/pictures/links.txt joined by "|"
//   GET  /launcher/N.png             picture N
//   GET  /startNotice2.txt           launcher/startNotice2.txt ("title/date/text")
//   GET  /updateNotes.php, /updateNotesName.php   bodies and titles of launcher/update_notes.json
//                                    joined by "|" (an empty title is sent as "BOSLUKYERI")
//   GET  /updateNotesKey.php         its "key"
// An entry whose texts hold a separator of its reply ("/" or "|"; "|" for notes) is left out with
// a warning: the launcher would split it apart.
#include "tools/web/web_news.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "tools/web/web_reply.h"
#include "tools/web/web_service.h"

namespace WebStandIn {

namespace {

// Gives nullopt when the file can't be opened but an empty string for an empty file, which lets a
// caller tell 404 from an empty reply.
std::optional<std::string> ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A missing file and a broken one both give a null value, which the callers' array and object
// checks treat as an empty list. Only the broken one is logged.
nlohmann::json ReadJson(const std::filesystem::path& file) {
    std::optional<std::string> text = ReadFile(file);
    if (!text) return nlohmann::json();
    try {
        return nlohmann::json::parse(*text);
    } catch (const std::exception& e) {
        Log::Warning(file.string() + " is not JSON: " + e.what());
        return nlohmann::json();
    }
}

// The contains test must come before the lookup, as operator[] on a const object requires the key
// to exist. A value of another type, such as a number for an id, reads as empty.
std::string Str(const nlohmann::json& j, const char* key) {
    return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

bool Holds(const std::string& text, const char* separators) { return text.find_first_of(separators) != std::string::npos; }

// Works in one pass, so the ampersands it adds aren't escaped again. Bytes of multi-byte UTF-8
// characters fall through unchanged.
std::string Html(const std::string& text) {
    std::string out;
    for (char ch : text) {
        switch (ch) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += ch;
        }
    }
    return out;
}

// Drops blank lines and the "\r" of Windows line ends: "a\r\n\r\nb" with "|" gives "a|b". A blank
// line therefore holds no place, and the lines after it move up by one.
std::string Lines(const std::string& text, const char* joiner) {
    std::string out, line;
    std::istringstream in(text);
    bool first = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (!first) out += joiner;
        out += line;
        first = false;
    }
    return out;
}

}  // namespace

// Copies the shipped files only when the launcher folder doesn't exist yet, so edits made there
// survive a restart. If there are no shipped files either, nothing is copied or logged.
NewsDesk::NewsDesk(std::filesystem::path folder) : folder_(std::move(folder) / "launcher") {
    std::error_code ec;
    if (std::filesystem::exists(folder_, ec)) return;
    const std::filesystem::path shipped = std::filesystem::path(Application::contentPath()) / "web" / "launcher";
    if (std::filesystem::exists(shipped, ec))
        std::filesystem::copy(shipped, folder_, std::filesystem::copy_options::recursive, ec);
    if (ec) Log::Warning("launcher news not copied from " + shipped.string() + ": " + ec.message());
}

// Returns true once the path is recognised, even when the answer is a 404; false leaves out
// untouched. The files are read again on each call, so edits need no restart.
bool NewsDesk::Handle(const Call& c, Answer& out) {
    const std::string& p = c.path;
    if (p == "/getNewsForNewsUI.php") {
        std::string reply;
        const nlohmann::json news = ReadJson(folder_ / "news.json");
        for (const nlohmann::json& n : news.is_array() ? news : nlohmann::json::array()) {
            const std::string id = Str(n, "id"), header = Str(n, "header"), text = Str(n, "description"),
                              date = Str(n, "date");
            // Only the id is required. Other empty fields keep their place between the slashes: id
            // 7, header Hi, no description and date May give "7/Hi//May|".
            if (id.empty() || Holds(id + header + text + date, "/|")) {
                Log::Warning("news entry " + Log::Quote(id) + " left out: it is empty or holds \"/\" or \"|\"");
                continue;
            }
            reply += id + "/" + header + "/" + text + "/" + date + "|";
        }
        out = Reply::WithBom(reply);
    } else if (p == "/openNew.php") {
        const std::string id = c.Field("id").value_or("");
        const nlohmann::json news = ReadJson(folder_ / "news.json");
        out = Reply::Status(404, "not_found");
        // The 404 set above stands unless an entry matches. The loop doesn't stop at a match, so
        // the last of several equal ids wins. The page text is preferred to the description, and
        // both are escaped, so tags in them show as plain text.
        for (const nlohmann::json& n : news.is_array() ? news : nlohmann::json::array())
            if (!id.empty() && Str(n, "id") == id)
                out = Answer{200,
                             "<!doctype html><title>" + Html(Str(n, "header")) + "</title><h1>" + Html(Str(n, "header")) +
                                 "</h1><p>" + Html(Str(n, "date")) + "</p><p>" +
                                 Html(Str(n, "page").empty() ? Str(n, "description") : Str(n, "page")) + "</p>",
                             "text/html; charset=utf-8"};
    } else if (p == "/launcherImageCount.php") {
        // Counts up from 0.png and stops at the first gap: with 0, 1 and 3 present the answer is
        // 2.
        int n = 0;
        while (n < kMaxPictures && std::filesystem::exists(folder_ / "pictures" / (std::to_string(n) + ".png"))) ++n;
        out = Reply::Text(std::to_string(n));
    } else if (p == "/launcherImageLinks.php") {
        out = Reply::Text(Lines(ReadFile(folder_ / "pictures" / "links.txt").value_or(""), "|"));
    } else if (p.rfind("/launcher/", 0) == 0) {
        // Only "N.png" with N a picture number: no path of the caller's reaches the file system.
        const std::string name = p.substr(10);
        const std::size_t dot = name.find(".png");
        const std::string number = name.substr(0, dot);
        // The ".png" found first must also end the name, so "3.png.png" is refused. Having one or
        // two digits and nothing else means stoi below can neither throw nor overflow.
        const bool plain = dot != std::string::npos && dot + 4 == name.size() && !number.empty() && number.size() <= 2 &&
                           number.find_first_not_of("0123456789") == std::string::npos;
        std::optional<std::string> bytes;
        // The number is limited like the count above, but a picture after a gap is still served
        // when asked for by its number.
        if (plain && std::stoi(number) < kMaxPictures) bytes = ReadFile(folder_ / "pictures" / (number + ".png"));
        out = bytes ? Answer{200, *bytes, "image/png"} : Reply::Status(404, "not_found");
    } else if (p == "/startNotice2.txt") {
        std::optional<std::string> notice = ReadFile(folder_ / "startNotice2.txt");
        out = notice ? Reply::Text(*notice) : Reply::Status(404, "not_found");
    } else if (p == "/updateNotes.php" || p == "/updateNotesName.php" || p == "/updateNotesKey.php") {
        const nlohmann::json notes = ReadJson(folder_ / "update_notes.json");
        if (p == "/updateNotesKey.php") {
            out = Reply::Text(Str(notes, "key"));
            return true;
        }
        // Titles and bodies go out in separate replies that match up by position, so both run
        // through this same loop.
        const bool titles = p == "/updateNotesName.php";
        std::string reply;
        bool first = true;
        const nlohmann::json list = notes.is_object() && notes.contains("notes") ? notes["notes"] : nlohmann::json();
        for (const nlohmann::json& n : list.is_array() ? list : nlohmann::json::array()) {
            const std::string title = Str(n, "title"), body = Str(n, "body");
            // Tests both texts although the reply carries one of them: a note left out of just one
            // reply would shift the later titles against their bodies.
            if (Holds(title + body, "|")) {
                Log::Warning("update note " + Log::Quote(title) + " left out: it holds \"|\"");
                continue;
            }
            // A flag is needed because an empty body adds nothing to the reply: the bodies "" and
            // "b" must give "|b", where a test for an empty reply would lose the first place.
            if (!first) reply += "|";
            reply += titles ? (title.empty() ? "BOSLUKYERI" : title) : body;
            first = false;
        }
        out = Reply::Text(reply);
    } else {
        return false;
    }
    return true;
}

}  // namespace WebStandIn
