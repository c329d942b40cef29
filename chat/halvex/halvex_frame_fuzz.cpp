// Arbitrary bytes as one Halvex frame: the header, then the body read as every message class.
// Nothing may crash, read out of bounds or allocate more than the frame holds.
#include <cstddef>
#include <cstdint>

#include "chat/halvex/halvex_messages.h"
#include "foundation/extensions.h"
#include "platform/engine/text.h"

// The foundation library is too big for the fuzz build; this is its stable hash, as there.
int32_t Extensions::GetStableHashCode(std::string_view text) {
    uint32_t h = 23;
    Text::ForEachUtf16Unit(text, [&](char16_t c) { h = h * 31u + static_cast<uint32_t>(c); });
    return static_cast<int32_t>(h);
}

namespace {

template <class... T> void ReadAs(std::span<const std::uint8_t> body) {
    (
        [&] {
            Halvex::HalvexReader r(body);
            T msg;
            try {
                msg.Deserialize(r);
                Halvex::WriteFrame(msg, 0);  // what was read can be written back
            } catch (const Halvex::HalvexReadError&) {
            }
        }(),
        ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> frame(data, size);
    auto header = Halvex::ReadFrameHeader(frame);
    if (!header) return 0;
    auto body = frame.subspan(std::min(frame.size(), Halvex::kFrameHeaderSize));
    using namespace Halvex;
    ReadAs<Message, SetupCharacterMsg, CharacterSettedUp, PrivateMessage, BlockPMMsg, ClanMessage, GlobalMessage,
           GlobalKingMessage, RegisterCharacterMsg, PermittedGlobalMessage, PermittedGlobalKingMessage, RevokeCharacterMsg, PropertiesMsg,
           LoginMsg, LoginResponseMsg, ChatMsg, JoinChatChannelMsg, LeaveChatChannelMsg, RegisterSpawnerMsg,
           SpawnerStatusMsg, RequestSpawnStartMsg, RequestSpawnStopMsg, KillSpawnMsg, RegisterGameMsg, GameStatusMsg,
           GameListMsg, JoinGameMsg, ChangeServerMsg, StartMatchMakingMsg, StopMatchMakingMsg>(body);
    return 0;
}
