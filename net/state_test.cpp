#include <gtest/gtest.h>

#include "foundation/extensions.h"
#include "net/fast_sync.h"
#include "net/fixed_call_ids.h"
#include "net/game_types.h"
#include "net/messages.h"
#include "net/network_behaviour.h"
#include "platform/engine/engine.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(std::initializer_list<int> list) {
    Bytes out;
    for (int b : list) out.push_back(static_cast<uint8_t>(b));
    return out;
}
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes ULong(uint64_t v) {
    NetworkWriter w;
    w.WriteULong(v);
    return w.ToVector();
}
template <class T> Bytes Wire(const T& v) {
    NetworkWriter w;
    w.Write(v);
    return w.ToVector();
}
template <class T> T RoundTrip(const T& v) {
    auto bytes = Wire(v);
    NetworkReader r(bytes);
    T out = r.Read<T>();
    EXPECT_EQ(r.Remaining(), 0u);
    return out;
}

// Two class levels like the entity and the player: four base fields, then more.
class Base : public NetworkBehaviour {
public:
    Base() { SyncFields({&a, &b, &health, &d}); }
    SyncVar<int32_t> a, b, health, d;
};
class Derived : public Base {
public:
    Derived() { SyncFields({&f0, &f1, &f2, &f3, &nation, &guildName}); }
    SyncVar<bool> f0, f1, f2, f3;
    SyncVar<uint8_t> nation;
    SyncVar<std::string> guildName;
};

Bytes Delta(NetworkBehaviour& c) {
    NetworkWriter w;
    c.OnSerialize(w, false);
    return w.ToVector();
}

TEST(State, DeltaMasksRepeatPerClassLevel) {
    Derived p;
    p.nation = 2;
    EXPECT_EQ(p.syncVarDirtyBits(), 0x100u);
    EXPECT_EQ(Delta(p), Concat({ULong(0), ULong(0x100), ULong(0x100), B({2})}));

    p.ClearAllDirtyBits(0);
    p.health = 7;
    p.guildName = std::string("Ay");
    EXPECT_EQ(Delta(p), Concat({ULong(0), ULong(0x204), B({7, 0, 0, 0}), ULong(0x204), B({3, 0, 'A', 'y'})}));

    // Setting the value it already has marks nothing.
    p.ClearAllDirtyBits(0);
    p.health = 7;
    EXPECT_EQ(p.syncVarDirtyBits(), 0u);

    // The reader applies the same tests.
    Derived q;
    p.guildName = std::string("Bey");
    auto bytes = Delta(p);
    NetworkReader r(bytes);
    q.OnDeserialize(r, false);
    EXPECT_EQ(q.guildName.Get(), "Bey");
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(State, FastSyncAndOwnerOnlyLayouts) {
    FastSync fs;
    EXPECT_EQ(fs.currentSkill.Get(), -1);
    fs.state = 0;  // already IDLE: nothing dirty
    EXPECT_EQ(fs.syncVarDirtyBits(), 0u);
    fs.state = 2;
    fs.currentSkill = 3;
    EXPECT_EQ(Delta(fs), Concat({ULong(0), ULong(0x3), B({2, 0, 0, 0, 3, 0, 0, 0})}));

    OnlyOwnerSync o;
    EXPECT_EQ(o.syncMode, SyncMode::Owner);
    ItemSlot trash;
    trash.amount = 4;
    o.trash = trash;
    auto slot = Wire(trash);
    EXPECT_EQ(slot.size(), 20u);
    EXPECT_EQ(Delta(o), Concat({ULong(0), ULong(0x100), slot}));

    // Full form: the lists' contents and queued counts, then every field with no mask.
    NetworkWriter w;
    fs.OnSerialize(w, true);
    EXPECT_EQ(w.ToVector(), B({2, 0, 0, 0, 3, 0, 0, 0}));
    NetworkWriter full;
    o.OnSerialize(full, true);
    EXPECT_EQ(full.ToVector().size(), 4u + 4 + 4 + 4 + 8 + 8 + 4 + 5 + 20 + 8);  // ... trash, mallCoins
}

TEST(State, ComponentWithoutListsStartsWithZeroListMask) {
    Base b;
    b.a = 1;
    EXPECT_EQ(Delta(b), Concat({ULong(0), ULong(1), B({1, 0, 0, 0})}));
}

class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override { Engine::ResetForTests(); }
};

