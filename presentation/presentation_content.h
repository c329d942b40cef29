#pragma once
// The placeholder look of the world, read once from data/presentation/presentation.json:
// clip lengths, equipment colours and shapes, glow levels, effects, sounds and weather.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/math/vector.h"
#include "platform/ui/color.h"

struct AnimatorStateHolder {
    std::string name;
    float lenght = 0;
};

struct PieceShape {
    std::string mesh = "Cube";
    Vector3 offset;
    Vector3 size{1, 1, 1};
};

struct parlama {
    float taban = 0, tavan = 0, sonukSure = 1, gecisSure = 1, yanikSure = 1;
    bool yaniyor = false;
};

struct EffectLook {
    Color color{1, 1, 1, 1};
    float life = 1;
    bool ground = false;
    float radius = 1;
};

struct NumberLook {
    Color color{1, 1, 1, 1};
    int size = 22;
};

struct WeatherPreset {
    std::string name;
    Color sky, fog;
    float fogDensity = 0;
    float ambient = 1;
    std::string particles;
};

struct PresentationContent {
    std::vector<AnimatorStateHolder> clips;
    std::map<std::string, Color> families;
    std::map<std::string, PieceShape> pieces;
    std::map<std::string, Vector3> mounts;
    std::vector<parlama> parlamalar;
    std::vector<Color> glowColors;
    std::map<std::string, EffectLook> effects;
    std::vector<std::string> areaEffects;
    std::map<std::string, NumberLook> numbers;
    std::map<std::string, std::vector<std::string>> sounds;
    std::vector<WeatherPreset> weather;

    static const PresentationContent& Get();
    static void ResetForTests();

    Color Family(const std::string& key) const;
    // The piece shape whose key the item type or category begins with (e.g. "ArmorW" -> "Armor").
    const PieceShape* PieceFor(const std::string& typeOrCategory) const;
    const std::vector<std::string>& Sounds(const std::string& kind) const;
};
