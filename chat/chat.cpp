/*
 * Turns what a player types into commands for the server, and what arrives from the server into
 * lines on the chat panel, the banner or the log screen. Typed text enters at OnSubmit and goes
 * through Route, which picks a command by prefix or, for plain text, by the channel in
 * SimdikiKanal. Incoming messages end in AddLine for the panel or AddLogLine for the log, and both
 * throw while their screen does not exist. The receivers share two flags that alternate the
 * colours of successive lines. Features outside the chat are reached through ChatHooks, and most
 * hooks are tested before use because they may be unset.
 */
#include "chat/chat.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "chat/chat_hooks.h"
#include "chat/chat_presentation.h"
#include "chat/chat_wire.h"
#include "chat/ui_chat.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "foundation/dil.h"
#include "foundation/extensions.h"
#include "foundation/popup_manager.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "social/pm_manager.h"
#include "net/network_identity.h"
#include "platform/engine/fault.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "platform/engine/time.h"
#include "entities/player_calls.h"
#include "platform/http/web_request.h"
#include "platform/physics/collider.h"
#include "platform/services/services.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "platform/prefs/prefs.h"

namespace {

ChannelInfo Channel(std::string command, std::string out, std::string in, Color c) {
    return ChannelInfo{std::move(command), std::move(out), std::move(in), c};
}

// Anything but an array of at least three entries keeps the fallback. Alpha is optional: [1, 0, 0]
// becomes opaque red. An entry that is not a number makes get throw.
Color ColorFrom(const nlohmann::json& j, Color fallback) {
    if (!j.is_array() || j.size() < 3) return fallback;
    Color c;
    c.r = j[0].get<float>();
    c.g = j[1].get<float>();
    c.b = j[2].get<float>();
    c.a = j.size() > 3 ? j[3].get<float>() : 1.0f;
    return c;
}

// Each value falls back to what the channel already holds, so settings may name just the fields
// they change. A channel that is missing or is no object is left as it was.
void ReadChannel(const nlohmann::json& j, const char* key, ChannelInfo& into) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_object()) return;
    into.command = it->value("command", into.command);
    into.identifierOut = it->value("identifierOut", into.identifierOut);
    into.identifierIn = it->value("identifierIn", into.identifierIn);
    if (auto c = it->find("color"); c != it->end()) into.color = ColorFrom(*c, into.color);
}

bool StartsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // An empty search text is found at every position, so with an empty replacement the loop below
    // would never end.
    if (from.empty()) return text;
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Continues behind the inserted text. Replacing "a" by "aa" therefore ends, as the new
        // letters are not searched again.
        pos += to.size();
    }
    return text;
}

// A text holding "_" and a blank word by word, one holding "_" alone whole, others as sent.
std::string LocaliseKind4(const std::string& text) {
    if (text.find('_') == std::string::npos) return text;
    if (text.find(' ') != std::string::npos) return Dil::GetParcali(text);
    return Dil::Get(text);
}

// An underscore is the sign that a text holds translation keys; a text without one is returned
// unchanged.
std::string TranslatedIfKey(const std::string& text) {
    return text.find('_') != std::string::npos ? Dil::GetParcali(text) : text;
}

// A whole decimal number of the log kinds; throws like the conversion it stands for.
int64_t WholeNumber(const std::string& text) {
    // stoll stops at the first character that doesn't fit: for "12abc" it returns 12 with used at
    // 2, and the length test then rejects the text. Empty text and numbers beyond 64 bits already
    // throw inside stoll.
    size_t used = 0;
    int64_t v = std::stoll(text, &used);
    if (used != text.size()) throw std::invalid_argument("not a whole number: " + text);
    return v;
}

