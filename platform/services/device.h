#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

enum class PermissionStatus { Pending, Granted, Denied };

struct LocalNotification {
    int id = 0;
    std::string title;
    std::string text;
    std::chrono::system_clock::time_point fireTime;
};

// The phone's own facilities the game asks for: runtime permissions, the gallery picker,
// local notifications, deep links, the browser, the clipboard, the device's identity.
class Device {
public:
    using PermissionCompletion = std::function<void(const std::map<std::string, PermissionStatus>&)>;
    using PickCompletion = std::function<void(const std::optional<std::string>& path)>;
    using DeepLinkListener = std::function<void(const std::string& url)>;
    using ListenerId = std::uint64_t;

    virtual ~Device() = default;

    virtual bool HasPermission(const std::string& permission) const = 0;
    // The answer arrives later on the main thread (one status per permission).
    virtual void RequestPermissions(const std::vector<std::string>& permissions, PermissionCompletion done) = 0;
    // The notification permission: Pending until the user answers.
    virtual PermissionStatus NotificationPermission() const = 0;
    virtual void RequestNotificationPermission() = 0;

    // One image from the gallery; none when the user cancels.
    virtual void PickImage(const std::string& title, const std::string& mimeType, PickCompletion done) = 0;

    virtual void ScheduleLocalNotification(const LocalNotification& n) = 0;
    virtual void CancelLocalNotification(int id) = 0;
    virtual void CancelAllLocalNotifications() = 0;

    // The link the app was opened through; empty when it was started normally.
    virtual std::string LaunchUrl() const = 0;
    ListenerId AddDeepLinkListener(DeepLinkListener fn);
    void RemoveDeepLinkListener(ListenerId id);

    virtual void OpenUrl(const std::string& url) = 0;
    virtual std::string Clipboard() const = 0;
    virtual void SetClipboard(const std::string& text) = 0;
    virtual std::string DeviceUniqueId() const = 0;
    // The enabled accessibility services as the system lists them; none on a platform
    // that cannot tell.
    virtual std::optional<std::string> EnabledAccessibilityServices() const = 0;

protected:
    void NotifyDeepLink(const std::string& url);

private:
    std::vector<std::pair<ListenerId, DeepLinkListener>> deepLinkListeners_;
    ListenerId next_ = 1;
};

// The stand-in device: answers from state that tests set, and records what was asked.
class LocalDevice : public Device {
public:
    explicit LocalDevice(std::string uniqueId = "local-device");

    bool HasPermission(const std::string& permission) const override;
    void RequestPermissions(const std::vector<std::string>& permissions, PermissionCompletion done) override;
    PermissionStatus NotificationPermission() const override { return notificationPermission_; }
    void RequestNotificationPermission() override;
    void PickImage(const std::string& title, const std::string& mimeType, PickCompletion done) override;
    void ScheduleLocalNotification(const LocalNotification& n) override;
    void CancelLocalNotification(int id) override;
    void CancelAllLocalNotifications() override { scheduled.clear(); }
    std::string LaunchUrl() const override { return launchUrl_; }
    void OpenUrl(const std::string& url) override { openedUrls.push_back(url); }
    std::string Clipboard() const override { return clipboard_; }
    void SetClipboard(const std::string& text) override { clipboard_ = text; }
    std::string DeviceUniqueId() const override { return uniqueId_; }
    std::optional<std::string> EnabledAccessibilityServices() const override { return accessibilityServices; }

    // Tests: how the user and the system answer.
    std::map<std::string, PermissionStatus> permissions;      // granted ones; others are asked
    std::map<std::string, bool> userAnswers;                  // answer to a request; default denied
    std::optional<std::string> galleryAnswer;                 // path the user picks, none = cancel
    std::optional<PermissionStatus> notificationAnswer;       // none: the user has not answered yet
    std::optional<std::string> accessibilityServices;
    void SetLaunchUrl(std::string url) { launchUrl_ = std::move(url); }
    // The system opens the app through a link while it runs.
    void ActivateDeepLink(const std::string& url);
    // The user answers the pending notification-permission dialog.
    void AnswerNotificationPermission(bool granted);

    // What was asked.
    std::vector<std::vector<std::string>> permissionRequests;
    int notificationPermissionRequests = 0;
    std::vector<std::pair<std::string, std::string>> pickRequests;  // title, MIME type
    std::vector<LocalNotification> scheduled;
    std::vector<std::string> openedUrls;

private:
    PermissionStatus notificationPermission_ = PermissionStatus::Denied;
    std::string launchUrl_;
    std::string clipboard_;
    std::string uniqueId_;
};
