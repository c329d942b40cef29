/*
 * Checks the clan looks code without a server: price and zone texts, PNG coding and scaling, the
 * painted border, and the parsing of web replies. Replies are handed straight to ClanCek and
 * MemberReply as strings, so each test controls the exact bytes and order. The ClanClient tests
 * build their components on scene objects, while the picture tests work on plain values. The
 * symbol test alone touches the disk, and does so under a data path of its own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/engine/application.h"
#include "social/cape_manager.h"
#include "social/clan_manager.h"
#include "social/clan_panels.h"
#include "social/clan_symbol.h"
#include "social/social_test_fixture.h"

namespace {

// Pixels with an even x + y are red and the others white, so neighbours always differ and a
// shifted or swapped pixel shows up. The pixel at (0, 0) is red.
Picture Checker(int32_t w, int32_t h) {
    Picture p;
    p.width = w;
    p.height = h;
    p.rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) p.Set(x, y, (x + y) % 2 ? Color::white() : Color{1, 0, 0, 1});
    return p;
}

TEST(ClanLooksText, PricesAndGrades) {
    const std::vector<std::pair<int64_t, std::string>> prices = {
        {0, ""}, {5, "5"}, {999, "999"}, {1000, "1,000"}, {10000000, "10,000,000"}, {200000000, "200,000,000"}};
    for (const auto& [v, text] : prices) EXPECT_EQ(CapeManager::FormatPrice(v), text) << v;
    EXPECT_EQ(UIGuild::ZoneName(1), "Averd-G\xC3\xA2h");
    EXPECT_EQ(UIGuild::ZoneName(4), "") << "an unnamed map keeps the row's text";
    EXPECT_EQ(UIGuild::ZoneName(6), "EventZone");
}

TEST(ClanLooksPicture, PngRoundTripScaleAndBorder) {
    const Picture src = Checker(40, 30);
    auto back = Png::Decode(Png::Encode(src));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 40);
    EXPECT_EQ(back->rgba, src.rgba);
    // The first bytes match a PNG signature but the rest does not, so Decode has to refuse the
    // data instead of trusting the start.
    EXPECT_FALSE(Png::Decode({0x89, 'P', 'N', 'G', 1, 2, 3}));
    EXPECT_FALSE(Png::Decode({}));

    const Picture scaled = ClanSymbol::ScaleTexture(src, ClanSymbol::kSize, ClanSymbol::kSize);
    EXPECT_EQ(scaled.width, 256);
    EXPECT_EQ(scaled.height, 256);
    EXPECT_EQ(scaled.At(0, 0), src.At(0, 0)) << "the corner samples the corner";

    ClanManager m;
    m.alpha = Color{0, 0, 1, 1};
    Picture framed = Checker(64, 64);
    // On 64 by 64 the border takes x below 20 and y above 64 - 20 = 44. So (19, 30) and (30, 45)
    // are painted, while (20, 20) and (44, 44) lie just inside and keep their checker colours.
    m.PaintBorder(framed);
    EXPECT_EQ(framed.At(19, 30), m.alpha);
    EXPECT_EQ(framed.At(30, 45), m.alpha) << "y > height - 20";
    EXPECT_NE(framed.At(20, 20), m.alpha);
    EXPECT_NE(framed.At(44, 44), m.alpha);
}

class ClanClient : public SocialScene {};

TEST_F(ClanClient, ClanCacheTakesOneWellFormedReplyPerClan) {
    SceneObject& o = SceneObject::Create("Looks");
    // Two textures per nation let reply A, which yields texture 1, pick the second entry of both
    // lists.
    auto& m = o.AddComponent<ClanManager>(nlohmann::json{{"pelerinTextures", {"elf0", "elf1"}}, {"pelerinTexturesOrc", {"orc0", "orc1"}}});
    struct Case {
        const char* clan;
        bool ok;
        const char* reply;
        bool added;
        const char* symbol;
    };
    // A starts with a UTF-8 byte order mark that must be skipped; its literal is split because the
    // hex escape would otherwise swallow the digit 3. B and C fall back to the symbol "yok". D
    // lacks a field, E has a word where a number belongs, F is a failed request and G is too
    // short, so none of these is cached.
    const std::vector<Case> cases = {
        {"A", true, "\xEF\xBB\xBF" "3/1/2/1/#ff0000/banner", true, "banner"},
        {"B", true, "3/0/0/0/#ffffff/x", true, "yok"},
        {"C", true, "3/0/0/0/#ffffff/", true, "yok"},
        {"D", true, "3/0/0/0/#ffffff", false, ""},
        {"E", true, "3/0/0/one/#ffffff/s1", false, ""},
        {"F", false, "3/0/0/0/#ffffff/s1", false, ""},
        {"G", true, "ab", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clan);
        m.ClanCek(c.clan, c.ok, c.reply);
        ASSERT_EQ(m.Clans.contains(c.clan), c.added);
        if (c.added) {
            EXPECT_EQ(m.Clans.at(c.clan).symbol, c.symbol);
        }
    }
    const ClanGrades& a = m.Clans.at("A");
    EXPECT_TRUE(a.pelerin.PelerinVar);
    EXPECT_EQ(a.pelerin.PelerinTexture, 1);
    EXPECT_EQ(a.pelerin.PelerinColor, (Color{1, 0, 0, 1}));
    EXPECT_EQ(m.pelerinMaterials.at("A_elven").name, "elf1");
    EXPECT_EQ(m.pelerinMaterials.at("A_orc").name, "orc1");
    m.ClanCek("A", true, "9/0/0/0/#ffffff/other");
    EXPECT_EQ(m.Clans.at("A").grade, "3") << "the first reply wins";
    // An unreadable colour does not reject the reply: the clan is cached with white instead.
    m.ClanCek("H", true, "3/0/0/0/notacolour/x");
    EXPECT_EQ(m.Clans.at("H").pelerin.PelerinColor, Color::white());
}

TEST_F(ClanClient, MemberRefreshMergesOnlyMembersUpToABadRecord) {
    SceneObject& o = SceneObject::Create("Guild");
    auto& ui = o.AddComponent<UIGuild>();
    Guild g;
    g.members = std::vector<GuildMember>{{"M", GuildRank::Master}, {"V", GuildRank::Vice}, {"x", GuildRank::Member}};
    // M is stored, Stranger is no member, "ab" is skipped as too short, and V is stored. The level
    // "bad" then ends the reading, so x gets no entry and the last record cannot overwrite M's
    // level 50 with 1.
    ui.MemberReply("\xEF\xBB\xBF" "M/1/50/warrior/0/0|Stranger/1/9/mage/0/0|ab|V/0/41/mage/3/2|x/1/bad/mage/0/0|M/0/1/a/0/0", g);
    ASSERT_EQ(ui.memberInformations.size(), 2u) << "a stranger is ignored, the bad record ends the reply";
    EXPECT_TRUE(ui.memberInformations.at("M").online);
    EXPECT_EQ(ui.memberInformations.at("M").level, 50);
    EXPECT_EQ(ui.memberInformations.at("V").rank, 1);
    EXPECT_EQ(ui.memberInformations.at("V").zone, 3);
    EXPECT_EQ(ui.memberInformations.at("V").ch, 2);
    // A promotion shows at the next refresh.
    (*g.members)[2].rank = GuildRank::Vice;
    // The reply carries no rank; it comes from the guild passed in, which is why x now shows 1.
    ui.MemberReply("x/1/7/mage/0/0", g);
    EXPECT_EQ(ui.memberInformations.at("x").rank, 1);
    EXPECT_EQ(UIGuild::isPlayerInClan("nobody", *g.members), -1);
}

TEST_F(ClanClient, ChosenSymbolIsSavedAs256SquarePng) {
    // The process id keeps runs at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("clan-symbol-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The data path is shared by the whole process, so the old one is kept and put back at the
    // end.
    const std::string old = Application::dataPath();
    Application::SetDataPath(dir.string());
    const std::string source = (dir / "pick.png").string();
    const auto bytes = Png::Encode(Checker(300, 120));
    // The temporary stream closes at the end of this statement, so the file is complete before
    // yukle reads it.
    std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    SceneObject& o = SceneObject::Create("Symbol");
    auto& s = o.AddComponent<ClanSymbol>();
    s.LoadImage((dir / "missing.png").string());
    EXPECT_FALSE(s.Selected);
    s.yukle(source);
    EXPECT_TRUE(s.Selected);
    std::ifstream in(ClanSymbol::SavedPath(), std::ios::binary);
    std::vector<uint8_t> saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto pic = Png::Decode(saved);
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->width, 256);
    EXPECT_EQ(pic->height, 256);
    Application::SetDataPath(old);
    std::filesystem::remove_all(dir);
}

}  // namespace
