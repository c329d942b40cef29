/*
 * Pins the byte layout of Halvex frames and bodies, and checks that malformed bodies are refused.
 * The helpers build the expected bytes apart from the writer, so a layout error can't cancel
 * itself out as it could in a round trip. Expected ids still come from MessageId, so these cases
 * fix the byte order of an id and not the hash itself.
 */
#include <gtest/gtest.h>

#include <set>

#include "chat/halvex/halvex_messages.h"

using namespace Halvex;

namespace {

std::vector<std::uint8_t> Body(const Message& m) {
    HalvexWriter w;
    m.Serialize(w);
    return w.bytes();
}

std::vector<std::uint8_t> Id(std::string_view name) {
    std::uint16_t id = MessageId(name);
    return {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8)};
}

std::vector<std::uint8_t> Cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The prefix is the length plus one, which leaves 0 for null: "Ann" becomes 4, 0, 'A', 'n', 'n'.
// The high byte is fixed at 0, so this serves strings of up to 254 bytes.
std::vector<std::uint8_t> Str(std::string_view s) {
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(s.size() + 1), 0};
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

}  // namespace

TEST(HalvexFrame, ByteExamples) {
    PrivateMessage pm;
    pm.characterName = "Ann";
    pm.toName = "Bob";
    pm.message = "hi";
    // An unset gamesArray goes out as count -1, four 0xFF bytes; a set but empty one as count 0.
    GameListMsg nullList, emptyList;
    emptyList.gamesArray.emplace();
    struct Case {
        const char* what;
        std::vector<std::uint8_t> got, want;
    } cases[] = {
        {"whisper frame", WriteFrame(pm, 0),
         Cat({Id("Halvex.PrivateMessage"), {0, 0, 0, 0, 1}, Str("Ann"), Str("Bob"), Str("hi"), {0}})},
        {"stop body", Body(StopMatchMakingMsg()), {1, 0}},
        {"null games", Body(nullList), {1, 0xFF, 0xFF, 0xFF, 0xFF, 0}},
        {"empty games", Body(emptyList), {1, 0, 0, 0, 0, 0}},
        {"set up body", Body(CharacterSettedUp()), {1, 0, 0}},
        {"bare answer to 7", WriteFrame(Message(), 7), Cat({Id("Halvex.Message"), {7, 0, 0, 0, 1, 0}})},
    };
    for (auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    // 2 for the id, 4 for the callback id, 1 presence, 5 + 5 + 4 for the strings, 1 status.
    EXPECT_EQ(WriteFrame(pm, 0).size(), 22u);
}

TEST(HalvexFrame, NullAndEmptyStringsAndTheLengthLimit) {
    HalvexWriter w;
    w.WriteNullString();
    w.WriteString("");
    EXPECT_EQ(w.bytes(), (std::vector<std::uint8_t>{0, 0, 1, 0}));
    HalvexReader r(w.bytes());
    EXPECT_FALSE(r.ReadNullableString().has_value());
    EXPECT_EQ(r.ReadNullableString(), std::optional<std::string>(""));

    HalvexWriter big;
    // 65,534 plus one is 65,535, the largest prefix two bytes can hold.
    big.WriteString(std::string(kMaxStringBytes, 'x'));
    EXPECT_EQ(big.bytes()[0], 0xFF);
    EXPECT_EQ(big.bytes()[1], 0xFF);
    HalvexWriter tooBig;
    EXPECT_THROW(tooBig.WriteString(std::string(kMaxStringBytes + 1, 'x')), HalvexWriteError);
}

TEST(HalvexFrame, EveryClassHasItsOwnId) {
    std::set<std::uint16_t> ids;
    // insert reports false when two names share their 16 bits, and the failure then prints the
    // later name.
    for (auto name : AllMessageNames()) EXPECT_TRUE(ids.insert(MessageId(name)).second) << name;
    EXPECT_EQ(ids.size(), 30u);
}

TEST(HalvexFrame, RoundTripOfARecordList) {
    GameListMsg list;
    list.gamesArray = std::vector<GameContainer>{{"10.0.0.1", 7777, "id-1", 3, "rizador", 50, 1, 7}};
    list.Status = CallbackStatus::Success;
    // Held in a local because the reader only views these bytes; a temporary would be gone before
    // Deserialize runs.
    auto bytes = Body(list);
    HalvexReader r(bytes);
    GameListMsg back;
    back.Deserialize(r);
    ASSERT_TRUE(back.gamesArray);
    ASSERT_EQ(back.gamesArray->size(), 1u);
    const auto& g = back.gamesArray->front();
    EXPECT_EQ(g.NetworkAddress, "10.0.0.1");
    EXPECT_EQ(g.NetworkPort, 7777);
    EXPECT_EQ(g.UniqueId, "id-1");
    EXPECT_EQ(g.CurrentPlayers, 7);
    EXPECT_EQ(back.Status, CallbackStatus::Success);
    EXPECT_EQ(r.Remaining(), 0u);
}

// Readers stop at the bytes they hold: short bodies, lying lengths and counts, null messages.
TEST(HalvexFrame, ReadersRefuseWhatDoesNotFit) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> body;
    } cases[] = {
        {"null message", {0}},
        {"no status byte", Cat({{1}, Str("Ann"), Str("Bob"), Str("hi")})},
        {"string longer than the frame", {1, 0xFF, 0xFF, 'a'}},
        {"empty frame", {}},
    };
    // The second body yields all three strings and fails only at the status; the third claims
    // 65,534 bytes and holds one.
    for (auto& c : cases) {
        HalvexReader r(c.body);
        PrivateMessage m;
        EXPECT_THROW(m.Deserialize(r), HalvexReadError) << c.what;
    }
    // Low byte first, the counts are 16,777,216, which meets the cap but not the bytes left; -2, a
    // negative other than the null marker; and 2,147,483,647, past the cap.
    for (std::vector<std::uint8_t> body : {std::vector<std::uint8_t>{1, 0x00, 0x00, 0x00, 0x01, 0},
                                           std::vector<std::uint8_t>{1, 0xFE, 0xFF, 0xFF, 0xFF, 0},
                                           std::vector<std::uint8_t>{1, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0}}) {
        HalvexReader r(body);
        GameListMsg m;
        EXPECT_THROW(m.Deserialize(r), HalvexReadError);
    }
}
