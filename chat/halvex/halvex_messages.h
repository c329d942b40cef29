#pragma once
// The Halvex frame: a uint16 message id, an int32 callback id, then the body (a presence
// byte, the class's fields, the status byte). Readers never run past the bytes they hold.
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Halvex {

// A body that is short, lies about a length or a count, or is a null message.
class HalvexReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// A value that cannot be written (a string of 65,535 bytes or more, too many elements).
class HalvexWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kMaxStringBytes = 65534;
inline constexpr std::int32_t kMaxArrayCount = 16777216;

class HalvexWriter {
public:
    void WriteByte(std::uint8_t v) { bytes_.push_back(v); }
    void WriteBool(bool v) { WriteByte(v ? 1 : 0); }
    void WriteInt16(std::int16_t v) { WriteUInt16(static_cast<std::uint16_t>(v)); }
    void WriteUInt16(std::uint16_t v);
    void WriteInt32(std::int32_t v);
    // Throws HalvexWriteError past kMaxStringBytes.
    void WriteString(std::string_view v);
    void WriteNullString() { WriteUInt16(0); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

class HalvexReader {
public:
    HalvexReader() = default;
    explicit HalvexReader(std::span<const std::uint8_t> data) : data_(data) {}
    std::size_t Position() const { return position_; }
    void SetPosition(std::size_t p);
    std::size_t Remaining() const { return data_.size() - position_; }

    std::uint8_t ReadByte();
    bool ReadBool() { return ReadByte() != 0; }
    std::int16_t ReadInt16() { return static_cast<std::int16_t>(ReadUInt16()); }
    std::uint16_t ReadUInt16();
    std::int32_t ReadInt32();
    std::optional<std::string> ReadNullableString();
    // A null string reads as empty.
    std::string ReadString() { return ReadNullableString().value_or(std::string()); }
    // An element count: -1 (null), else at most kMaxArrayCount and at most one element per
    // byte left, since every element takes at least one byte.
    std::int32_t ReadArrayCount();

private:
    void Need(std::size_t n) const;
    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
};

enum class CallbackStatus : std::uint8_t { Default = 0, Success = 1, Error = 2, Timeout = 3 };

// The id of a class: the stable hash of its full name, low 16 bits.
std::uint16_t MessageId(std::string_view fullName);

class Message {
public:
    static constexpr const char* kFullName = "Halvex.Message";
    virtual ~Message() = default;
    virtual const char* FullName() const { return kFullName; }
    std::uint16_t Id() const { return MessageId(FullName()); }

    CallbackStatus Status = CallbackStatus::Default;

    // Presence byte, fields, status.
    void Serialize(HalvexWriter& w) const;
    // Throws HalvexReadError for a short body or a null message (presence byte 0).
    void Deserialize(HalvexReader& r);

protected:
    virtual void WriteFields(HalvexWriter&) const {}
    virtual void ReadFields(HalvexReader&) {}
};

template <class T> std::uint16_t IdOf() {
    static const std::uint16_t id = MessageId(T::kFullName);
    return id;
}

// One frame: id of the object's class, callback id, body.
std::vector<std::uint8_t> WriteFrame(const Message& msg, std::int32_t callbackId);
// The header of a frame; nullopt when it is too short for the id. A frame that holds the id but
// not the whole callback id reads it as 0.
struct FrameHeader {
    std::uint16_t msgType = 0;
    std::int32_t callbackId = 0;
};
std::optional<FrameHeader> ReadFrameHeader(std::span<const std::uint8_t> frame);
inline constexpr std::size_t kFrameHeaderSize = 6;

#define HALVEX_MESSAGE(Class, Name)                                \
    static constexpr const char* kFullName = Name;                 \
    const char* FullName() const override { return kFullName; }    \
                                                                   \
protected:                                                         \
    void WriteFields(HalvexWriter& w) const override;              \
    void ReadFields(HalvexReader& r) override;                     \
                                                                   \
public:

// Chat server and chat client.
class SetupCharacterMsg : public Message {
public:
    HALVEX_MESSAGE(SetupCharacterMsg, "Halvex.SetupCharacterMsg")
    std::string characterName, clan;
    std::int32_t nation = 0;
};
class CharacterSettedUp : public Message {
public:
    HALVEX_MESSAGE(CharacterSettedUp, "Halvex.CharacterSettedUp")
    std::uint8_t a = 0;
};
class PrivateMessage : public Message {
public:
    HALVEX_MESSAGE(PrivateMessage, "Halvex.PrivateMessage")
    std::string characterName, toName, message;
};
class BlockPMMsg : public Message {
public:
    HALVEX_MESSAGE(BlockPMMsg, "Halvex.BlockPMMsg")
    bool isChatBlocked = false;
};
class ClanMessage : public Message {
public:
    HALVEX_MESSAGE(ClanMessage, "Halvex.ClanMessage")
    std::string characterName, message;
};
class GlobalMessage : public Message {
public:
    HALVEX_MESSAGE(GlobalMessage, "Halvex.GlobalMessage")
    std::string characterName, message;
};
class GlobalKingMessage : public Message {
public:
    HALVEX_MESSAGE(GlobalKingMessage, "Halvex.GlobalKingMessage")
    std::string characterName, message;
    std::int32_t nation = 0;
};
// Signed registration and paid lines.
class RegisterCharacterMsg : public Message {
public:
    HALVEX_MESSAGE(RegisterCharacterMsg, "Halvex.RegisterCharacterMsg")
    std::string token;
};
class PermittedGlobalMessage : public Message {
public:
    HALVEX_MESSAGE(PermittedGlobalMessage, "Halvex.PermittedGlobalMessage")
    std::string characterName, message, permit;
};
class PermittedGlobalKingMessage : public Message {
public:
    HALVEX_MESSAGE(PermittedGlobalKingMessage, "Halvex.PermittedGlobalKingMessage")
    std::string characterName, message;
    std::int32_t nation = 0;
    std::string permit;
};
// A map server to the chat server: a signed revocation (a clan kick, a mute, a rename, a ban),
// answered with a bare Message once it holds.
class RevokeCharacterMsg : public Message {
public:
    HALVEX_MESSAGE(RevokeCharacterMsg, "Halvex.RevokeCharacterMsg")
    std::string revocation;
};

// The package's other modules.
class PropertiesMsg : public Message {
public:
    HALVEX_MESSAGE(PropertiesMsg, "Halvex.PropertiesMsg")
    std::string SceneName, GameType;
    std::int32_t MaxPlayers = 0;
    bool IsPublic = false;
    std::string GamePassword;
};
class LoginMsg : public Message {
public:
    HALVEX_MESSAGE(LoginMsg, "Halvex.LoginMsg")
    std::string AccountName, AccountPassword;
};
class LoginResponseMsg : public Message {
public:
    HALVEX_MESSAGE(LoginResponseMsg, "Halvex.LoginResponseMsg")
    std::string UniqueID;
};
class ChatMsg : public Message {
public:
    HALVEX_MESSAGE(ChatMsg, "Halvex.ChatMsg")
    std::int16_t Channel = 0;
    std::string Origin, Target, Data;
};
class JoinChatChannelMsg : public Message {
public:
    HALVEX_MESSAGE(JoinChatChannelMsg, "Halvex.JoinChatChannelMsg")
    std::int16_t Channel = 0;
    std::string ChannelPassword;
};
class LeaveChatChannelMsg : public Message {
public:
    HALVEX_MESSAGE(LeaveChatChannelMsg, "Halvex.LeaveChatChannelMsg")
    std::int16_t Channel = 0;
};
class RegisterSpawnerMsg : public Message {
public:
    HALVEX_MESSAGE(RegisterSpawnerMsg, "Halvex.RegisterSpawnerMsg")
    std::string UniqueID;
    std::int32_t MaxThreads = 0;
};
class SpawnerStatusMsg : public Message {
public:
    HALVEX_MESSAGE(SpawnerStatusMsg, "Halvex.SpawnerStatusMsg")
    std::int32_t CurrentThreads = 0;
};
class RequestSpawnStartMsg : public Message {
public:
    HALVEX_MESSAGE(RequestSpawnStartMsg, "Halvex.RequestSpawnStartMsg")
    std::string SceneName, UniqueID, NetworkAddress;
};
class RequestSpawnStopMsg : public Message {
public:
    HALVEX_MESSAGE(RequestSpawnStopMsg, "Halvex.RequestSpawnStopMsg")
    std::string UniqueID;
};
class KillSpawnMsg : public Message {
public:
    HALVEX_MESSAGE(KillSpawnMsg, "Halvex.KillSpawnMsg")
    std::string UniqueID;
};
class RegisterGameMsg : public Message {
public:
    HALVEX_MESSAGE(RegisterGameMsg, "Halvex.RegisterGameMsg")
    std::string UniqueID, NetworkAddress;
    std::uint16_t NetworkPort = 0;
    std::string SceneName;
    std::int32_t MaxPlayers = 0, CurrentPlayers = 0;
};
class GameStatusMsg : public Message {
public:
    HALVEX_MESSAGE(GameStatusMsg, "Halvex.GameStatusMsg")
    std::string UniqueID;
    std::int32_t CurrentPlayers = 0;
};

// A registered game server (a record: presence byte and fields, no status).
struct GameContainer {
    std::string NetworkAddress;
    std::uint16_t NetworkPort = 0;
    std::string UniqueId;
    std::int32_t connectionId = 0;
    std::string SceneName;
    std::int32_t MaxPlayers = 0, MinPlayers = 0, CurrentPlayers = 0;
};

class GameListMsg : public Message {
public:
    HALVEX_MESSAGE(GameListMsg, "Halvex.GameListMsg")
    std::optional<std::vector<GameContainer>> gamesArray;
    void Load(const std::vector<GameContainer>& games) { gamesArray = games; }
};
class JoinGameMsg : public Message {
public:
    HALVEX_MESSAGE(JoinGameMsg, "Halvex.JoinGameMsg")
    std::string UniqueID;
};
class ChangeServerMsg : public Message {
public:
    HALVEX_MESSAGE(ChangeServerMsg, "Halvex.ChangeServerMsg")
    std::string NetworkAddress;
    std::uint16_t NetworkPort = 0;
    std::string SceneName;
};
class StartMatchMakingMsg : public Message {
public:
    HALVEX_MESSAGE(StartMatchMakingMsg, "Halvex.StartMatchMakingMsg")
    std::string SceneName;
};
class StopMatchMakingMsg : public Message {
public:
    static constexpr const char* kFullName = "Halvex.StopMatchMakingMsg";
    const char* FullName() const override { return kFullName; }
};

#undef HALVEX_MESSAGE

// Full names of every class, for the distinct-id check and the frame fuzz target.
const std::vector<std::string_view>& AllMessageNames();

}  // namespace Halvex
