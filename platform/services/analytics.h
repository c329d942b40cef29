#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

// App events of the analytics service. An event has an optional value to sum and named
// parameters; the game's events carry at most the one parameter "parameter".
struct AnalyticsEvent {
    std::string name;
    std::optional<double> valueToSum;
    std::map<std::string, std::string> parameters;
};

class Analytics {
public:
    virtual ~Analytics() = default;
    virtual void Initialize() = 0;
    virtual bool IsInitialized() const = 0;
    virtual void LogEvent(const AnalyticsEvent& event) = 0;

    // The game's form: no parameter gives an event with no value and no parameters; with
    // one, the value 0 and the single parameter "parameter".
    void LogAppEvent(const std::string& name);
    void LogAppEvent(const std::string& name, const std::string& parameter);
};

class LocalAnalytics : public Analytics {
public:
    void Initialize() override { ++initializeCalls; }
    bool IsInitialized() const override { return initializeCalls > 0; }
    void LogEvent(const AnalyticsEvent& event) override { events.push_back(event); }

    int initializeCalls = 0;
    std::vector<AnalyticsEvent> events;
};
