// The content exports as a developer runs them: "game -tool toolExports" in a working folder, in
// a window (SDL's offscreen driver on Mesa's software OpenGL). The item pictures are the icons as
// the window's renderer draws them.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "e2e_programs.h"
#include "platform/render/png_file.h"
#include "platform/render/ui_atlas.h"

namespace {

using namespace std::chrono_literals;

// Runs the game in the folder with the switches; its exit status (-1 when it did not end in time).
int RunGame(const std::filesystem::path& folder, std::vector<std::string> args, std::chrono::seconds limit) {
    // The child leaves through _exit on failure, so the exit handlers and buffered output it
    // inherited from the test process are not run a second time. Status 126 tells that the folder
    // could not be entered, 127 that the program could not be executed.
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        // The relative name puts the log into the folder because chdir came first. Descriptor 2
        // alone is redirected, so standard output still goes where the test's own goes.
        std::FILE* f = std::fopen("game.log", "w");
        if (f) ::dup2(::fileno(f), 2);
        // The pointers refer to the strings in args, which is a by-value copy and outlives the
        // list; execv needs the closing null pointer to find the end.
        std::vector<char*> argv{const_cast<char*>(GAME_BINARY)};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(GAME_BINARY, argv.data());
        ::_exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child still runs, so the loop polls every 50 ms and
    // ends as soon as the child has been reaped.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            // The blocking waitpid after SIGKILL reaps the child, so it no longer writes into the
            // folder when the caller goes on.
            return -1;
        }
        std::this_thread::sleep_for(50ms);
    }
    // A child ended by a signal has no exit status and gives -1 too, the same answer as a timeout.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The share of the picture's pixels within a distance of the colour.
double ShareNear(const RgbaImage& img, Color c, int tolerance) {
    // Channels run from 0 to 1 in Color and from 0 to 255 in the picture; the cast cuts off, so
    // 0.5 becomes 127. The tolerance holds for each channel by itself: with 12, a wanted 127
    // accepts 115 to 139.
    const int r = static_cast<int>(c.r * 255), g = static_cast<int>(c.g * 255), b = static_cast<int>(c.b * 255);
    std::size_t hits = 0;
    // Four bytes make a pixel; the fourth is not compared, so transparency has no influence on the
    // share.
    for (std::size_t i = 0; i + 3 < img.pixels.size(); i += 4)
        hits += std::abs(img.pixels[i] - r) <= tolerance && std::abs(img.pixels[i + 1] - g) <= tolerance &&
                std::abs(img.pixels[i + 2] - b) <= tolerance;
    // An empty picture gives 0 instead of a division by zero.
    return img.pixels.empty() ? 0 : static_cast<double>(hits) / (img.pixels.size() / 4);
}

TEST(ToolsWindow, TheExportsWriteTheirFilesAndEveryItemsPicture) {
    // The process id keeps simultaneous runs apart, and the removal clears what an earlier process
    // with the same id may have left. A failed ASSERT returns before the clean-up at the end, so
    // the folder then stays for inspection.
    const auto folder = std::filesystem::temp_directory_path() / ("tools-window-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const int code = RunGame(folder, {"-tool", "toolExports", "-clientData", (folder / "client").string()}, 240s);
    std::ifstream logFile(folder / "game.log");
    const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    ASSERT_EQ(code, 0) << log;
    EXPECT_NE(log.find("tools finished"), std::string::npos) << log;
    for (const char* file : {"Drops.txt", "WikiDatabaseForMonsters.json", "WikiDatabaseForItems.json"})
        EXPECT_GT(std::filesystem::file_size(folder / file), 100u) << file;

    // Every item with an icon has its picture: its icon's tile colour, with its initials on it.
    std::ifstream itemsFile(std::string(std::getenv("GAME_DATA_DIR")) + "/resources/Items/items.json");
    // GAME_DATA_DIR must be set, for the path is built straight from it.
    const auto items = nlohmann::json::parse(itemsFile);
    int pictures = 0;
    for (const auto& item : items) {
        const std::string id = item.value("ItemID", ""), image = item.value("image", "");
        if (id.empty() || image.empty()) continue;
        SCOPED_TRACE(id + " " + image);
        const auto file = folder / "Item Images" / (id + ".png");
        ASSERT_TRUE(std::filesystem::exists(file));
        const RgbaImage png = ReadPng(file.string());
        ASSERT_GT(png.width, 100);
        ASSERT_GT(png.height, 100);
        EXPECT_GT(ShareNear(png, UiAtlas::TileColor(image), 12), 0.4);
        EXPECT_GT(ShareNear(png, Color{1, 1, 1, 1}, 40), 0.02);  // the initials
        ++pictures;
    }
    // Without a lower bound, an empty item list would pass with no picture checked.
    EXPECT_GT(pictures, 100);
    if (const char* keep = std::getenv("GAME_KEEP_SCREENSHOTS"))
        std::filesystem::copy(folder / "Item Images", std::filesystem::path(keep) / "Item Images",
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove_all(folder);
}

TEST(ToolsWindow, EveryWeaponGetsAnIcon) {
    const auto folder = std::filesystem::temp_directory_path() / ("tools-weapons-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ASSERT_EQ(RunGame(folder, {"-tool", "toolWeaponIcons", "-clientData", (folder / "client").string()}, 240s), 0);
    std::ifstream itemsFile(std::string(std::getenv("GAME_DATA_DIR")) + "/resources/Items/items.json");
    int weapons = 0;
    for (const auto& item : nlohmann::json::parse(itemsFile)) {
        const std::string name = item.value("name", "");
        // The mark may stand anywhere in the name, not just at its start.
        if (item.value("type", "") != "EquipmentItem" || name.find("silah_") == std::string::npos) continue;
        // The picture is named after the item's name here, not its ItemID as in the export above.
        const RgbaImage png = ReadPng((folder / "Snapshots" / (name + ".png")).string());
        EXPECT_EQ(png.width, png.height) << name;
        // The weapon stands out of the background in its icon's colour.
        EXPECT_GT(ShareNear(png, UiAtlas::TileColor(item.value("image", name)), 20), 0.02) << name;
        ++weapons;
    }
    EXPECT_GT(weapons, 0);
    std::filesystem::remove_all(folder);
}

TEST(ToolsCommandLine, DiagnosticsReportAndEnd) {
    const auto folder = std::filesystem::temp_directory_path() / ("tools-diagnostics-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ASSERT_EQ(RunGame(folder, {"-tool", "toolDiagnostics", "-nographics", "-clientData", (folder / "client").string()}, 120s), 0);
    std::ifstream logFile(folder / "game.log");
    const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    // Each text is searched for in the whole log by itself; their order is not checked.
    for (const char* line : {"storage folders:", "3: " , "Goblin- ID:1001", "quest list: ", "tools finished"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_NE(log.find((folder / "client").string()), std::string::npos);  // the client's own data folder
    // A scene that is not a tool is refused.
    EXPECT_EQ(RunGame(folder, {"-tool", "rizador", "-nographics", "-clientData", (folder / "client").string()}, 60s), 2);
    std::filesystem::remove_all(folder);
}

}  // namespace
