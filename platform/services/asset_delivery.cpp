/*
 * Answers pack requests from a table of folders: the request and its state are recorded at once,
 * while the completion goes through the service queue.
 */
#include "platform/services/asset_delivery.h"

#include "platform/services/service_queue.h"

void LocalAssetDelivery::RequestPack(const std::string& name, Completion done) {
    requests.push_back(name);
    auto it = packs_.find(name);
    if (it == packs_.end()) {
        status_[name] = AssetPackStatus::Failed;
        ServiceQueue::Post([done = std::move(done), name] {
            if (done) done("", "unknown asset pack " + name);
        });
        return;
    }
    status_[name] = AssetPackStatus::Pending;
    // The folder is copied now, so a later AddPack under this name does not alter the answer
    // already queued.
    ServiceQueue::Post([this, done = std::move(done), name, folder = it->second] {
        status_[name] = AssetPackStatus::Completed;
        if (done) done(folder, "");
    });
}

AssetPackStatus LocalAssetDelivery::Status(const std::string& name) const {
    auto it = status_.find(name);
    return it == status_.end() ? AssetPackStatus::Unknown : it->second;
}

// No partial progress exists here: the value jumps from 0 to 1 on completion.
float LocalAssetDelivery::Progress(const std::string& name) const {
    return Status(name) == AssetPackStatus::Completed ? 1.0f : 0.0f;
}
