#pragma once
// The launcher's region, server and channel lists and the channel admission.
#include <string>

#include <nlohmann/json.hpp>

#include "platform/engine/scene_object.h"
#include "platform/ui/color.h"

class SunucuList;

// The label of a load (players online / capacity): its language key and colour class.
enum class LoadClass { Quiet, Busy, Full };
LoadClass LoadClassOf(float load);

class RegionList : public Component {
public:
    explicit RegionList(const nlohmann::json& settings) : settings_(settings) {}
    void Start() override;
    // Buttons from a "/serverRegionList.php" reply.
    void Show(const std::string& reply);

private:
    nlohmann::json settings_;
};

class RegionSlot : public Component {
public:
    RegionSlot() = default;
    explicit RegionSlot(const nlohmann::json&) {}
    std::string regionCode;
    Handle<SceneObject> regionList, sunucuListGO;
    Handle<SunucuList> sunucuList;
    void selectRegion();
};

class SunucuList : public Component {
public:
    explicit SunucuList(const nlohmann::json& settings);
    Color full, busy, quiet, Maintance;
    void Start() override;
    void getServers(const std::string& regionCode);
    void ShowServers(const std::string& reply);
    void ChannelShow(const std::string& serverName, float location_x, float location_y);
    void ShowChannels(const std::string& serverName, float location_y, const std::string& reply);

private:
    // The load label in its colour (or the maintenance label) and the load bar.
    void ShowLoad(SceneObject* label, SceneObject* bar, float load, const char* maintenanceKey) const;
    nlohmann::json settings_;
    SceneObject *parent = nullptr, *serverButton = nullptr, *channelList = nullptr, *channelButon = nullptr,
               *listPosition = nullptr;
};

class ChannelInfos : public Component {
public:
    ChannelInfos() = default;
    explicit ChannelInfos(const nlohmann::json&) {}
    std::string ip, ChannelName, channelId;
    int32_t port = 0;
    void Connect();
    void Admission(bool failed, const std::string& reply);
};
