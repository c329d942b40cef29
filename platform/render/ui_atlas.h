#pragma once
// One RGBA texture for everything the HUD draws: a white texel for plain quads, the sprite
// tiles and the glyphs of the text, so that a canvas is drawn in as few calls as its clip
// rectangles need. Sprites are generated until art exists: a tile in a colour taken from the
// name, with the name's initials on it. Glyphs come from the fonts of the system's packages
// (DejaVu for Latin scripts, a CJK font for the rest), rendered on first use.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/ui/color.h"

struct AtlasRect {
    int x = 0, y = 0, w = 0, h = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

struct Glyph {
    AtlasRect rect;
    int left = 0, top = 0;  // bitmap offset from the pen on the baseline (top: up)
    float advance = 0;
};

class UiAtlas {
public:
    static constexpr int kSize = 2048;
    static constexpr int kTile = 64;

    UiAtlas();
    ~UiAtlas();
    UiAtlas(const UiAtlas&) = delete;
    UiAtlas& operator=(const UiAtlas&) = delete;

    const AtlasRect& white() const { return white_; }
    const AtlasRect& Sprite(const std::string& name);
    const Glyph& GlyphFor(char32_t codepoint, int pixelSize, bool bold);
    float Ascender(int pixelSize) const;
    float LineHeight(int pixelSize) const;
    bool fontsLoaded() const;

    // The texels, row 0 at v = 0.
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    // Rows changed since the last call (an empty range when none); the caller uploads them.
    bool TakeDirtyRows(int& firstRow, int& endRow);
    // Bumped whenever the atlas was emptied and rebuilt, so that uv sets of older frames are void.
    int generation() const { return generation_; }

    static std::string Initials(const std::string& spriteName);
    static Color TileColor(const std::string& spriteName);

private:
    struct Fonts;
    bool Allocate(int w, int h, AtlasRect& out);
    void Clear();
    void Blit(const AtlasRect& r, const std::uint8_t* coverage, int pitch, Color c);
    void MarkDirty(int y0, int y1);

    std::unique_ptr<Fonts> fonts_;
    std::vector<std::uint8_t> pixels_;
    AtlasRect white_;
    int shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
    int dirty0_ = 0, dirty1_ = 0;
    int generation_ = 0;
    std::map<std::string, AtlasRect, std::less<>> sprites_;
    std::map<std::tuple<char32_t, int, bool>, Glyph> glyphs_;
};
