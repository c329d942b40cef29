/*
 * Both forms build a complete event and pass it to the subclass's virtual LogEvent.
 */
#include "platform/services/analytics.h"

void Analytics::LogAppEvent(const std::string& name) { LogEvent(AnalyticsEvent{name, std::nullopt, {}}); }

void Analytics::LogAppEvent(const std::string& name, const std::string& parameter) {
    LogEvent(AnalyticsEvent{name, 0.0, {{"parameter", parameter}}});
}