TEST_F(ObjectTest, CheckByteRecoversFromAMisreadComponent) {
    // A component that writes one byte more than it reads back.
    class Sloppy : public NetworkBehaviour {
    public:
        void OnSerialize(NetworkWriter& w, bool) override {
            w.WriteByte(1);
            w.WriteByte(2);
        }
        void OnDeserialize(NetworkReader& r, bool) override { r.ReadByte(); }
    };
    SceneObject& so = SceneObject::Create("sender");
    auto& id = so.AddComponent<NetworkIdentity>();
    so.AddComponent<Sloppy>();
    auto& fs = so.AddComponent<FastSync>();
    fs.state = 5;
    NetworkWriter owner, observers;
    id.SerializeFull(true, owner);
    id.SerializeFull(false, observers);
    EXPECT_EQ(owner.ToVector(), B({3, 2, 1, 2, 8, 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(observers.ToVector(), owner.ToVector());

    SceneObject& ro = SceneObject::Create("receiver");
    auto& rid = ro.AddComponent<NetworkIdentity>();
    ro.AddComponent<Sloppy>();
    auto& rfs = ro.AddComponent<FastSync>();
    LogCapture log;
    NetworkReader r(owner.ToSpan());
    rid.DeserializeAll(r, true);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "check byte"));
    EXPECT_EQ(rfs.state.Get(), 5);
    EXPECT_EQ(rfs.currentSkill.Get(), -1);

    // A mask naming a component the object does not have fails the read.
    auto bad = B({4, 0});
    NetworkReader r2(bad);
    EXPECT_THROW(rid.DeserializeAll(r2, true), WireReadError);
}

TEST_F(ObjectTest, OwnerOnlyComponentStaysOutOfTheObserversStream) {
    SceneObject& so = SceneObject::Create("p");
    auto& id = so.AddComponent<NetworkIdentity>();
    auto& fs = so.AddComponent<FastSync>();
    auto& oo = so.AddComponent<OnlyOwnerSync>();
    oo.gold = 10;
    fs.state = 1;
    NetworkWriter owner, observers;
    double waitingFrom = 0;
    const uint64_t due = id.SerializeDue(1.0, &owner, &observers, nullptr, waitingFrom);
    EXPECT_EQ(due, 3u);
    EXPECT_EQ(waitingFrom, HUGE_VAL);
    NetworkReader ro(owner.ToSpan()), rb(observers.ToSpan());
    EXPECT_EQ(ro.ReadCompact(), 3u);
    EXPECT_EQ(rb.ReadCompact(), 1u);
    EXPECT_LT(observers.Position(), owner.Position());

    // Sent, so nothing is due: neither stream gets a mask.
    id.ClearComponents(due, 1.0);
    NetworkWriter o2, b2;
    EXPECT_EQ(id.SerializeDue(2.0, &o2, &b2, nullptr, waitingFrom), 0u);
    EXPECT_EQ(o2.Position(), 0u);
    EXPECT_EQ(b2.Position(), 0u);

    // Within the sync interval a change waits, and says until when.
    fs.SetSyncInterval(0.5f);
    fs.state = 2;
    EXPECT_EQ(id.SerializeDue(1.2, nullptr, nullptr, nullptr, waitingFrom), 0u);
    EXPECT_GT(waitingFrom, 1.2);
    EXPECT_LE(waitingFrom, 1.5);
    EXPECT_EQ(id.SerializeDue(1.5, nullptr, nullptr, nullptr, waitingFrom), 1u);
}

// A spawn writes only the stream its receiver gets: the mask of the components that stream
// holds, then their pieces, an owner-only component between two others included, and nothing
// for an object of owner-only components seen by an observer.
TEST_F(ObjectTest, FullStateAloneIsTheSameAsThatStreamOfTheWhole) {
    auto bytes = [](const NetworkWriter& w) { return std::vector<uint8_t>(w.ToSpan().begin(), w.ToSpan().end()); };
    auto piece = [&](NetworkIdentity& i, size_t index) {
        NetworkWriter w;
        i.SerializeComponentContent(index, true, w);
        return bytes(w);
    };
    SceneObject& so = SceneObject::Create("p");
    auto& id = so.AddComponent<NetworkIdentity>();
    so.AddComponent<FastSync>().state = 3;
    auto& oo = so.AddComponent<OnlyOwnerSync>();
    oo.gold = 10;
    oo.inventory.Add(ItemSlot());
    so.AddComponent<FastSync>().currentSkill = 2;
    SceneObject& secret = SceneObject::Create("s");
    auto& sid = secret.AddComponent<NetworkIdentity>();
    secret.AddComponent<OnlyOwnerSync>().gold = 7;
    NetworkWriter owner, observers, secretOwner, none;
    id.SerializeFull(true, owner);
    id.SerializeFull(false, observers);
    EXPECT_EQ(bytes(owner), Concat({B({7}), piece(id, 0), piece(id, 1), piece(id, 2)}));
    EXPECT_EQ(bytes(observers), Concat({B({5}), piece(id, 0), piece(id, 2)}));
    sid.SerializeFull(true, secretOwner);
    EXPECT_EQ(bytes(secretOwner), Concat({B({1}), piece(sid, 0)}));
    sid.SerializeFull(false, none);
    EXPECT_EQ(none.Position(), 0u);
}

// The wire names an object's networked components by their index among them: one destroyed alone
// while its object lives on would shift the others' indexes (and leave its identity pointing at
// freed memory), so the request is refused with an error, and the component goes with its object.
TEST_F(ObjectTest, AListedNetworkedComponentGoesOnlyWithItsObject) {
    auto bytes = [](const NetworkWriter& w) { return std::vector<uint8_t>(w.ToSpan().begin(), w.ToSpan().end()); };
    SceneObject& so = SceneObject::Create("p");
    auto& id = so.AddComponent<NetworkIdentity>();
    auto& fs = so.AddComponent<FastSync>();
    fs.state = 4;
    auto& oo = so.AddComponent<OnlyOwnerSync>();
    oo.gold = 9;
    NetworkWriter before;
    id.SerializeFull(true, before);
    {
        LogCapture log;
        Scene::DestroyImmediate(fs);
        Scene::Destroy(oo);
        Scene::Destroy(id);
        FrameLoop::Step(0.02);
        EXPECT_TRUE(log.Contains(LogLevel::Error, "goes only with its object"));
    }
    EXPECT_FALSE(fs.IsDestroyRequested());
    EXPECT_EQ(so.GetComponents<NetworkBehaviour>().size(), 2u);
    EXPECT_EQ(so.GetComponent<NetworkIdentity>(), &id);
    NetworkWriter after;
    id.SerializeFull(true, after);
    EXPECT_EQ(bytes(after), bytes(before));

    // One that no identity has listed yet goes alone like any other component.
    SceneObject& fresh = SceneObject::Create("q");
    fresh.AddComponent<NetworkIdentity>();
    Scene::DestroyImmediate(fresh.AddComponent<FastSync>());
    EXPECT_EQ(fresh.GetComponent<FastSync>(), nullptr);
}

TEST(Messages, GoldenLayouts) {
    ObjectSpawnMessage spawn;
    spawn.netId = 7;
    spawn.assetId = 0x01020304;
    NetworkWriter w;
    WriteMessage(w, spawn);
    auto bytes = w.ToVector();
    ASSERT_EQ(bytes.size(), 2u + 4 + 1 + 1 + 8 + 4 + 12 + 16 + 12 + 4 + 1);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 2), B({0x64, 0x40}));
    EXPECT_EQ(Bytes(bytes.end() - 5, bytes.end()), B({1, 0, 0, 0, 0}));  // empty payload, nation 0
    NetworkReader r(bytes);
    r.ReadUShort();
    auto back = ObjectSpawnMessage::Deserialize(r);
    EXPECT_EQ(back.assetId, 0x01020304u);
    EXPECT_EQ(back.scale.x, 1.0f);
    EXPECT_EQ(back.rotation.w, 1.0f);
    // A peer that leaves out the nation byte cannot be read.
    NetworkReader cut(std::span<const uint8_t>(bytes).first(bytes.size() - 1));
    cut.ReadUShort();
    EXPECT_THROW(ObjectSpawnMessage::Deserialize(cut), WireReadError);

    NetworkWriter cmd;
    WriteMessage(cmd, ServerCommandMessage{5, 1, 0xD4D4, {}});
    EXPECT_EQ(cmd.ToVector(), B({0x94, 0xB4, 5, 0, 0, 0, 1, 0xD4, 0xD4, 1, 0, 0, 0}));

    NetworkWriter nul;
    nul.WriteNullBytes();
    EXPECT_EQ(nul.ToVector(), B({0, 0, 0, 0}));

    NetworkWriter ready;
    WriteMessage(ready, ClientReadyMessage{});
    EXPECT_EQ(ready.ToVector(), B({0x3C, 0x9D}));

    const uint16_t ids[] = {ClockSnapshotMessage::Id, ClientReadyMessage::Id, ClientNotReadyMessage::Id,
                            PlayerRequestMessage::Id, SceneChangeMessage::Id, ServerCommandMessage::Id,
                            ClientCallMessage::Id, ObjectSpawnMessage::Id, OwnerChangeMessage::Id,
                            SpawnBatchStartMessage::Id, SpawnBatchEndMessage::Id, ObjectRemoveMessage::Id,
                            ObjectConcealMessage::Id, ObjectStateMessage::Id, PingMessage::Id, PongMessage::Id};
    std::set<uint16_t> distinct(std::begin(ids), std::end(ids));
    EXPECT_EQ(distinct.size(), std::size(ids));
}

