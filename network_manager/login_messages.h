/*
 * Defines the messages of the login and lobby exchange as plain structs that carry their own wire
 * code. Each message has an Id, a Name, a Serialize that writes its fields and a static
 * Deserialize that builds a new value from a reader; bodies of one field or none are written
 * inline, the longer ones in the .cpp file. CharacterPreview is no message itself: it has no Id
 * and travels inside CharactersAvailableMsg, through the WireType specialization at the end.
 */
#pragma once
// The login and character-lobby messages between a phone client and a map server. The ids are
// the low 16 bits of the stable hash of the type name (a test checks them); `MsgId` is the
// older constant the types carry, which takes no part in the framing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/messages.h"

struct LoginMsg {
    static constexpr uint16_t Id = 0xF88F;
    static constexpr const char* Name = "LoginMsg";
    static constexpr int MsgId = 1000;
    std::string account, password, unique, version;
    int32_t isCharSelect = 0;
    void Serialize(NetworkWriter& w) const;
    static LoginMsg Deserialize(NetworkReader& r);
};

// Carries a platform and a token where LoginMsg has a password; the other fields are the same, but
// neither type's Deserialize can read the other's body.
struct LoginMsgSocial {
    static constexpr uint16_t Id = 0x14DC;
    static constexpr const char* Name = "LoginMsgSocial";
    static constexpr int MsgId = 1005;
    std::string account;
    std::optional<std::string> platform;  // clients send null
    std::string token, unique, version;
    int32_t isCharSelect = 0;
    void Serialize(NetworkWriter& w) const;
    static LoginMsgSocial Deserialize(NetworkReader& r);
};

struct CharacterCreateMsg {
    static constexpr uint16_t Id = 0x8433;
    static constexpr const char* Name = "CharacterCreateMsg";
    static constexpr int MsgId = 1003;
    std::string name;
    // All seven travel as 32-bit ints after name, and the order of declaration here is also their
    // order on the wire.
    int32_t classIndex = 0, strP = 0, dexP = 0, hpP = 0, inttP = 0, mpP = 0, slot = 0;
    void Serialize(NetworkWriter& w) const;
    static CharacterCreateMsg Deserialize(NetworkReader& r);
};

struct CharacterDeleteMsg {
    static constexpr uint16_t Id = 0xAD24;
    static constexpr const char* Name = "CharacterDeleteMsg";
    static constexpr int MsgId = 1002;
    int32_t index = 0;
    void Serialize(NetworkWriter& w) const { w.WriteInt(index); }
    // The braces fill the struct's only data member. A second member would stay at its default
    // here until it is read too, in the place where Serialize writes it.
    static CharacterDeleteMsg Deserialize(NetworkReader& r) { return {r.ReadInt()}; }
};

struct SelectNationMsg {
    static constexpr uint16_t Id = 0x3407;
    static constexpr const char* Name = "SelectNationMsg";
    static constexpr int MsgId = 5001;
    uint8_t nation = 0;
    std::string userName;
    void Serialize(NetworkWriter& w) const;
    static SelectNationMsg Deserialize(NetworkReader& r);
};

struct CharacterSelectMsg {
    static constexpr uint16_t Id = 0x7033;
    static constexpr const char* Name = "CharacterSelectMsg";
    static constexpr int MsgId = 1001;
    int32_t index = 0;
    uint8_t nation = 0;
    void Serialize(NetworkWriter& w) const;
    static CharacterSelectMsg Deserialize(NetworkReader& r);
};

struct GetChars {
    static constexpr uint16_t Id = 0xDB5E;
    static constexpr const char* Name = "GetChars";
    static constexpr int MsgId = 5003;
    std::string username;
    void Serialize(NetworkWriter& w) const { w.WriteString(username); }
    static GetChars Deserialize(NetworkReader& r) { return {r.ReadString()}; }
};

struct ErrorMsg {
    static constexpr uint16_t Id = 0x1D90;
    static constexpr const char* Name = "ErrorMsg";
    static constexpr int MsgId = 2000;
    std::string text;
    // Only carried as a flag: neither writing nor reading the message closes a connection by
    // itself.
    bool causesDisconnect = false;
    void Serialize(NetworkWriter& w) const;
    static ErrorMsg Deserialize(NetworkReader& r);
};

struct CharacterPreview {
    std::string name, className;
    int32_t level = 0, slot = 0, zone = 0, charID = 0;
    std::string inventory;
    // Compares every field, so two previews that differ only in inventory are unequal.
    bool operator==(const CharacterPreview&) const = default;
};

struct CharactersAvailableMsg {
    static constexpr uint16_t Id = 0xE479;
    static constexpr const char* Name = "CharactersAvailableMsg";
    static constexpr int MsgId = 2001;
    std::vector<CharacterPreview> characters;  // never null on the wire
    uint8_t nation = 0;
    void Serialize(NetworkWriter& w) const;
    static CharactersAvailableMsg Deserialize(NetworkReader& r);
};

// Has no body: Serialize writes nothing and Deserialize takes nothing from the reader, so the Id
// alone says it all.
struct ClientConnectMsg {
    static constexpr uint16_t Id = 0x1A99;
    static constexpr const char* Name = "ClientConnectMsg";
    static constexpr int MsgId = 5004;
    void Serialize(NetworkWriter&) const {}
    static ClientConnectMsg Deserialize(NetworkReader&) { return {}; }
};

// Holds a nation byte like the one in SelectNationMsg, but without the user name.
struct NationSelectedMsg {
    static constexpr uint16_t Id = 0xD9C8;
    static constexpr const char* Name = "NationSelectedMsg";
    static constexpr int MsgId = 5002;
    uint8_t nation = 0;
    void Serialize(NetworkWriter& w) const { w.WriteByte(nation); }
    static NationSelectedMsg Deserialize(NetworkReader& r) { return {r.ReadByte()}; }
};

struct TeleportMsg {
    static constexpr uint16_t Id = 0xE7BF;
    static constexpr const char* Name = "TeleportMsg";
    static constexpr int MsgId = 5005;
    int32_t zone = 0;
    void Serialize(NetworkWriter& w) const { w.WriteInt(zone); }
    static TeleportMsg Deserialize(NetworkReader& r) { return {r.ReadInt()}; }
};

// Gives CharacterPreview its own wire form, field by field. It has to be declared before any code
// that makes the compiler instantiate WireType for this type, since a specialization that comes
// after such a use is ill-formed.
template <> struct WireType<CharacterPreview> {
    static constexpr const char* Name = "CharacterPreview";
    static void Write(NetworkWriter& w, const CharacterPreview& v);
    static CharacterPreview Read(NetworkReader& r);
};
