#pragma once
#include <string>
#include <vector>

enum class ShadowQuality { Disable, HardOnly, All };
enum class ShadowResolution { Low = 0, Medium = 1, High = 2, VeryHigh = 3 };

// Graphics quality for the whole process: the preset in use and the values the settings
// panels change on top of it.
class QualitySettings {
public:
    static const std::vector<std::string>& names();
    static int GetQualityLevel();
    // Out-of-range levels are clamped to the list.
    static void SetQualityLevel(int level);
    static ShadowQuality shadows();
    static void SetShadows(ShadowQuality q);
    static ShadowResolution shadowResolution();
    static void SetShadowResolution(ShadowResolution r);
    // 0 = full-size textures, 1 = half, ...; clamped to 0..3.
    static int globalTextureMipmapLimit();
    static void SetGlobalTextureMipmapLimit(int limit);
    static float resolutionScalingFixedDPIFactor();
    static void SetResolutionScalingFixedDPIFactor(float f);
    // How far the world is drawn, in metres, by the level in use (Low 60 ... Ultra 250).
    static float drawDistance();
    // The share of the window's pixels the world and HUD are drawn at (0.25..1), scaled up
    // to the window ("ResolutionCarpan").
    static float resolutionScale();
    static void SetResolutionScale(float scale);
    static int vSyncCount();
    static void SetVSyncCount(int n);
    static void ResetForTests();
};

struct Resolution {
    int width = 0;
    int height = 0;
    friend bool operator==(const Resolution&, const Resolution&) = default;
};

// The render resolution. Setting it changes the screen size that the UI and cameras see.
class Display {
public:
    // Throws std::invalid_argument unless both sizes are positive.
    static void SetResolution(int width, int height, bool fullScreen);
    static Resolution currentResolution();
    // The device's supported resolutions (tests set them).
    static const std::vector<Resolution>& resolutions();
    static void SetResolutions(std::vector<Resolution> list);
    static void ResetForTests();
};