// A call to one client: the receiving connection is not written.
class Caller : public NetworkBehaviour {
public:
    void TargetPMCame(NetworkConnection* target, std::string from, std::string text) {
        receivedOn = target;
        got = from + ":" + text;
    }
    void CmdNothing() { ++calls; }
    NetworkConnection* receivedOn = nullptr;
    std::string got;
    int calls = 0;
};

TEST(RemoteCallTable, ConnectionParameterIsNotWrittenAndTakenIdsKeepTheFirst) {
    RemoteCalls::ResetForTests();
    ASSERT_TRUE(RemoteCalls::TargetRpc(0xB1C5, "Caller.TargetPMCame", &Caller::TargetPMCame));
    ASSERT_TRUE(RemoteCalls::Command(0x6C6D, "Caller.CmdNothing", &Caller::CmdNothing));

    NetworkWriter payload;
    payload.WriteString("ab");
    payload.WriteString("c");
    EXPECT_EQ(payload.ToVector(), B({3, 0, 'a', 'b', 2, 0, 'c'}));
    Caller c;
    NetworkReader r(payload.ToSpan());
    RemoteCalls::Find(0xB1C5)->invoke(c, r, nullptr);
    EXPECT_EQ(c.got, "ab:c");
    EXPECT_EQ(r.Remaining(), 0u);

    {
        LogCapture log;
        EXPECT_FALSE(RemoteCalls::Command(0xB1C5, "Caller.CmdNothing", &Caller::CmdNothing));
        EXPECT_TRUE(log.Contains(LogLevel::Error, "Caller.CmdNothing"));
        EXPECT_TRUE(log.Contains(LogLevel::Error, "Caller.TargetPMCame"));
    }
    EXPECT_EQ(RemoteCalls::Find(0xB1C5)->kind, RemoteCallKind::TargetRpc);
    RemoteCalls::ResetForTests();
}

