#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

// Asset packs delivered with the app by the store. A request completes later on the main
// thread with the folder that holds the pack, or with an error.
enum class AssetPackStatus { Unknown, Pending, Downloading, Completed, Failed };

class AssetDelivery {
public:
    using Completion = std::function<void(const std::string& folder, const std::string& error)>;
    virtual ~AssetDelivery() = default;
    virtual void RequestPack(const std::string& name, Completion done) = 0;
    virtual AssetPackStatus Status(const std::string& name) const = 0;
    virtual float Progress(const std::string& name) const = 0;  // 0..1
};

// Packs are folders named in advance; an unknown pack fails.
class LocalAssetDelivery : public AssetDelivery {
public:
    void AddPack(const std::string& name, std::string folder) { packs_[name] = std::move(folder); }
    void RequestPack(const std::string& name, Completion done) override;
    AssetPackStatus Status(const std::string& name) const override;
    float Progress(const std::string& name) const override;

    std::vector<std::string> requests;

private:
    std::map<std::string, std::string> packs_;
    std::map<std::string, AssetPackStatus> status_;
};
