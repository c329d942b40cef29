// Arbitrary bytes as one login or lobby message: the first two bytes pick the
// message, the rest is read as it. What reads must write back to the same bytes
// and read again to the same message. Nothing may crash, read out of bounds or
// allocate more than the bytes hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "network_manager/login_messages.h"

namespace {

template <class T> void Check(NetworkReader& r) {
    T m = T::Deserialize(r);
    NetworkWriter w;
    try {
        m.Serialize(w);
    } catch (const WireWriteError&) {
        std::abort();  // whatever could be read can be written
    }
    NetworkReader again(w.ToSpan());
    T back = T::Deserialize(again);
    NetworkWriter w2;
    back.Serialize(w2);
    // Bytes read can differ from those written (a null reads as empty), but a second trip cannot.
    if (again.Remaining() != 0 || w2.Position() != w.Position() ||
        !std::equal(w.ToSpan().begin(), w.ToSpan().end(), w2.ToSpan().begin()))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NetworkReader r(std::span<const uint8_t>(data, size));
    try {
        switch (r.ReadUShort()) {
        case LoginMsg::Id: Check<LoginMsg>(r); break;
        case LoginMsgSocial::Id: Check<LoginMsgSocial>(r); break;
        case CharacterCreateMsg::Id: Check<CharacterCreateMsg>(r); break;
        case CharacterDeleteMsg::Id: Check<CharacterDeleteMsg>(r); break;
        case SelectNationMsg::Id: Check<SelectNationMsg>(r); break;
        case CharacterSelectMsg::Id: Check<CharacterSelectMsg>(r); break;
        case GetChars::Id: Check<GetChars>(r); break;
        case ErrorMsg::Id: Check<ErrorMsg>(r); break;
        case CharactersAvailableMsg::Id: Check<CharactersAvailableMsg>(r); break;
        case ClientConnectMsg::Id: Check<ClientConnectMsg>(r); break;
        case NationSelectedMsg::Id: Check<NationSelectedMsg>(r); break;
        case TeleportMsg::Id: Check<TeleportMsg>(r); break;
        default: break;
        }
    } catch (const WireReadError&) {
        // The server drops the connection.
    }
    return 0;
}
