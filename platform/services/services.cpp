/*
 * Keeps one implementation per outside service in a lazily built registry and hands out references
 * to them. The setters replace a slot through Install, and ResetForTests replaces the whole
 * registry. Either way the old object is destroyed, so a reference obtained earlier must not be
 * used afterwards.
 */
#include "platform/services/services.h"

#include <stdexcept>

namespace {

struct Registry {
    std::unique_ptr<VoiceChat> voice = std::make_unique<LocalVoiceChat>();
    std::unique_ptr<PushService> push = std::make_unique<LocalPushService>();
    std::unique_ptr<Analytics> analytics = std::make_unique<LocalAnalytics>();
    std::unique_ptr<AssetDelivery> assets = std::make_unique<LocalAssetDelivery>();
    std::unique_ptr<Device> device = std::make_unique<LocalDevice>();
};

Registry& R() {
    static Registry r;
    return r;
}

// Rejects null before touching anything, which lets the getters dereference their slots unchecked.
// The queue is shared, so installing one service also discards the waiting completions of the
// others; those callers get no answer.
template <class T> void Install(std::unique_ptr<T>& slot, std::unique_ptr<T> value) {
    if (!value) throw std::invalid_argument("Services: no implementation given");
    // Queued completions may point at the old implementation.
    ServiceQueue::ResetForTests();
    slot = std::move(value);
}

}  // namespace

VoiceChat& Services::Voice() { return *R().voice; }
PushService& Services::Push() { return *R().push; }
Analytics& Services::AnalyticsService() { return *R().analytics; }
AssetDelivery& Services::Assets() { return *R().assets; }
Device& Services::DeviceService() { return *R().device; }

void Services::SetVoice(std::unique_ptr<VoiceChat> v) { Install(R().voice, std::move(v)); }
void Services::SetPush(std::unique_ptr<PushService> p) { Install(R().push, std::move(p)); }
void Services::SetAnalytics(std::unique_ptr<Analytics> a) { Install(R().analytics, std::move(a)); }
void Services::SetAssets(std::unique_ptr<AssetDelivery> a) { Install(R().assets, std::move(a)); }
void Services::SetDevice(std::unique_ptr<Device> d) { Install(R().device, std::move(d)); }

void Services::ResetForTests() {
    ServiceQueue::ResetForTests();
    R() = Registry{};
}

// The cast looks at the installed object's real type, so it yields null after a different
// implementation was set.
LocalVoiceChat* Services::LocalVoice() { return dynamic_cast<LocalVoiceChat*>(R().voice.get()); }
LocalPushService* Services::LocalPush() { return dynamic_cast<LocalPushService*>(R().push.get()); }
LocalAnalytics* Services::LocalAnalyticsService() { return dynamic_cast<LocalAnalytics*>(R().analytics.get()); }
LocalAssetDelivery* Services::LocalAssets() { return dynamic_cast<LocalAssetDelivery*>(R().assets.get()); }
LocalDevice* Services::LocalDeviceService() { return dynamic_cast<LocalDevice*>(R().device.get()); }