bool IsDigits(const std::string& s) {
    // An empty string is not a number here. The unsigned char parameter matters because isdigit is
    // undefined for negative values, which bytes of UTF-8 text would give as plain char.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

// Sets the defaults that stay in force where the settings say nothing. The party and guild
// commands start empty, and Route never matches an empty command, so these two work by prefix only
// once the settings name them.
Chat::Chat()
    : whisper(Channel("@", "(TO)", "(FROM)", {1, 0, 1, 1})),
      local(Channel("", "", "", {1, 1, 1, 1})),
      local2(Channel("", "", "", {1, 1, 1, 1})),
      party(Channel("", "", "", {0.341f, 0.965f, 0.702f, 1})),
      guild(Channel("", "", "", {0, 1, 1, 1})),
      shout(Channel("", "", "", {1, 0, 0, 1})),
      shout2(Channel("", "", "", {1, 0, 0, 1})),
      globalChat(Channel("", "", "", {0, 1, 1, 1})),
      globalKingChat(Channel("", "", "", {0, 1, 1, 1})),
      info(Channel("", "(NOTICE)", "(NOTICE)", {1, 0, 0, 1})),
      infoKilled(Channel("", "(NOTICE)", "(NOTICE)", {0.219f, 0.088f, 0.239f, 1})),
      GMTalks(Channel("", "", "", {0.179f, 0.145f, 0.242f, 1})),
      GMAddGame(Channel("/makegm", "", "", {1, 0, 1, 1})),
      SherifAddGame(Channel("/makesheriff", "", "", {1, 0, 1, 1})),
      GMCommands(Channel("/gm", "", "", {1, 0, 1, 1})),
      SheriffCommands(Channel("/shr", "", "", {1, 0, 1, 1})) {}

// The default constructor runs first, so ReadSettings changes channels that are already complete.
Chat::Chat(const nlohmann::json& settings) : Chat() { ReadSettings(settings); }

void Chat::ReadSettings(const nlohmann::json& j) {
    auto channels = j.find("channels");
    if (channels != j.end() && channels->is_object()) {
        // Maps each settings key to the field of this object it fills. A new channel needs a row
        // here, or its settings are ignored without notice.
        const std::pair<const char*, ChannelInfo*> table[] = {
            {"whisper", &whisper}, {"local", &local}, {"local2", &local2}, {"party", &party},
            {"guild", &guild}, {"shout", &shout}, {"shout2", &shout2}, {"globalChat", &globalChat},
            {"globalKingChat", &globalKingChat}, {"info", &info}, {"infoKilled", &infoKilled},
            {"GMTalks", &GMTalks}, {"GMAddGame", &GMAddGame}, {"SherifAddGame", &SherifAddGame},
            {"GMCommands", &GMCommands}, {"SheriffCommands", &SheriffCommands}};
        for (auto& [key, field] : table) ReadChannel(*channels, key, *field);
    }
    auto colours = j.find("logColors");
    if (colours != j.end() && colours->is_object()) {
        const std::pair<const char*, Color*> table[] = {
            {"lootColor", &lootColor}, {"damageColor", &damageColor}, {"spColor", &spColor},
            {"damageRecievedColor", &damageRecievedColor}, {"expColor", &expColor},
            {"spRecoveredColor", &spRecoveredColor}};
        for (auto& [key, field] : table)
            if (auto c = colours->find(key); c != colours->end()) *field = ColorFrom(*c, *field);
    }
}

void Chat::Awake() { player = GetComponent<Player>(); }

void Chat::Start() {
    // Tries again in case Awake ran before the Player component was there.
    if (!player) player = GetComponent<Player>();
    // The longer limit is decided once, here: a GM value that becomes 2 later doesn't raise it.
    if (player && player->GM.Get() == 2) maxLength = 8000;
}

void Chat::OnStartLocalPlayer() {
    // May find nothing yet; AddLine searches again when the first line arrives.
    chat = Scene::FindComponent<UIChat>(true);
    vibration = Prefs::GetInt("Vibration", 1);
    // The start notice: the web API's text of the day as a chat line.
    std::string host = Prefs::GetString("server");
    if (host.empty()) return;
    // The reply can come after this object is gone. The callback therefore holds a handle and not
    // the bare pointer, and does nothing when Get returns null.
    Handle<Chat> self(this);
    WebRequest::Get("https://" + host + "/startNotice.php")->Send([self](WebRequest& r) {
        if (Chat* c = self.Get()) c->ShowStartNotice(r.succeeded(), r.text());
    });
}

void Chat::ShowStartNotice(bool succeeded, const std::string& reply) {
    // A failed request shows nothing (not an empty line).
    if (!succeeded || Utils::IsNullOrWhiteSpace(reply)) return;
    AddLine(ChatMessage{"", info.identifierIn, Dil::Get(reply), "", Color{1, 0.92156863f, 0.015686275f, 1}});
}

void Chat::PlayerBanLocal(const std::string& banType) {
    // Without a stored server name nothing is posted. The reply is not read, so the caller never
    // learns whether the request arrived.
    std::string host = Prefs::GetString("server");
    if (host.empty()) return;
    WebForm form;
    form.AddField("hesapAdi", EncryptedPrefs::GetString("username"));
    form.AddField("imei", Services::DeviceService().DeviceUniqueId());
    form.AddField("banType", banType);
    WebRequest::Post("https://" + host + "/playerBanss.php", std::move(form))->Send();
}

// ------------------------------------------------------------------ utilities

std::string Chat::ParseGeneral(const std::string& command, const std::string& msg) {
    // The blank is part of the match: "/gm" with "/gm speed 2" gives "speed 2", while "/gm" alone
    // and "/gmx" both give an empty string. The caller can't tell a missing argument from a
    // different command by this result.
    if (StartsWith(msg, command + " ")) return msg.substr(command.size() + 1);
    return "";
}

// Splits at the first blank after the command: "@ Bob hi there" gives "Bob" and "hi there".
// Without a second blank both parts come back empty, so the result always has two entries.
std::vector<std::string> Chat::ParsePM(const std::string& command, const std::string& pm) {
    std::string rest = ParseGeneral(command, pm);
    size_t blank = rest.find(' ');
    if (blank == std::string::npos) return {"", ""};
    return {rest.substr(0, blank), rest.substr(blank + 1)};
}

const std::string& Chat::RandomAlphabet() {
    // 22 positions of punctuation and symbols, some repeated; none of them "<", ">" or "#".
    static const std::string a = "!?*%&$@+=~^!?*%&$@+=~^";
    return a;
}

std::string Chat::RandomString(int32_t length) {
    std::string out;
    const std::string& a = RandomAlphabet();
    // Draws each position on its own; a length of zero or less gives an empty string.
    for (int32_t i = 0; i < length; ++i) out += a[static_cast<size_t>(Random::Range(0, static_cast<int>(a.size())))];
    return out;
}

namespace {
// Does nothing without a player. One random 7-character id is made per call, so an amount of 10
// goes into the inventory as a single item entry with one id.
void AddOne(Player* p, const std::string& itemName, int32_t arti, int32_t amount) {
    if (!p) return;
    Item item(ScriptableItem::GetItem(Extensions::GetStableHashCode(itemName)));
    item.arti = arti;
    item.IdentifyID = Utils::RandomIdenfier(7);
    p->InventoryAdd(item, amount);
}
}  // namespace

// The three variants differ only in stored level and amount: 7 and 1 here, 0 and 1 for ArtiBir, 7
// and 10 for the last.
void Chat::AddItemOneTime(const std::string& itemName) { AddOne(player, itemName, 7, 1); }
void Chat::AddItemOneTimeArtiBir(const std::string& itemName) { AddOne(player, itemName, 0, 1); }
void Chat::AddItemOneTime10(const std::string& itemName) { AddOne(player, itemName, 7, 10); }

std::string Chat::HexOf(Color c) {
    auto part = [](float v) {
        // Clamping comes first, because a channel outside 0 to 1 would index past the 16 digits
        // below. For example 0.341 * 255 is 86.955, rounds to 87 and is written "57". Alpha has no
        // place in the result.
        int n = static_cast<int>(std::nearbyint(std::clamp(v, 0.0f, 1.0f) * 255.0f));
        const char* d = "0123456789ABCDEF";
        return std::string{d[n / 16], d[n % 16]};
    };
    return part(c.r) + part(c.g) + part(c.b);
}

std::string Chat::GetHexFromColor(int32_t type) const {
    // Must group the kinds exactly as KindColor does, down to black for an unknown kind, or the
    // same kind would show in two colours.
    switch (type) {
        case 0: case 5: case 6: case 12: return HexOf(lootColor);
        case 1: return HexOf(damageColor);
        case 2: return HexOf(spColor);
        case 3: return HexOf(damageRecievedColor);
        case 10: return HexOf(spRecoveredColor);
        case 4: case 7: case 8: case 9: case 11: return HexOf(expColor);
        default: return "000000";
    }
}

// These characters build the colour tags that AddLogLine writes around a text, so typed text
// containing them could be read as markup.
bool Chat::HasSpecialChars(const std::string& text) { return text.find_first_of("<>#") != std::string::npos; }

// Decides whether the viewer sees random symbols in place of the speaker's words. If either side
// has GM 2, the text stays readable. Otherwise the speaker's mode counts, not the viewer's: under
// NATION a different nation scrambles, under CLAN a different guild name does, and a speaker
// without scripts is treated as NOPVP.
bool Chat::ScrambleFor(const Player& speaker, const Player& viewer) {
    if (speaker.GM.Get() == 2 || viewer.GM.Get() == 2) return false;
    PVPTYPE mode = speaker.scripts ? speaker.scripts->pvpType() : PVPTYPE::NOPVP;
    if (mode == PVPTYPE::NATION) return speaker.nation.Get() != viewer.nation.Get();
    if (mode == PVPTYPE::CLAN) return speaker.guildName.Get() != viewer.guildName.Get();
    return false;
}

Chat* Chat::Of(Player& p) { return p.GetComponent<Chat>(); }

bool Chat::IsOwnName(const std::string& name) const { return player && name == player->entityName(); }
uint8_t Chat::OwnGM() const { return player ? player->GM.Get() : 0; }

// ------------------------------------------------------------------ client: submit routing

std::string Chat::OnSubmit(const std::string& text) {
    // The connection is tested here and not in Route, so calling Route directly skips the test.
    if (!isClient()) {
        Log::Warning("chat: not connected, nothing sent");
        return "";
    }
    return Route(text);
}

// The first matching prefix wins and returns, so the order of the tests matters: "+kingGift" has
// to come before "+king", which is its beginning. The result is empty or a command followed by a
// blank, such as "/gm ", so that the next line can start with the same command.
std::string Chat::Route(const std::string& text) {
    if (Utils::IsNullOrWhiteSpace(text)) return "";
    if (HasSpecialChars(text)) {
        if (PopupManager* popup = PopupManager::Instance()) popup->ShowPopup("cannot_send_message_with_special_chars (#,<,>)");
        return "";
    }
    if (!player) player = GetComponent<Player>();
    // Counted in UTF-16 units, not in bytes: a letter like "ş" takes two bytes in UTF-8 but counts
    // as one.
    const bool fits = static_cast<int64_t>(Text::Utf16Length(text)) <= maxLength;
    if (StartsWith(text, "@")) {
        // Removes every "@" and takes all that remains as the name. This only opens a private
        // conversation; no chat line is sent.
        std::string name = ReplaceAll(text, "@", "");
        if (PMManager* pm = PMManager::Find()) pm->NewPM(name);
        return "";
    }
    if (StartsWith(text, "+command")) {
        ChatWire::Command(*this, ChatWire::kCmdCommanderCommand, "CmdCommanderCommand", text);
        return "";
    }
    if (StartsWith(text, "+kingGift")) {
        std::vector<std::string> parts;
        size_t start = 0;
        while (true) {
            // Splits at each single blank, so "+kingGift Bob 500" gives three parts, and two
            // blanks in a row produce an empty part between them. Parts after the third are
            // ignored.
            size_t blank = text.find(' ', start);
            parts.push_back(text.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
            if (blank == std::string::npos) break;
            start = blank + 1;
        }
        if (parts.size() < 3) return "";
        const std::string& amountText = parts[2];
        size_t used = 0;
        int64_t amount = 0;
        try {
            amount = std::stoll(amountText, &used);
        } catch (const std::exception&) {
            return "";
        }
        // Refuses an amount with trailing characters: for "500x" stoll reads 500 and sets used to
        // 3, but the text is 4 long.
        if (used != amountText.size()) return "";
        ChatWire::Command(*this, ChatWire::kCmdKingGift, "CmdKingGift", parts[1], amount);
        return "";
    }
    if (StartsWith(text, "+king")) {
        ChatWire::Command(*this, ChatWire::kCmdKingCommand, "CmdKingCommand", text);
        return "";
    }
    if (StartsWith(text, "+farcammode") || StartsWith(text, "+normalcammode")) {
        // For a player whose GM value is not 2 the text is swallowed: the camera stays and nothing
        // goes to a channel.
        if (OwnGM() != 2) return "";
        if (auto* cam = Scene::FindComponent<IFollowCamera>()) {
            if (StartsWith(text, "+farcammode"))
                cam->SetFollow(60, 30, 35);
            else
                cam->SetFollow(13, 13, 20);
        }
        return "";
    }
    if (StartsWith(text, "+gmmoving")) {
        // A toggle. Switching on adds a box collider to each object tagged Terrain and remembers
        // it; switching off destroys just those, so colliders the terrain had before are kept. The
        // joystick is hidden while the mode is on.
        GMSelectionMode = !GMSelectionMode;
        if (GMSelectionMode) {
            for (SceneObject* t : Scene::FindAllWithTag("Terrain")) terrainColliders.emplace_back(&t->AddComponent<BoxCollider>());
        } else {
            for (Handle<BoxCollider>& h : terrainColliders)
                if (BoxCollider* c = h.Get()) Scene::Destroy(*c);
            terrainColliders.clear();
        }
        if (auto* joystick = Scene::FindComponent<IJoystick>(true)) joystick->SetJoystickShown(!GMSelectionMode);
        if (auto* cam = Scene::FindComponent<IFollowCamera>()) cam->SetGMPCMODE(GMSelectionMode);
        return "";
    }
    if (StartsWith(text, "+noeffect")) {
        if (ChatHooks::Current().DestroyGMEffect && player) ChatHooks::Current().DestroyGMEffect(*player);
        return "";
    }
    if (StartsWith(text, "/")) {
        // A prefix matches the text alone or followed by a blank; the rest is what follows the blank.
        std::string rest;
        auto matches = [&](const std::string& command) {
            // The empty-command test keeps an unconfigured channel out of the chain. "/gm" and
            // "/gm speed" match "/gm", but "/gmx" does not.
            if (command.empty() || (text != command && !StartsWith(text, command + " "))) return false;
            rest = ParseGeneral(command, text);
            return true;
        };
        const std::string adminName = ChatSettings::Current().adminCharacterName.empty()
                                          ? Prefs::GetString("admin_character")
                                          : ChatSettings::Current().adminCharacterName;
        // With no name in the settings or in the prefs, admin is false for everyone, even for a
        // player whose own name is still empty.
        const bool admin = player && !adminName.empty() && player->entityName() == adminName;
        if (matches(party.command)) {
            if (!fits || Utils::IsNullOrWhiteSpace(rest)) return "";
            ChatWire::Command(*this, ChatWire::kCmdMsgParty, "CmdMsgParty", rest);
            return party.command + " ";
        }
        if (matches(guild.command)) {
            if (!fits || Utils::IsNullOrWhiteSpace(rest)) return "";
            SendClan(rest);
            return guild.command + " ";
        }
        if (matches(GMAddGame.command)) {
            if (!fits || Utils::IsNullOrWhiteSpace(rest)) return "";
            // Without admin nothing is sent, yet the result is the same. What comes back is the GM
            // command's prefix, not the prefix that was typed.
            if (admin) PlayerCalls::SendCommand(*player, PlayerComp::Player, "CmdMakeGM", rest);
            return GMCommands.command + " ";
        }
        if (matches(SherifAddGame.command)) {
            if (Utils::IsNullOrWhiteSpace(rest)) return "";
            if (admin) PlayerCalls::SendCommand(*player, PlayerComp::Player, "CmdMakeSheriff", rest);
            return GMCommands.command + " ";
        }
        if (matches(GMCommands.command)) {
            if (Utils::IsNullOrWhiteSpace(rest)) return "";
            if (OwnGM() == 2) ChatWire::Command(*this, ChatWire::kCmdGmCommand, "CmdGmCommand", rest);
            return GMCommands.command + " ";
        }
        if (matches(SheriffCommands.command)) {
            if (Utils::IsNullOrWhiteSpace(rest)) return "";
            if (OwnGM() == 1) ChatWire::Command(*this, ChatWire::kCmdSheriffGameCommand, "CmdSheriffGameCommand", rest);
            return SheriffCommands.command + " ";
        }
        if (StartsWith(text, "/save")) ChatWire::Command(*this, ChatWire::kCmdSaveChar, "CmdSaveChar");
        // Slash text that matched nothing ends here, so a mistyped command is not spoken aloud in
        // the current channel.
        return "";
    }
    if (!fits) return "";
    // Plain text goes to the selected channel: 0 local, 1 shout, 2 party, 3 guild, 4 global. Any
    // other value drops the text.
    switch (SimdikiKanal) {
        case 0:
            ChatWire::Command(*this, ChatWire::kCmdMsgLocal, "CmdMsgLocal", text, OwnGM() == 2);
            break;
        case 1: {
            // When the hook is set it decides alone and the player's own IsActivated flag is not
            // asked. If the answer is no, the shout is dropped without a message.
            auto& gate = ChatHooks::Current().IsActivatedTakeAction;
            if (player && (gate ? gate(*player) : player->IsActivated))
                ChatWire::Command(*this, ChatWire::kCmdShout, "CmdShout", text);
            break;
        }
        case 2:
            ChatWire::Command(*this, ChatWire::kCmdMsgParty, "CmdMsgParty", text);
            break;
        case 3:
            // Chooses the carrier for guild lines: the chat server when the new global chat is
            // active, the game server's command otherwise. The prefix form of the guild command
            // above always uses the chat server.
            if (player && player->scripts && player->scripts->isNewGlobalChatActive)
                SendClan(text);
            else
                ChatWire::Command(*this, ChatWire::kCmdMsgGuild, "CmdMsgGuild", text);
            break;
        case 4:
            // The fee is asked only while the chat server would carry the line.
            if (auto& ready = ChatHooks::Current().GlobalChatReady; ready && !ready()) {
                if (PopupManager* popup = PopupManager::Instance()) popup->ShowPopup("not_active_atm");
            } else if (player) {
                // Reached also when no GlobalChatReady hook is set: a missing hook counts as
                // ready.
                PlayerCalls::SendCommand(*player, PlayerComp::PlayerScripts, "CmdSendGlobalMessage", text);
            }
            break;
        default:
            break;
    }
    return "";
}

// With no hook installed the line is only noted in the log; the player gets no sign that it was
// not delivered.
void Chat::SendClan(const std::string& message) {
    std::string name = player ? player->entityName() : "";
    if (auto& send = ChatHooks::Current().SendClanMessage)
        send(name, message);
    else
        Log::Info("chat server: clan line of " + name + " not sent (no chat-server client)");
}

// ------------------------------------------------------------------ client receivers

void Chat::AddLine(const ChatMessage& m) {
    // Repeats the search until a panel is found and then keeps it. While there is none, the
    // receivers that go through here fail with the exception below instead of losing the line in
    // silence.
    if (!chat) chat = Scene::FindComponent<UIChat>(true);
    if (!chat) throw std::runtime_error("no chat panel yet");
    chat->AddMessage(m);
}

void Chat::TargetMsgLocal(const std::string& sender, const std::string& message, NetworkIdentity* obj) {
    // Flips with each local line so that neighbouring lines differ in colour. Clearing shoutSira
    // makes the next shout start again with shout.color.
    localSira = !localSira;
    shoutSira = false;
    std::string text = message;
    Player* speaker = obj ? obj->GetComponent<Player>() : nullptr;
    // Scrambled text is always 15 symbols, so it doesn't even reveal the length of the original.
    // This happens before the bubble and the chat line are filled, so both show the same symbols.
    if (speaker && player && ScrambleFor(*speaker, *player)) text = RandomString(15);
    text = ChatFilter::SafeText(text);
    if (speaker)
        if (auto* plate = speaker->sceneObject().GetComponentInChildren<INameBubble>(true)) plate->MSGGoster(text);
    const bool own = (speaker && speaker == player) || IsOwnName(sender);
    AddLine(ChatMessage{sender, own ? local.identifierOut : local.identifierIn, text, ReplyPrefix(sender),
                        localSira ? local.color : local2.color});
}

// Unlike an ordinary local line this one is neither scrambled nor filtered, and it leaves
// localSira alone, so the alternation of local colours goes on as if it had not come.
void Chat::TargetMsgLocalFromGM(const std::string& sender, const std::string& message, NetworkIdentity* obj) {
    shoutSira = false;
    Player* speaker = obj ? obj->GetComponent<Player>() : nullptr;
    if (speaker)
        if (auto* plate = speaker->sceneObject().GetComponentInChildren<INameBubble>(true)) plate->MSGGoster(message);
    const bool own = (speaker && speaker == player) || IsOwnName(sender);
    AddLine(ChatMessage{sender, own ? local.identifierOut : local.identifierIn, message, ReplyPrefix(sender),
                        GMTalks.color});
}

void Chat::TargetMsgParty(const std::string& sender, const std::string& message) {
    shoutSira = false;
    AddLine(ChatMessage{sender, party.identifierIn, ChatFilter::SafeText(message), ReplyPrefix(sender), party.color});
}

void Chat::TargetMsgGuild(const std::string& sender, const std::string& message) {
    shoutSira = false;
    AddLine(ChatMessage{sender, guild.identifierIn, ChatFilter::SafeText(message), ReplyPrefix(sender), guild.color});
}

void Chat::MsgGuild(const std::string& sender, const std::string& message) { TargetMsgGuild(sender, message); }

void Chat::TargetMsgWhisperFrom(const std::string& sender, const std::string& message) {
    // Whispers don't touch shoutSira: a whisper between two shouts doesn't restart the alternation
    // of the shout colours.
    AddLine(ChatMessage{sender, whisper.identifierIn, message, ReplyPrefix(sender), whisper.color});
}

void Chat::TargetMsgWhisperTo(const std::string& receiver, const std::string& message) {
    AddLine(ChatMessage{receiver, whisper.identifierOut, message, ReplyPrefix(receiver), whisper.color});
}

void Chat::TargetMsgShout(const std::string& sender, const std::string& message) {
    // Flips before use: after a reset the first shout gets shout.color, the second shout2.color,
    // the third shout.color again.
    shoutSira = !shoutSira;
    AddLine(ChatMessage{sender, shout.identifierIn, ChatFilter::SafeText(message), "",
                        shoutSira ? shout.color : shout2.color});
}

void Chat::TargetMsgCommander(const std::string& message) {
    shoutSira = false;
    std::string text = ChatFilter::SafeText(message);
    SceneObject* o = Scene::FindWithTag("Notice");
    IBanner* banner = o ? o->GetComponent<IBanner>() : nullptr;
    // The banner is the only place this message appears, so a missing one is an error here, while
    // TargetMsgInfo can do without it because it also writes a chat line.
    if (!banner) throw std::runtime_error("no banner yet");
    // Text with the commander's mark is translated piece by piece and shown without a heading;
    // other text is shown as it is behind "NOTICE: ".
    if (text.find("Commander: ") != std::string::npos)
        banner->ScrollYap("##" + Dil::GetParcali(text) + "##", true);
    else
        banner->ScrollYap("##NOTICE: " + text + "##", true);
}

void Chat::MsgGlobal(const std::string& sender, const std::string& message) {
    if (!chat) chat = Scene::FindComponent<UIChat>(true);
    // A player who switched global chat off gets no line, and shoutSira stays as it was. If there
    // is no panel, the code goes on and AddLine throws.
    if (chat && !chat->GlobalChatActive) return;
    shoutSira = false;
    AddLine(ChatMessage{sender, globalChat.identifierIn, ChatFilter::SafeText(message), ReplyPrefix(sender),
                        globalChat.color});
}

void Chat::MsgGlobalKingMessage(const std::string& sender, const std::string& message) {
    // The GlobalChatActive switch is not asked here, so a king's message appears even with global
    // chat turned off.
    shoutSira = false;
    AddLine(ChatMessage{sender, globalKingChat.identifierIn, ChatFilter::SafeText(message), ReplyPrefix(sender),
                        globalKingChat.color});
}

void Chat::TargetMsgInfo(const std::string& message) {
    shoutSira = false;
    std::string text = Dil::GetParcali(message);
    AddLine(ChatMessage{"", info.identifierIn, text, "", info.color});
    if (SceneObject* o = Scene::FindWithTag("Notice"))
        if (auto* banner = o->GetComponent<IBanner>()) banner->ScrollYap("##NOTICE: " + text + "##", false);
}

void Chat::TargetMsgInfoNotNotice(const std::string& message, bool isKiller, int32_t mapx, int32_t mapy) {
    shoutSira = false;
    AddLine(ChatMessage{"", info.identifierIn, TranslatedIfKey(message), "", isKiller ? lootColor : info.color});
    // The pair 0, 0 stands for "no position", so only a message with at least one coordinate other
    // than zero marks the map. The two values become x and z; the height is 0.
    if (mapx != 0 || mapy != 0)
        if (auto* map = Scene::FindComponent<IWorldMap>(true))
            map->AddHeatmapToMap(Vector3{static_cast<float>(mapx), 0, static_cast<float>(mapy)});
}

namespace {
std::string UpgradeText(const char* key, const std::string& name, const std::string& itemID, int32_t kaca) {
    std::string t = Dil::Get(key);
    t = ReplaceAll(t, "(playerName)", name);
    t = ReplaceAll(t, "(itemName)", Dil::Get(itemID));
    // Levels are shown one higher than stored: 7 becomes "(+8)". The widening to 64 bits comes
    // before the addition, so the largest 32-bit value doesn't overflow.
    t = ReplaceAll(t, "(artı)", "(+" + std::to_string(static_cast<int64_t>(kaca) + 1) + ")");
    return t;
}
}  // namespace

void Chat::TargetMsgUpgradeSuccess(const std::string& name, const std::string& itemID, int32_t kaca) {
    AddLine(ChatMessage{"", "", UpgradeText("success_upgrade", name, itemID, kaca), "",
                        Color{1, 0.92156863f, 0.015686275f, 1}});
}

void Chat::TargetMsgUpgradeFailed(const std::string& name, const std::string& itemID, int32_t kaca) {
    AddLine(ChatMessage{"", "", UpgradeText("failed_upgrade", name, itemID, kaca), "", Color{1, 0, 0, 1}});
}

void Chat::TargetMsgUniqueItemEarn(const std::string& name, const std::string& itemID) {
    // The message carries the item's text id; the definition is looked up by its stable hash, and
    // it is the definition's name that gets translated.
    const ScriptableItem& def = ScriptableItem::GetItem(Extensions::GetStableHashCode(itemID));
    AddLine(ChatMessage{"", "", name + " " + Dil::Get("has_obtained_unique") + " " + Dil::Get(def.name), "",
                        info.color});
}

// ------------------------------------------------------------------ log screen

ILogScreen* Chat::LogScreen() {
    // Searched anew on each call and stored even when null, so logManager doesn't keep pointing at
    // the log screen of a scene that is gone.
    SceneObject* o = Scene::FindWithTag("LogScreen");
    logManager = o ? o->GetComponent<ILogScreen>() : nullptr;
    return logManager;
}

void Chat::AddLogLine(Color c, const std::string& text) {
    ILogScreen* screen = LogScreen();
    if (!screen) throw std::runtime_error("no log screen yet");
    screen->addLog("<color=#" + HexOf(c) + ">" + text + " </color>");
}

namespace {
Color KindColor(const Chat& c, int32_t type) {
    switch (type) {
        case 0: case 5: case 6: case 12: return c.lootColor;
        case 1: return c.damageColor;
        case 2: return c.spColor;
        case 3: return c.damageRecievedColor;
        case 10: return c.spRecoveredColor;
        case 4: case 7: case 8: case 9: case 11: return c.expColor;
        default: return Color::black();
    }
}
}  // namespace

std::string Chat::ReceivedDamage(const std::string& message, bool vibrate) {
    // Parsed before the readiness test, so text that is not a number throws even while the player
    // is still being set up.
    int64_t amount = WholeNumber(message);
    // Until the player is fully set up, the bare message is returned and no effect, sound,
    // floating number or vibration is triggered.
    if (!player || !player->everyThingSetted) return message;
    if (auto& fx = EntityHooks::Current().GiveEffectOnMount) fx(*player, "charNorm", 0);
    if (auto& s = ChatHooks::Current().AudioCal) s("struck");
    if (auto& n = ChatHooks::Current().GiveNumberOnPosition) n("damageReceived", player->position(), message);
    if (vibrate)
        if (auto& v = ChatHooks::Current().Vibrate) v();
    // The sign is dropped: "-25" and "25" both read as 25 in the sentence, while the floating
    // number above gets the message as it came.
    return ReplaceAll(Dil::Get("received_x_damage"), "(damage_amount)", std::to_string(amount < 0 ? -amount : amount));
}

void Chat::TargetAddLog(int32_t type, const std::string& message, const std::string& targetName) {
    std::string text;
    switch (type) {
        case 0: {
            // Kind 0 carries either coins or an item key. "250" is logged as coins, "-5" counts as
            // a number and is dropped just below, and "gorev_wolf_pelt" is treated as an item. The
            // digit test comes first because WholeNumber would throw on a key.
            if (IsDigits(message) || (!message.empty() && message[0] == '-' && IsDigits(message.substr(1)))) {
                int64_t amount = WholeNumber(message);
                if (amount <= 0) return;
                if (auto& n = ChatHooks::Current().GiveNumberOnPosition; n && player)
                    n("coins", player->position(), message);
                text = ReplaceAll(Dil::Get("coins_earned"), "(coins_amount)", message);
            } else {
                std::string translated = Dil::Get(message);
                if (auto* drops = Scene::FindComponent<INewDropPanel>(true)) drops->AddNewDrop(message, translated);
                text = ReplaceAll(Dil::Get("picked_up_item"), "(esya_adi)", translated);
            }
            break;
        }
        case 1:
            // A hit of zero leaves no line. A message that is not a whole number throws here.
            if (WholeNumber(message) == 0) return;
            text = ReplaceAll(ReplaceAll(Dil::Get("target_recieved_damamge"), "(targetName)", targetName),
                              "(damageAmount)", message);
            break;
        case 2:
            text = message + Dil::Get("sp_used");
            if (auto& hit = ChatHooks::Current().MarkAutoHuntHit) hit();
            break;
        // Reads the vibration setting afresh for each hit, whereas AddLogLocal uses the value
        // stored when the local player started.
        case 3: text = ReceivedDamage(message, Prefs::GetInt("Vibration", 1) == 1); break;
        case 4: text = LocaliseKind4(message); break;
        case 5: text = ReplaceAll(Dil::Get("earned_war_points"), "(pointAmount)", message); break;
        case 6: text = ReplaceAll(Dil::Get("lost_war_points"), "(pointAmount)", message); break;
        case 7: text = Dil::Get("party_diff"); break;
        case 8: text = Dil::Get("blocked_party_req"); break;
        case 9: text = Dil::Get("target_too_far"); break;
        case 10: text = message; break;
        case 11: text = ReplaceAll(Dil::Get("earned_exp"), "(exp)", message); break;
        case 12:
            // In this kind the message is the item key and targetName is the player who picked it
            // up.
            text = ReplaceAll(ReplaceAll(Dil::Get("ally_picked_up_item"), "(itemName)", Dil::Get(message)),
                              "(playerName)", Dil::Get(targetName));
            break;
        default: text = message; break;
    }
    AddLogLine(KindColor(*this, type), text);
}

void Chat::AddLogLocal(int32_t type, const std::string& message, const std::string& targetName) {
    std::string text;
    switch (type) {
        case 0:
        case 1:
            // TargetAddLog writes the line itself, so this returns at once; going on to the end of
            // the method would log it twice.
            TargetAddLog(type, message, targetName);
            return;
        case 2: text = message + " " + Dil::Get("sp_used"); break;
        case 3: text = ReceivedDamage(message, vibration == 1); break;
        case 5: {
            if (player && player->everyThingSetted) {
                // Builds the translation key from the skill's display name: "Fire Ball" becomes
                // "fire_ball". Before the player is set up the name is shown untranslated.
                std::string key = message;
                std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
                std::replace(key.begin(), key.end(), ' ', '_');
                text = ReplaceAll(Dil::Get("using_skill"), "(skill_name)", Dil::Get(key));
            } else {
                text = message;
            }
            break;
        }
        // Other kinds are shown as they come, so a kind that TargetAddLog would translate, such as
        // 4 or 11, must already be readable text here.
        default: text = message; break;
    }
    AddLogLine(KindColor(*this, type), text);
}

void Chat::TargetAddLogOnlyMessage(const std::string& message) { AddLogOnlyMessage(message); }

void Chat::AddLogOnlyMessage(const std::string& message) {
    ILogScreen* screen = LogScreen();
    if (!screen) throw std::runtime_error("no log screen yet");
    // Goes to the screen without the colour tag that AddLogLine adds, so the line takes whatever
    // colour the screen uses by itself.
    screen->addLog(TranslatedIfKey(message));
}