TEST(RemoteCallTable, FixedIdsAreDistinct) {
    std::map<uint16_t, std::string> seen;
    size_t count = 0;
    for (auto list : {PlayerCallIds(), PlayerScriptsCallIds()}) {
        for (const auto& e : list) {
            ++count;
            auto [it, fresh] = seen.emplace(e.id, std::string(e.component) + "." + e.name);
            EXPECT_TRUE(fresh) << e.name << " shares its id with " << it->second;
        }
    }
    EXPECT_EQ(PlayerCallIds().size(), 210u);
    EXPECT_EQ(PlayerScriptsCallIds().size(), 110u);
    EXPECT_EQ(count, seen.size());
    EXPECT_NE(FindFixedCallId("Player", "CmdCraft")->id, FindFixedCallId("PlayerScripts", "CmdCraft")->id);
    // The layer's message ids and the game's message ids never clash with the call ids'
    // role (separate spaces), but the game's message ids follow the stable hash rule.
    EXPECT_EQ(RemoteCalls::IdFromSignature("LoginMsg"), 63631);
    EXPECT_EQ(RemoteCalls::IdFromSignature("TeleportMsg"), 59327);
    // A text held as characters or as a view hashes alike, in ASCII or not (UTF-16 units).
    for (const char* text : {"void Npc::RpcX(int32_t)", "void Chat::CmdŞehir(std::string)", "ğ😀", ""})
        EXPECT_EQ(RemoteCalls::IdFromSignature(text), RemoteCalls::IdFromSignature(std::string_view(text))) << text;
}

