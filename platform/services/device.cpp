/*
 * Keeps the deep-link listeners and plays the part of phone and user from preset fields.
 * Permission and gallery answers are worked out during the call and delivered through the service
 * queue, while notification permission and scheduling change state directly.
 */
#include "platform/services/device.h"

#include "platform/services/service_queue.h"

Device::ListenerId Device::AddDeepLinkListener(DeepLinkListener fn) {
    // Ids count up from 1 and are not reused, so an old id cannot remove a newer listener.
    deepLinkListeners_.emplace_back(next_, std::move(fn));
    return next_++;
}

void Device::RemoveDeepLinkListener(ListenerId id) {
    std::erase_if(deepLinkListeners_, [id](auto& l) { return l.first == id; });
}

void Device::NotifyDeepLink(const std::string& url) {
    // Calling from a copy lets a listener add or remove listeners; one removed during the round is
    // still called in it.
    auto copy = deepLinkListeners_;
    for (auto& [id, fn] : copy)
        if (fn) fn(url);
}

LocalDevice::LocalDevice(std::string uniqueId) : uniqueId_(std::move(uniqueId)) {}

bool LocalDevice::HasPermission(const std::string& permission) const {
    auto it = permissions.find(permission);
    return it != permissions.end() && it->second == PermissionStatus::Granted;
}

void LocalDevice::RequestPermissions(const std::vector<std::string>& asked, PermissionCompletion done) {
    permissionRequests.push_back(asked);
    std::map<std::string, PermissionStatus> result;
    for (const auto& p : asked) {
        // Only a granted permission is left alone; a denied one is asked again, and no entry in
        // userAnswers counts as a refusal.
        if (!HasPermission(p)) {
            auto a = userAnswers.find(p);
            permissions[p] = a != userAnswers.end() && a->second ? PermissionStatus::Granted : PermissionStatus::Denied;
        }
        result[p] = permissions[p];
    }
    ServiceQueue::Post([done = std::move(done), result] {
        if (done) done(result);
    });
}

void LocalDevice::RequestNotificationPermission() {
    ++notificationPermissionRequests;
    // With no preset answer the state stays Pending until AnswerNotificationPermission is called.
    notificationPermission_ = notificationAnswer.value_or(PermissionStatus::Pending);
}

void LocalDevice::AnswerNotificationPermission(bool granted) {
    notificationPermission_ = granted ? PermissionStatus::Granted : PermissionStatus::Denied;
}

void LocalDevice::PickImage(const std::string& title, const std::string& mimeType, PickCompletion done) {
    pickRequests.emplace_back(title, mimeType);
    ServiceQueue::Post([done = std::move(done), answer = galleryAnswer] {
        if (done) done(answer);
    });
}

void LocalDevice::ScheduleLocalNotification(const LocalNotification& n) {
    // Keeps one notification per id: scheduling id 7 twice leaves only the second.
    CancelLocalNotification(n.id);
    scheduled.push_back(n);
}

void LocalDevice::CancelLocalNotification(int id) {
    std::erase_if(scheduled, [id](const LocalNotification& n) { return n.id == id; });
}

void LocalDevice::ActivateDeepLink(const std::string& url) {
    // Stored before notifying, so a listener that reads LaunchUrl already sees the new link.
    launchUrl_ = url;
    NotifyDeepLink(url);
}
