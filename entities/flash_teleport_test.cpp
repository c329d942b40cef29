#include "entities/entities_feature.h"
#include "entities/entity_test_fixture.h"
#include "entities/player_calls.h"
#include "entities/command_skills.h"
#include "net/network_writer.h"
#include "net/remote_calls.h"

namespace {

class FlashTeleport : public EntityScene {
protected:
    void SetUp() override {
        EntityScene::SetUp();
        RemoteCalls::ResetForTests();
        RegisterEntitiesFeature();
        CommandSkillHooks::Current().TeleportPlayer = [](Player& p, Vector3 to) { p.transform().SetPosition(to); };
    }
    void TearDown() override {
        RemoteCalls::ResetForTests();
        CommandSkillHooks::Current().TeleportPlayer = nullptr;
        EntityScene::TearDown();
    }
    // Runs the bound body as the table does for a command from the owner.
    template <class... A> void Command(Player& p, const char* name, const A&... args) {
        NetworkWriter w;
        (WireType<A>::Write(w, args), ...);
        auto bytes = w.ToSpan();
        NetworkReader r(bytes);
        const RemoteCallEntry* e = RemoteCalls::Find(CallBinder::Fixed(PlayerComp::PlayerScripts, name).id);
        ASSERT_NE(e, nullptr) << name;
        e->invoke(*p.scripts, r, nullptr);
    }
};

// The flash lands only where the server offered it (the reported point within 30 units of the
// offer), once, and only while the offer is fresh.
TEST_F(FlashTeleport, TakesOnlyTheServersOfferOnce) {
    Player& p = MakePlayer("Mage", "Mage");
    ASSERT_NE(p.scripts, nullptr);
    p.transform().SetPosition({0, 0, 0});
    Command(p, "CmdTeleportMageFlash");
    EXPECT_EQ(p.transform().position(), (Vector3{0, 0, 0})) << "no offer, no flash";

    p.scripts->TargetCanTeleportTo(nullptr, Vector3{15, 0, 0});
    Command(p, "CmdMTFSync", Vector3{100, 0, 0});  // far from the offer: ignored
    Command(p, "CmdMTFSync", Vector3{14, 0, 2});
    Command(p, "CmdTeleportMageFlash");
    EXPECT_EQ(p.transform().position(), (Vector3{14, 0, 2}));
    p.transform().SetPosition({0, 0, 0});
    Command(p, "CmdTeleportMageFlash");
    EXPECT_EQ(p.transform().position(), (Vector3{0, 0, 0})) << "an offer is taken once";

    p.scripts->TargetCanTeleportTo(nullptr, Vector3{15, 0, 0});
    FrameLoop::Step(PlayerScripts::kMageFlashWindow + 1.0);
    Command(p, "CmdTeleportMageFlash");
    EXPECT_EQ(p.transform().position(), (Vector3{0, 0, 0})) << "a stale offer";
}

}  // namespace
