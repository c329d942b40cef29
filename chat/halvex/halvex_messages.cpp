/*
 * Turns messages into byte frames and back. WriteFrame puts down a two-byte type and a four-byte
 * callback id, then Message::Serialize adds a presence byte, the fields of the concrete class and
 * a status byte; ReadFrameHeader and Deserialize take the same steps in reverse. The wire holds no
 * field names or types, so each WriteFields and its ReadFields must agree in order and width, and
 * a change to one needs the same change in the other. Reading checks the remaining length before
 * touching data and reports bad input by exception.
 */
#include "chat/halvex/halvex_messages.h"

#include "foundation/extensions.h"

namespace Halvex {

// Low byte first, whatever the host's byte order: 0x1234 becomes 34 12.
void HalvexWriter::WriteUInt16(std::uint16_t v) {
    bytes_.push_back(static_cast<std::uint8_t>(v));
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void HalvexWriter::WriteInt32(std::int32_t v) {
    // Unsigned, so the shifts work on the plain bit pattern: -1 becomes FF FF FF FF.
    auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

// The prefix is the byte count plus one, which leaves 0 free to mean null. "Ann" becomes 04 00 41
// 6E 6E and an empty string 01 00. kMaxStringBytes must not exceed 65534, or the sum would no
// longer fit the 16-bit prefix. The check comes before any output, so a refused string leaves the
// buffer unchanged.
void HalvexWriter::WriteString(std::string_view v) {
    if (v.size() > kMaxStringBytes)
        throw HalvexWriteError("string of " + std::to_string(v.size()) + " bytes is too long to write");
    WriteUInt16(static_cast<std::uint16_t>(v.size() + 1));
    bytes_.insert(bytes_.end(), v.begin(), v.end());
}

void HalvexReader::SetPosition(std::size_t p) {
    // A position equal to the size is allowed: it is the end of the frame, with nothing left to
    // read.
    if (p > data_.size()) throw HalvexReadError("position past the end of the frame");
    position_ = p;
}

// Called before each access to data_, and before position_ moves, so a failed step neither reads
// past the frame nor skips bytes.
void HalvexReader::Need(std::size_t n) const {
    if (Remaining() < n) throw HalvexReadError("frame ends early");
}

std::uint8_t HalvexReader::ReadByte() {
    Need(1);
    return data_[position_++];
}

std::uint16_t HalvexReader::ReadUInt16() {
    Need(2);
    std::uint16_t v = static_cast<std::uint16_t>(data_[position_] | (data_[position_ + 1] << 8));
    position_ += 2;
    return v;
}

std::int32_t HalvexReader::ReadInt32() {
    Need(4);
    std::uint32_t v = 0;
    // Each byte is widened to unsigned before the shift; a byte of 0x80 or more moved up by 24
    // would not fit a signed int.
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(data_[position_ + i]) << (8 * i);
    position_ += 4;
    return static_cast<std::int32_t>(v);
}

// Tells null from empty: prefix 0 gives nullopt, 1 gives an empty string, and 4 gives three bytes.
// Returning early on 0 also keeps the subtraction below from wrapping. The result is a copy and
// does not depend on the frame's buffer.
std::optional<std::string> HalvexReader::ReadNullableString() {
    std::uint16_t len = ReadUInt16();
    if (len == 0) return std::nullopt;
    std::size_t n = len - 1u;
    Need(n);
    std::string s(reinterpret_cast<const char*>(data_.data() + position_), n);
    position_ += n;
    return s;
}

// Returns -1 for a null array, otherwise a count from 0 to kMaxArrayCount. An element takes at
// least one byte, so a count above the remaining bytes cannot be genuine: with 10 bytes left, 11
// throws. The test for negative values must come before the cast, which would turn them into huge
// sizes.
std::int32_t HalvexReader::ReadArrayCount() {
    std::int32_t n = ReadInt32();
    if (n == -1) return n;
    if (n < 0 || n > kMaxArrayCount || static_cast<std::size_t>(n) > Remaining())
        throw HalvexReadError("array count " + std::to_string(n) + " does not fit the frame");
    return n;
}

// The low 16 bits of the name's hash, so a hash of -1 gives 65535. The id follows from the name's
// text: changing a kFullName changes the id on the wire, and both ends must change together. With
// 65536 possible ids, two names can collide.
std::uint16_t MessageId(std::string_view fullName) {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(Extensions::GetStableHashCode(fullName)) & 0xFFFFu);
}

void Message::Serialize(HalvexWriter& w) const {
    w.WriteByte(1);
    WriteFields(w);
    w.WriteByte(static_cast<std::uint8_t>(Status));
}

// A presence byte of 0 stands for a null message and is refused. Status can be read only after
// ReadFields has consumed exactly what WriteFields wrote, so a mismatch between the two also
// spoils the status. Bytes after it are not looked at here.
void Message::Deserialize(HalvexReader& r) {
    if (r.ReadByte() == 0) throw HalvexReadError(std::string("null ") + FullName());
    ReadFields(r);
    Status = static_cast<CallbackStatus>(r.ReadByte());
}

// For a SpawnerStatusMsg the frame has 12 bytes: 2 for the type, 4 for the callback id, 1 for
// presence, 4 for the count and 1 for the status.
std::vector<std::uint8_t> WriteFrame(const Message& msg, std::int32_t callbackId) {
    HalvexWriter w;
    w.WriteUInt16(msg.Id());
    w.WriteInt32(callbackId);
    msg.Serialize(w);
    // Moves the buffer out of the local writer, which is about to be destroyed, instead of copying
    // it.
    return std::move(w.bytes());
}

// Under 2 bytes there is no header at all. From 2 to 5 bytes the type is returned and callbackId
// keeps its default; from 6 on both are read. The size tests come first, so the reads here cannot
// throw.
std::optional<FrameHeader> ReadFrameHeader(std::span<const std::uint8_t> frame) {
    if (frame.size() < 2) return std::nullopt;
    HalvexReader r(frame);
    FrameHeader h;
    h.msgType = r.ReadUInt16();
    if (r.Remaining() >= 4) h.callbackId = r.ReadInt32();
    return h;
}

// Fields in wire order.
void SetupCharacterMsg::WriteFields(HalvexWriter& w) const {
    w.WriteString(characterName);
    w.WriteString(clan);
    w.WriteInt32(nation);
}
void SetupCharacterMsg::ReadFields(HalvexReader& r) {
    characterName = r.ReadString();
    clan = r.ReadString();
    nation = r.ReadInt32();
}
void CharacterSettedUp::WriteFields(HalvexWriter& w) const { w.WriteByte(a); }
void CharacterSettedUp::ReadFields(HalvexReader& r) { a = r.ReadByte(); }
void PrivateMessage::WriteFields(HalvexWriter& w) const {
    w.WriteString(characterName);
    w.WriteString(toName);
    w.WriteString(message);
}
void PrivateMessage::ReadFields(HalvexReader& r) {
    characterName = r.ReadString();
    toName = r.ReadString();
    message = r.ReadString();
}
void BlockPMMsg::WriteFields(HalvexWriter& w) const { w.WriteBool(isChatBlocked); }
void BlockPMMsg::ReadFields(HalvexReader& r) { isChatBlocked = r.ReadBool(); }
void ClanMessage::WriteFields(HalvexWriter& w) const {
    w.WriteString(characterName);
    w.WriteString(message);
}
void ClanMessage::ReadFields(HalvexReader& r) {
    characterName = r.ReadString();
    message = r.ReadString();
}
void GlobalMessage::WriteFields(HalvexWriter& w) const {
    w.WriteString(characterName);
    w.WriteString(message);
}
void GlobalMessage::ReadFields(HalvexReader& r) {
    characterName = r.ReadString();
    message = r.ReadString();
}
void GlobalKingMessage::WriteFields(HalvexWriter& w) const {
    w.WriteString(characterName);
    w.WriteString(message);
    w.WriteInt32(nation);
}
void GlobalKingMessage::ReadFields(HalvexReader& r) {
    characterName = r.ReadString();
    message = r.ReadString();
    nation = r.ReadInt32();
}
// The token travels as a single string, so a change to the fields inside it does not alter this
// layout.
void RegisterCharacterMsg::WriteFields(HalvexWriter& w) const { w.WriteString(token); }
void RegisterCharacterMsg::ReadFields(HalvexReader& r) { token = r.ReadString(); }
void RevokeCharacterMsg::WriteFields(HalvexWriter& w) const { w.WriteString(revocation); }
void RevokeCharacterMsg::ReadFields(HalvexReader& r) { revocation = r.ReadString(); }
// Starts with the same two fields as GlobalMessage and adds the permit at the end.
void PermittedGlobalMessage::WriteFields(HalvexWriter& w) const {
    w.WriteString(characterName);
    w.WriteString(message);
    w.WriteString(permit);
}
void PermittedGlobalMessage::ReadFields(HalvexReader& r) {
    characterName = r.ReadString();
    message = r.ReadString();
    permit = r.ReadString();
}
// The permit comes after nation, so the first three fields match GlobalKingMessage.
void PermittedGlobalKingMessage::WriteFields(HalvexWriter& w) const {
    w.WriteString(characterName);
    w.WriteString(message);
    w.WriteInt32(nation);
    w.WriteString(permit);
}
void PermittedGlobalKingMessage::ReadFields(HalvexReader& r) {
    characterName = r.ReadString();
    message = r.ReadString();
    nation = r.ReadInt32();
    permit = r.ReadString();
}
void PropertiesMsg::WriteFields(HalvexWriter& w) const {
    w.WriteString(SceneName);
    w.WriteString(GameType);
    w.WriteInt32(MaxPlayers);
    w.WriteBool(IsPublic);
    w.WriteString(GamePassword);
}
void PropertiesMsg::ReadFields(HalvexReader& r) {
    SceneName = r.ReadString();
    GameType = r.ReadString();
    MaxPlayers = r.ReadInt32();
    IsPublic = r.ReadBool();
    GamePassword = r.ReadString();
}
void LoginMsg::WriteFields(HalvexWriter& w) const {
    w.WriteString(AccountName);
    w.WriteString(AccountPassword);
}
void LoginMsg::ReadFields(HalvexReader& r) {
    AccountName = r.ReadString();
    AccountPassword = r.ReadString();
}
void LoginResponseMsg::WriteFields(HalvexWriter& w) const { w.WriteString(UniqueID); }
void LoginResponseMsg::ReadFields(HalvexReader& r) { UniqueID = r.ReadString(); }
void ChatMsg::WriteFields(HalvexWriter& w) const {
    // Two bytes on the wire, like the other channel messages; the reader must use the 16-bit call
    // as well.
    w.WriteInt16(Channel);
    w.WriteString(Origin);
    w.WriteString(Target);
    w.WriteString(Data);
}
void ChatMsg::ReadFields(HalvexReader& r) {
    Channel = r.ReadInt16();
    Origin = r.ReadString();
    Target = r.ReadString();
    Data = r.ReadString();
}
void JoinChatChannelMsg::WriteFields(HalvexWriter& w) const {
    w.WriteInt16(Channel);
    w.WriteString(ChannelPassword);
}
void JoinChatChannelMsg::ReadFields(HalvexReader& r) {
    Channel = r.ReadInt16();
    ChannelPassword = r.ReadString();
}
void LeaveChatChannelMsg::WriteFields(HalvexWriter& w) const { w.WriteInt16(Channel); }
void LeaveChatChannelMsg::ReadFields(HalvexReader& r) { Channel = r.ReadInt16(); }
void RegisterSpawnerMsg::WriteFields(HalvexWriter& w) const {
    w.WriteString(UniqueID);
    w.WriteInt32(MaxThreads);
}
void RegisterSpawnerMsg::ReadFields(HalvexReader& r) {
    UniqueID = r.ReadString();
    MaxThreads = r.ReadInt32();
}
void SpawnerStatusMsg::WriteFields(HalvexWriter& w) const { w.WriteInt32(CurrentThreads); }
void SpawnerStatusMsg::ReadFields(HalvexReader& r) { CurrentThreads = r.ReadInt32(); }
void RequestSpawnStartMsg::WriteFields(HalvexWriter& w) const {
    w.WriteString(SceneName);
    w.WriteString(UniqueID);
    w.WriteString(NetworkAddress);
}
void RequestSpawnStartMsg::ReadFields(HalvexReader& r) {
    SceneName = r.ReadString();
    UniqueID = r.ReadString();
    NetworkAddress = r.ReadString();
}
void RequestSpawnStopMsg::WriteFields(HalvexWriter& w) const { w.WriteString(UniqueID); }
void RequestSpawnStopMsg::ReadFields(HalvexReader& r) { UniqueID = r.ReadString(); }
void KillSpawnMsg::WriteFields(HalvexWriter& w) const { w.WriteString(UniqueID); }
void KillSpawnMsg::ReadFields(HalvexReader& r) { UniqueID = r.ReadString(); }
void RegisterGameMsg::WriteFields(HalvexWriter& w) const {
    w.WriteString(UniqueID);
    w.WriteString(NetworkAddress);
    // Unsigned, so ports above 32767 keep their value.
    w.WriteUInt16(NetworkPort);
    w.WriteString(SceneName);
    w.WriteInt32(MaxPlayers);
    w.WriteInt32(CurrentPlayers);
}
void RegisterGameMsg::ReadFields(HalvexReader& r) {
    UniqueID = r.ReadString();
    NetworkAddress = r.ReadString();
    NetworkPort = r.ReadUInt16();
    SceneName = r.ReadString();
    MaxPlayers = r.ReadInt32();
    CurrentPlayers = r.ReadInt32();
}
void GameStatusMsg::WriteFields(HalvexWriter& w) const {
    w.WriteString(UniqueID);
    w.WriteInt32(CurrentPlayers);
}
void GameStatusMsg::ReadFields(HalvexReader& r) {
    UniqueID = r.ReadString();
    CurrentPlayers = r.ReadInt32();
}
// A missing list is written as -1 and an empty one as 0, so the receiver can tell them apart. Each
// game is preceded by a presence byte of 1. The field order is not that of RegisterGameMsg: here
// the address and port come before the id.
void GameListMsg::WriteFields(HalvexWriter& w) const {
    if (!gamesArray) {
        w.WriteInt32(-1);
        return;
    }
    // The same limit that ReadArrayCount enforces, so a list that can be written is not refused
    // for its count when read. It also keeps the cast below in range.
    if (gamesArray->size() > static_cast<std::size_t>(kMaxArrayCount)) throw HalvexWriteError("too many games");
    w.WriteInt32(static_cast<std::int32_t>(gamesArray->size()));
    for (const GameContainer& g : *gamesArray) {
        w.WriteByte(1);
        w.WriteString(g.NetworkAddress);
        w.WriteUInt16(g.NetworkPort);
        w.WriteString(g.UniqueId);
        w.WriteInt32(g.connectionId);
        w.WriteString(g.SceneName);
        w.WriteInt32(g.MaxPlayers);
        w.WriteInt32(g.MinPlayers);
        w.WriteInt32(g.CurrentPlayers);
    }
}
void GameListMsg::ReadFields(HalvexReader& r) {
    std::int32_t n = r.ReadArrayCount();
    // Only -1 gets here as a negative; ReadArrayCount throws for the others.
    if (n < 0) {
        gamesArray.reset();
        return;
    }
    // Starts a fresh list, dropping entries from an earlier read. If a later entry throws, the
    // games read so far remain in it, so a message whose reading failed should be discarded.
    gamesArray.emplace();
    for (std::int32_t i = 0; i < n; ++i) {
        // The list grows as entries are read and is not sized from the count. An entry takes at
        // least 25 bytes, so a count of 50 with 100 bytes left passes ReadArrayCount, but after at
        // most four games this read throws.
        if (r.ReadByte() == 0) throw HalvexReadError("null game in the list");
        GameContainer g;
        g.NetworkAddress = r.ReadString();
        g.NetworkPort = r.ReadUInt16();
        g.UniqueId = r.ReadString();
        g.connectionId = r.ReadInt32();
        g.SceneName = r.ReadString();
        g.MaxPlayers = r.ReadInt32();
        g.MinPlayers = r.ReadInt32();
        g.CurrentPlayers = r.ReadInt32();
        gamesArray->push_back(std::move(g));
    }
}
void JoinGameMsg::WriteFields(HalvexWriter& w) const { w.WriteString(UniqueID); }
void JoinGameMsg::ReadFields(HalvexReader& r) { UniqueID = r.ReadString(); }
void ChangeServerMsg::WriteFields(HalvexWriter& w) const {
    w.WriteString(NetworkAddress);
    w.WriteUInt16(NetworkPort);
    w.WriteString(SceneName);
}
void ChangeServerMsg::ReadFields(HalvexReader& r) {
    NetworkAddress = r.ReadString();
    NetworkPort = r.ReadUInt16();
    SceneName = r.ReadString();
}
void StartMatchMakingMsg::WriteFields(HalvexWriter& w) const { w.WriteString(SceneName); }
void StartMatchMakingMsg::ReadFields(HalvexReader& r) { SceneName = r.ReadString(); }

// Kept by hand: a new message class has to be added here too. The list is built once, at the first
// call, and callers share it by reference.
const std::vector<std::string_view>& AllMessageNames() {
    static const std::vector<std::string_view> names = {
        Message::kFullName, SetupCharacterMsg::kFullName, CharacterSettedUp::kFullName, PrivateMessage::kFullName,
        BlockPMMsg::kFullName, ClanMessage::kFullName, GlobalMessage::kFullName, GlobalKingMessage::kFullName,
        RegisterCharacterMsg::kFullName, PermittedGlobalMessage::kFullName, PermittedGlobalKingMessage::kFullName,
        RevokeCharacterMsg::kFullName, PropertiesMsg::kFullName, LoginMsg::kFullName, LoginResponseMsg::kFullName, ChatMsg::kFullName,
        JoinChatChannelMsg::kFullName, LeaveChatChannelMsg::kFullName, RegisterSpawnerMsg::kFullName,
        SpawnerStatusMsg::kFullName, RequestSpawnStartMsg::kFullName, RequestSpawnStopMsg::kFullName,
        KillSpawnMsg::kFullName, RegisterGameMsg::kFullName, GameStatusMsg::kFullName, GameListMsg::kFullName,
        JoinGameMsg::kFullName, ChangeServerMsg::kFullName, StartMatchMakingMsg::kFullName,
        StopMatchMakingMsg::kFullName};
    return names;
}

}  // namespace Halvex