TEST(GameTypes, Layouts) {
    Item item;
    item.IdentifyID = "";
    auto bytes = Wire(item);
    EXPECT_EQ(bytes, B({0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}));
    // Every field filled, alone and as a slot with its amount.
    item.hash = 0x01020304;
    item.lastTime = "ab";
    item.arti = 5;
    item.cantTradable = 1;
    item.bonus = 2;
    item.effect1 = 3;
    item.effect2 = 4;
    item.IdentifyID = "Q";
    const Bytes filled = B({4, 3, 2, 1, 3, 0, 'a', 'b', 5, 0, 0, 0, 1, 2, 3, 4, 2, 0, 'Q'});
    EXPECT_EQ(Wire(item), filled);
    EXPECT_EQ(Wire(ItemSlot(item, 7)), Concat({filled, B({7, 0, 0, 0})}));
    // A text too long for its header fails after the fields before it.
    for (std::string Item::*field : {&Item::lastTime, &Item::IdentifyID}) {
        Item tooLong = item;
        (tooLong.*field).assign(NetworkWriter::MaxStringLength + 1, 'x');
        NetworkWriter cut;
        EXPECT_THROW(cut.Write(tooLong), WireWriteError);
        EXPECT_EQ(cut.ToVector(), Bytes(filled.begin(), filled.begin() + (field == &Item::lastTime ? 4 : 16)));
    }

    Guild g;
    g.clanName = "X";
    auto gb = Wire(g);
    EXPECT_EQ(Bytes(gb.end() - 4, gb.end()), B({0xFF, 0xFF, 0xFF, 0xFF}));
    NetworkReader gr(gb);
    EXPECT_EQ(gr.Read<Guild>().members, std::nullopt);
    g.members = std::vector<GuildMember>{{"a", GuildRank::Master}};
    EXPECT_EQ(RoundTrip(g), g);

    EXPECT_EQ(Wire(std::optional<MerchantScrollItems>{}), B({0}));
    std::vector<std::optional<MerchantScrollItems>> stalls{MerchantScrollItems{"o", {1, 2, 3}, {}, 2.5f, 3}, {}};
    EXPECT_EQ(RoundTrip(stalls), stalls);

    Party p;
    p.lootSira = 3;
    p.members = std::vector<std::string>{"a", "b"};
    Party back = RoundTrip(p);
    EXPECT_EQ(back.lootSira, 0);
    EXPECT_EQ(back.members, p.members);

    Buff buff;
    buff.caster = "mob";
    buff.buffTimeEnd = 1.5f;
    EXPECT_EQ(RoundTrip(buff), buff);
    TradingShackItem t{"acc", "name", "code", -5, "I00000001"};
    EXPECT_EQ(RoundTrip(t), t);
    EXPECT_EQ(Wire(TradeStatus::Accepted), B({2, 0, 0, 0}));
}

TEST(SyncLists, ChangesAheadAreSkippedAndBadIndicesFail) {
    SceneObject::Create("unused");
    SyncList<int32_t> src;  // not on a spawned object: nothing is recorded
    src.Add(1);
    EXPECT_EQ(src.PendingChanges(), 0u);

    // A full form that says two changes are still queued skips them later.
    NetworkWriter full;
    full.WriteUInt(1);
    full.WriteInt(5);
    full.WriteUInt(2);
    SyncList<int32_t> dst;
    NetworkReader fr(full.ToSpan());
    dst.ReadFull(fr);
    NetworkWriter delta;
    delta.WriteUInt(3);
    delta.WriteByte(0);
    delta.WriteInt(5);  // already in the full content
    delta.WriteByte(4);
    delta.WriteUInt(0);
    delta.WriteInt(5);  // already in the full content
    delta.WriteByte(2);
    delta.WriteUInt(0);
    delta.WriteInt(4);
    NetworkReader dr(delta.ToSpan());
    dst.ReadDelta(dr);
    EXPECT_EQ(dst.Items(), (std::vector<int32_t>{4, 5}));

    struct Case {
        uint8_t op;
        uint32_t index;
    } bad[] = {{3, 2}, {4, 9}, {2, 3}, {9, 0}};
    for (auto c : bad) {
        NetworkWriter w;
        w.WriteUInt(1);
        w.WriteByte(c.op);
        w.WriteUInt(c.index);
        w.WriteInt(0);
        NetworkReader r(w.ToSpan());
        EXPECT_THROW(dst.ReadDelta(r), WireReadError) << int(c.op);
    }
    // A change count past the bytes left fails before anything is read.
    auto lie = B({0xFF, 0xFF, 0xFF, 0x7F});
    NetworkReader lr(lie);
    EXPECT_THROW(dst.ReadDelta(lr), WireReadError);
}

}  // namespace
