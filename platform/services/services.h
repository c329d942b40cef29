#pragma once
#include <memory>

#include "platform/services/analytics.h"
#include "platform/services/asset_delivery.h"
#include "platform/services/device.h"
#include "platform/services/push.h"
#include "platform/services/service_queue.h"
#include "platform/services/voice_chat.h"

// The process's outside services. Each starts as its local stand-in; a build for a real
// phone installs its own implementations at start-up.
class Services {
public:
    static VoiceChat& Voice();
    static PushService& Push();
    static Analytics& AnalyticsService();
    static AssetDelivery& Assets();
    static Device& DeviceService();

    static void SetVoice(std::unique_ptr<VoiceChat> v);
    static void SetPush(std::unique_ptr<PushService> p);
    static void SetAnalytics(std::unique_ptr<Analytics> a);
    static void SetAssets(std::unique_ptr<AssetDelivery> a);
    static void SetDevice(std::unique_ptr<Device> d);

    // Tests: fresh local stand-ins and an empty completion queue. The Local* getters give
    // the stand-ins (nullptr when another implementation is installed).
    static void ResetForTests();
    static LocalVoiceChat* LocalVoice();
    static LocalPushService* LocalPush();
    static LocalAnalytics* LocalAnalyticsService();
    static LocalAssetDelivery* LocalAssets();
    static LocalDevice* LocalDeviceService();
};
