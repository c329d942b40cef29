#include "tools/web/web_news.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "tools/web/web_service.h"

namespace {

class NewsDeskTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("web-news-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_ / "launcher" / "pictures");
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    void Write(const std::string& name, const std::string& text) { std::ofstream(folder_ / "launcher" / name) << text; }
    std::pair<int, std::string> Get(const std::string& path, std::map<std::string, std::string> fields = {}) {
        WebStandIn::NewsDesk desk(folder_);
        WebStandIn::Call c;
        c.method = "GET";
        c.path = path;
        c.fields = std::move(fields);
        WebStandIn::Answer a;
        EXPECT_TRUE(desk.Handle(c, a)) << path;
        return {a.status, a.body};
    }
    std::filesystem::path folder_;
};

TEST_F(NewsDeskTest, EntriesThatWouldSplitApartAreLeftOutAndPagesAreEscaped) {
    Write("news.json", R"([{"id":"2","header":"A/B","description":"d","date":"x"},
                           {"id":"1","header":"Hi <there>","description":"text","date":"01.12.2026"}])");
    EXPECT_EQ(Get("/getNewsForNewsUI.php").second, "\xEF\xBB\xBF" "1/Hi <there>/text/01.12.2026|");
    EXPECT_NE(Get("/openNew.php", {{"id", "1"}}).second.find("Hi &lt;there&gt;"), std::string::npos);
    EXPECT_EQ(Get("/openNew.php", {{"id", "9"}}).first, 404);
    Write("update_notes.json", R"({"key":"k1","notes":[{"title":"T1","body":"B1"},{"title":"","body":""},
                                   {"title":"bad|title","body":"x"},{"title":"T3","body":"B3"}]})");
    EXPECT_EQ(Get("/updateNotesName.php").second, "T1|BOSLUKYERI|T3");
    EXPECT_EQ(Get("/updateNotes.php").second, "B1||B3");
    EXPECT_EQ(Get("/updateNotesKey.php").second, "k1");
}

TEST_F(NewsDeskTest, PicturesAreCountedUpToTheCapAndServedOnlyByNumber) {
    for (int i = 0; i < WebStandIn::NewsDesk::kMaxPictures + 3; ++i)
        std::ofstream(folder_ / "launcher" / "pictures" / (std::to_string(i) + ".png")) << "png " << i;
    EXPECT_EQ(Get("/launcherImageCount.php").second, std::to_string(WebStandIn::NewsDesk::kMaxPictures));
    EXPECT_EQ(Get("/launcher/3.png").second, "png 3");
    for (const char* path : {"/launcher/../news.json", "/launcher/22.png", "/launcher/.png", "/launcher/1.png.bak"})
        EXPECT_EQ(Get(path).first, 404) << path;
    Write("pictures/links.txt", "https://a.example/1\r\n\nhttps://a.example/2\n");
    EXPECT_EQ(Get("/launcherImageLinks.php").second, "https://a.example/1|https://a.example/2");
}

}  // namespace
