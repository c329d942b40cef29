/*
 * Turns the login and lobby messages into bytes and back, one field after another. Each Serialize
 * has a matching Deserialize that reads the same fields in the same order; these functions write
 * no field names or tags, so that order is the format. A field added, dropped or moved on one side
 * has to change on the other too. Values pass through as they are read, without a range check at
 * this level.
 */
#include "network_manager/login_messages.h"

void LoginMsg::Serialize(NetworkWriter& w) const {
    w.WriteString(account);
    w.WriteString(password);
    w.WriteString(unique);
    w.WriteString(version);
    w.WriteInt(isCharSelect);
}

// Four strings in a row look alike to the reader: swapping two of these reads would still parse,
// but would leave, say, the password in unique.
LoginMsg LoginMsg::Deserialize(NetworkReader& r) {
    LoginMsg m;
    m.account = r.ReadString();
    m.password = r.ReadString();
    m.unique = r.ReadString();
    m.version = r.ReadString();
    m.isCharSelect = r.ReadInt();
    return m;
}

void LoginMsgSocial::Serialize(NetworkWriter& w) const {
    w.WriteString(account);
    // The one optional string uses the nullable pair of calls, so an unset platform is read back
    // as unset, not as an empty string.
    w.WriteNullableString(platform);
    w.WriteString(token);
    w.WriteString(unique);
    w.WriteString(version);
    w.WriteInt(isCharSelect);
}

LoginMsgSocial LoginMsgSocial::Deserialize(NetworkReader& r) {
    LoginMsgSocial m;
    m.account = r.ReadString();
    m.platform = r.ReadNullableString();
    m.token = r.ReadString();
    m.unique = r.ReadString();
    m.version = r.ReadString();
    m.isCharSelect = r.ReadInt();
    return m;
}

void CharacterCreateMsg::Serialize(NetworkWriter& w) const {
    w.WriteString(name);
    // The braces fix the wire order, classIndex first and slot last: seven ints, which Deserialize
    // reads back one by one.
    for (int32_t v : {classIndex, strP, dexP, hpP, inttP, mpP, slot}) w.WriteInt(v);
}

CharacterCreateMsg CharacterCreateMsg::Deserialize(NetworkReader& r) {
    CharacterCreateMsg m;
    m.name = r.ReadString();
    m.classIndex = r.ReadInt();
    m.strP = r.ReadInt();
    m.dexP = r.ReadInt();
    m.hpP = r.ReadInt();
    m.inttP = r.ReadInt();
    m.mpP = r.ReadInt();
    m.slot = r.ReadInt();
    return m;
}

void SelectNationMsg::Serialize(NetworkWriter& w) const {
    w.WriteByte(nation);
    w.WriteString(userName);
}

SelectNationMsg SelectNationMsg::Deserialize(NetworkReader& r) {
    SelectNationMsg m;
    m.nation = r.ReadByte();
    m.userName = r.ReadString();
    return m;
}

void CharacterSelectMsg::Serialize(NetworkWriter& w) const {
    w.WriteInt(index);
    w.WriteByte(nation);
}

CharacterSelectMsg CharacterSelectMsg::Deserialize(NetworkReader& r) {
    CharacterSelectMsg m;
    m.index = r.ReadInt();
    m.nation = r.ReadByte();
    return m;
}

void ErrorMsg::Serialize(NetworkWriter& w) const {
    w.WriteString(text);
    w.WriteBool(causesDisconnect);
}

ErrorMsg ErrorMsg::Deserialize(NetworkReader& r) {
    ErrorMsg m;
    m.text = r.ReadString();
    m.causesDisconnect = r.ReadBool();
    return m;
}

void WireType<CharacterPreview>::Write(NetworkWriter& w, const CharacterPreview& v) {
    w.WriteString(v.name);
    w.WriteString(v.className);
    w.WriteInt(v.level);
    w.WriteInt(v.slot);
    w.WriteInt(v.zone);
    w.WriteInt(v.charID);
    w.WriteString(v.inventory);
}

CharacterPreview WireType<CharacterPreview>::Read(NetworkReader& r) {
    CharacterPreview v;
    v.name = r.ReadString();
    v.className = r.ReadString();
    v.level = r.ReadInt();
    v.slot = r.ReadInt();
    v.zone = r.ReadInt();
    v.charID = r.ReadInt();
    v.inventory = r.ReadString();
    return v;
}

void CharactersAvailableMsg::Serialize(NetworkWriter& w) const {
    WireType<std::vector<CharacterPreview>>::Write(w, characters);
    w.WriteByte(nation);
}

CharactersAvailableMsg CharactersAvailableMsg::Deserialize(NetworkReader& r) {
    CharactersAvailableMsg m;
    // nation follows a list of varying length, so the whole list has to be read before the reader
    // stands on that byte.
    m.characters = WireType<std::vector<CharacterPreview>>::Read(r);
    m.nation = r.ReadByte();
    return m;
}
