#pragma once
// A record of the remote calls the entity code sends, kept only while a test
// turns it on: "Name(arg, arg)" with the sender's name.
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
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
    // A fixed text, copied only while tracing.
    static void Record(std::string_view sender, std::string_view text) {
        if (enabled) Push(sender, std::string(text));
    }
    // A composed text: `build` runs only while tracing, so an untraced call costs
    // one test of the flag and no string work.
    template <class Build>
        requires std::is_invocable_r_v<std::string, Build&>
    static void Record(std::string_view sender, Build&& build) {
        if (enabled) Push(sender, build());
    }
    // A sender that costs a look-up comes as a builder too: both run only while tracing.
    template <class Sender, class Text>
        requires std::is_invocable_r_v<std::string_view, Sender&>
    static void Record(Sender&& sender, const Text& text) {
        if (enabled) Push(sender(), TextOf(text));
    }
    // The text a caller handed on: the text itself, or what its builder makes.
    template <class Text> static std::string TextOf(const Text& text) {
        if constexpr (std::is_invocable_v<const Text&>) return text();
        else return std::string(text);
    }
    // How many recorded calls of that sender start with the prefix.
    static int Count(const std::string& sender, const std::string& prefix);

private:
    static void Push(std::string_view sender, std::string text) { Calls().push_back({std::string(sender), std::move(text)}); }
};
