// The stand-in's mods host: what each call gets, and that no caller's text reaches a path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "tools/web/web_mods.h"

namespace {

// Runs a table of calls against one prepared folder. As mods.json already exists there, the
// shipped list isn't written and the answers come from the entries below.
TEST(WebMods, AnswersFromTheModsFile) {
    const auto folder = std::filesystem::temp_directory_path() / ("web-mods-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "mods");
    // The first entry has no dependencyVersion and so gets 3, while new-look asks for 4. The last
    // two must be dropped on load: one for its id, one for the comma in its name.
    std::ofstream(folder / "mods.json") << R"({"mods": [{"id": "ko-maps", "name": "Classic maps", "owner": "zun"},
        {"id": "new-look", "name": "New", "owner": "ann", "dependencyVersion": 4},
        {"id": "Bad Id", "name": "x", "owner": "y"}, {"id": "comma-name", "name": "a,b", "owner": "y"}]})";
    // new-look gets no picture, so a listed mod can still answer 404 for its image.
    std::ofstream(folder / "mods" / "ko-maps.png") << "PNGDATA";
    struct Case {
        std::string method, path;
        std::map<std::string, std::string> fields;
        int status;
        std::string body;
    } cases[] = {
        {"POST", "/zunmods/getModInfos.php", {{"mod", "ko-maps"}}, 200, "ko-maps,Classic maps,zun"},
        {"POST", "/zunmods/getModInfos.php", {{"mod", "ko-map"}}, 200, "mod_not_found"},  // exact ids
        {"POST", "/zunmods/getModInfos.php", {{"mod", "comma-name"}}, 200, "mod_not_found"},
        {"POST", "/zunmods/getModInfos.php", {{"mod", "ko-maps"}, {"depencyVersion", "3"}}, 200, "{installable}"},
        {"POST", "/zunmods/getModInfos.php", {{"mod", "new-look"}, {"depencyVersion", "3"}}, 200, "mod_needs_update"},
        {"POST", "/zunmods/getModInfos.php", {{"mod", "nope-x"}, {"depencyVersion", "3"}}, 200, "mod_not_found"},
        {"GET", "/zunmods/image/ko-maps.png", {}, 200, "PNGDATA"},
        {"GET", "/zunmods/image/new-look.png", {}, 404, "not_found"},
        {"GET", "/zunmods/image/../mods.json.png", {}, 404, "not_found"},
        {"GET", "/zunmods/image/ko-maps", {}, 404, "not_found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        WebStandIn::Call call{c.method, c.path, c.fields, "127.0.0.1", ""};
        auto a = WebStandIn::ModsAnswer(call, folder);
        // Stops the test before the answer is dereferenced, since a path that isn't taken gives
        // nullopt.
        ASSERT_TRUE(a);
        EXPECT_EQ(a->status, c.status);
        EXPECT_EQ(a->body, c.body);
    }
    EXPECT_FALSE(WebStandIn::ModsAnswer({"GET", "/version2.php", {}, "", ""}, folder));
    std::filesystem::remove_all(folder);
}

// Starts with no folder at all, so the call itself has to create it and write mods.json.
TEST(WebMods, FirstUseWritesTheShippedMods) {
    const auto folder = std::filesystem::temp_directory_path() / ("web-mods-new-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    auto a = WebStandIn::ModsAnswer({"POST", "/zunmods/getModInfos.php", {{"mod", "di-rezuvariro"}}, "", ""}, folder);
    ASSERT_TRUE(a);
    // This text has made the round trip through the file: the list is written, then read back and
    // searched.
    EXPECT_EQ(a->body, "di-rezuvariro,Classic characters,zun");
    EXPECT_TRUE(std::filesystem::exists(folder / "mods.json"));
    std::filesystem::remove_all(folder);
}

}  // namespace
