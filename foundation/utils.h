#pragma once
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/item.h"

class Player;
class Collider;
class SceneObject;
struct Ray;
struct RaycastHit;

// Operations shared across the system.
class Utils {
public:
    // --- item code: one ItemSlot as a 33-character text ("0" = empty) ---
    static std::string GetItemCodeFromItem(const ItemSlot& item);
    static ItemSlot GetItemFromItemCode(std::string_view itemCode);

    // The local player on a client; nullptr on a server and before the
    // player spawns. The networking code binds the lookup.
    static Player* ClientLocalPlayer();
    static std::function<Player*()>& ClientLocalPlayerHook();

    // `length` letters A-Y from the process-wide random source.
    static std::string RandomIdenfier(int32_t length);
    // "1d 1h 1m 1s" style duration text; "0s" for nothing.
    static std::string PrettySeconds(float seconds);
    static int64_t Clamp(int64_t value, int64_t min, int64_t max);
    // Fault reports show -1 as their line.
    static int32_t GetLineNumber(const std::exception&) { return -1; }
    // True when the process runs without a graphics device (the server).
    static bool IsHeadless();
    static void SetHeadless(bool headless);
    static bool IsNullOrWhiteSpace(const std::string* text);
    static bool IsNullOrWhiteSpace(std::string_view text);
    // First / last "([A-Z][a-z]*)" match, or empty.
    static std::string ParseFirstNoun(std::string_view text);
    static std::string ParseLastNoun(std::string_view text);
    // PBKDF2-HMAC-SHA1 over the UTF-8 bytes of text and salt, 10000
    // iterations, 20 bytes, upper-case hex.
    static std::string PBKDF2Hash(std::string_view text, std::string_view salt);

    // --- colliders and rays ---
    // Distance between the point of a's bounding box nearest to b's position
    // and the point of b's bounding box nearest to a's position.
    static float ClosestDistance(const Collider& a, const Collider& b);
    // The same for two objects through their main collider (the first solid
    // one, else the first trigger); an object without one counts as its
    // position. Entities pass their scene objects.
    static float ClosestDistance(const SceneObject& a, const SceneObject& b);
    // Casts the ray on the default layers while the object and everything
    // under it (inactive too) sit on "Ignore Raycast"; their layers are back
    // afterwards, hit or not.
    static bool RaycastWithout(const Ray& ray, RaycastHit& hit, SceneObject& ignore);

    // --- input ---
    static bool AnyKeyDown(const std::vector<std::string>& keys);
    static bool AnyKeyUp(const std::vector<std::string>& keys);
    static bool AnyKeyPressed(const std::vector<std::string>& keys);
    // The sign of the raw wheel axis "Mouse ScrollWheel": -1, 0 or 1.
    static float GetAxisRawScrollUniversal();
    // With exactly two touches: their distance now minus their distance one
    // frame earlier; otherwise 0.
    static float GetPinch();
    // The wheel sign with a mouse, else the pinch where touch is supported.
    static float GetZoomUniversal();
    // The input stand-in has no wheel axis and no touch-support flag: the
    // platform layer binds them here (unbound: no wheel movement; touch on).
    static std::function<float()>& MouseScrollWheelAxis();
    static bool& TouchSupported();
    // Whether the mouse pointer or any touch is over a UI element.
    static bool IsCursorOverUserInterface();
    // Whether the touch at that index is over a UI element (false for an
    // index that holds no touch).
    static bool IsTouchOverUserInterface(int touchIndex);

    // --- hooks called by method-name prefix ---
    // A hook gets the target and pointers to the caller's arguments, so it
    // may change them (a tooltip hook extends the text under construction).
    using HookArgs = std::vector<std::any>;
    struct HookMethod {
        std::string name;
        std::function<void(std::any target, HookArgs& args)> fn;
    };
    // Adds a method to a type's hook table ("Player", "Pet", "Buff", ...).
    static void RegisterMethod(const std::string& type, std::string name,
                               std::function<void(std::any target, HookArgs& args)> fn);
    // The type's methods whose names begin with the prefix, in the order they
    // were added; cached per (type, prefix) in lookup.
    static const std::vector<HookMethod>& GetMethodsByPrefix(const std::string& type, const std::string& prefix);
    // Calls each of them on the target with the arguments.
    template <class Target, class... Args>
    static void InvokeMany(const std::string& type, Target* target, const std::string& prefix, Args&&... args) {
        const auto& cached = GetMethodsByPrefix(type, prefix);
        if (cached.empty()) return;
        auto methods = cached;  // a hook may add methods, which drops the cache
        HookArgs packed{std::any(std::addressof(args))...};
        for (const auto& m : methods) m.fn(std::any(target), packed);
    }
    // Argument i of a hook call as the type the caller passed (T may be const);
    // throws std::bad_any_cast for another type, std::out_of_range for a
    // missing argument.
    template <class T>
    static T& HookArg(HookArgs& args, size_t i) {
        return *std::any_cast<T*>(args.at(i));
    }
    static void ResetHooksForTests();

private:
    static std::map<std::pair<std::string, std::string>, std::vector<HookMethod>>& lookup();
};
