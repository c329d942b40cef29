#pragma once
// The sky, fog, light and falling particles of a zone (object tagged "WeatherManager").
// The server's weather number picks a preset; numbers outside the table keep the weather.
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "platform/engine/scene_object.h"

struct DrawList;

class WeatherManager : public Component {
public:
    WeatherManager() = default;
    explicit WeatherManager(const nlohmann::json& settings);
    void Awake() override;
    void OnDestroy() override;
    static WeatherManager* Find();

    // The scene's own weather when it starts; -1 keeps the scene's sky.
    int32_t sceneWeather = -1;
    int32_t current = -1;
    bool SetWeather(int32_t weather);
    void Apply(DrawList& list) const;

private:
    std::uint64_t provider_ = 0;
};

void RegisterWeatherComponents();
