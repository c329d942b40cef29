#pragma once
// A record of the remote calls the entity code sends, kept only while a test
// turns it on: "Name(arg, arg)" with the sender's name.
#include <string>
#include <vector>

struct SentCall {
    std::string sender;  // object name
    std::string text;    // "UpdateHealth(880)"
};

class CallTrace {
public:
    static bool enabled;
    static std::vector<SentCall>& Calls();
    static void Clear() { Calls().clear(); }
    static void Record(const std::string& sender, std::string text) {
        if (enabled) Calls().push_back({sender, std::move(text)});
    }
    // How many recorded calls of that sender start with the prefix.
    static int Count(const std::string& sender, const std::string& prefix);
};
