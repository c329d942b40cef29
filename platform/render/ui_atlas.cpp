/*
 * Packs generated icon tiles and rendered glyphs into one square RGBA image and returns where each
 * one lies. Sprite and GlyphFor look in their caches first; on a miss they reserve room with
 * Allocate, draw into pixels_ and remember the rectangle. When the image is full they call Clear,
 * which drops every entry and raises generation_, so rectangles and references obtained earlier
 * are no longer valid. Drawing widens a range of dirty rows, which TakeDirtyRows hands over and
 * resets. FreeType supplies the letter shapes, with plain boxes in their place when no face is
 * available.
 */
#include "platform/render/ui_atlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/engine/log.h"

namespace {
// Debian's font packages; GAME_FONT_DIR may name a folder with the same file names.
const char* const kRegular[] = {"dejavu/DejaVuSans.ttf"};
const char* const kBold[] = {"dejavu/DejaVuSans-Bold.ttf"};
const char* const kCjk[] = {"wqy/wqy-microhei.ttc", "wqy/wqy-zenhei.ttc"};

// Tries every name in one folder before moving to the next, so a second-choice font in
// GAME_FONT_DIR wins over a first choice in the system folder. Each name is tried with its
// subfolder and then as a bare file name. Returns an empty string when nothing matches.
std::string FindFont(const char* const* names, std::size_t count) {
    std::vector<std::string> roots;
    if (const char* d = std::getenv("GAME_FONT_DIR")) roots.emplace_back(d);
    roots.emplace_back("/usr/share/fonts/truetype");
    for (const auto& root : roots)
        for (std::size_t i = 0; i < count; ++i) {
            std::filesystem::path p = std::filesystem::path(root) / names[i];
            // The error_code overload makes an unreadable folder count as a miss instead of
            // throwing.
            std::error_code ec;
            if (std::filesystem::exists(p, ec)) return p.string();
            std::filesystem::path flat = std::filesystem::path(root) / p.filename();
            if (std::filesystem::exists(flat, ec)) return flat.string();
        }
    return {};
}
}  // namespace

struct UiAtlas::Fonts {
    FT_Library lib = nullptr;
    FT_Face regular = nullptr, bold = nullptr, cjk = nullptr;
    Fonts() {
        // If FreeType fails to start, all faces stay null and the rest of the class takes its
        // no-font paths.
        if (FT_Init_FreeType(&lib) != 0) {
            lib = nullptr;
            return;
        }
        auto open = [&](const char* const* names, std::size_t n) -> FT_Face {
            std::string path = FindFont(names, n);
            FT_Face f = nullptr;
            if (path.empty() || FT_New_Face(lib, path.c_str(), 0, &f) != 0) return nullptr;
            return f;
        };
        regular = open(kRegular, std::size(kRegular));
        bold = open(kBold, std::size(kBold));
        cjk = open(kCjk, std::size(kCjk));
        if (!regular) Log::Warning("no DejaVu font found: text is drawn as boxes");
    }
    ~Fonts() {
        // Faces belong to the library, so they are released before it.
        for (FT_Face f : {regular, bold, cjk})
            if (f) FT_Done_Face(f);
        if (lib) FT_Done_FreeType(lib);
    }
    // The face that has the character: the asked style first, then the others.
    FT_Face FaceFor(char32_t cp, bool wantBold) {
        // Index 0 means the face lacks the character. A bold request tries bold, regular, then
        // cjk.
        for (FT_Face f : {wantBold ? bold : regular, regular, cjk})
            if (f && FT_Get_Char_Index(f, cp) != 0) return f;
        // No face has the character, so the one returned draws its own missing-glyph shape. The
        // result is null only when that face was not loaded either.
        return wantBold && bold ? bold : regular;
    }
};

UiAtlas::UiAtlas() : fonts_(std::make_unique<Fonts>()) { Clear(); }
// Defined here because destroying fonts_ needs the complete Fonts type.
UiAtlas::~UiAtlas() = default;

// Only the regular face counts; bold or cjk may still be missing when this is true.
bool UiAtlas::fontsLoaded() const { return fonts_->regular != nullptr; }

void UiAtlas::Clear() {
    pixels_.assign(static_cast<std::size_t>(kSize) * kSize * 4, 0);
    sprites_.clear();
    glyphs_.clear();
    shelfX_ = shelfY_ = shelfH_ = 0;
    // Tells holders of older rectangles that they must fetch them again.
    ++generation_;
    AtlasRect r;
    // The white block is reserved first, while the image is empty, so it always lands at the
    // origin.
    Allocate(4, 4, r);
    std::vector<std::uint8_t> full(16, 255);
    Blit(r, full.data(), 4, Color::white());
    // Sample the middle of the white block so that filtering never reaches its border.
    float c0 = (static_cast<float>(r.x) + 1.5f) / kSize, c1 = (static_cast<float>(r.y) + 1.5f) / kSize;
    white_ = r;
    white_.u0 = white_.u1 = c0;
    white_.v0 = white_.v1 = c1;
    // Blit marked only the block's own rows, but the wipe changed the whole image.
    MarkDirty(0, kSize);
}

bool UiAtlas::Allocate(int w, int h, AtlasRect& out) {
    // Shelves, with a texel of air around each entry.
    if (shelfX_ + w + 1 > kSize) {
        // The next shelf starts below the tallest entry of the current one, plus the gap.
        shelfY_ += shelfH_ + 1;
        shelfX_ = 0;
        shelfH_ = 0;
    }
    if (shelfY_ + h + 1 > kSize) return false;
    out.x = shelfX_;
    out.y = shelfY_;
    out.w = w;
    out.h = h;
    out.u0 = static_cast<float>(out.x) / kSize;
    out.v0 = static_cast<float>(out.y) / kSize;
    out.u1 = static_cast<float>(out.x + w) / kSize;
    out.v1 = static_cast<float>(out.y + h) / kSize;
    // An entry 10 wide placed at x 5 covers 5 to 14, leaves 15 empty and puts the next one at 16.
    shelfX_ += w + 1;
    shelfH_ = std::max(shelfH_, h);
    return true;
}

void UiAtlas::MarkDirty(int y0, int y1) {
    // The range is half open and equal ends mean nothing is dirty. Otherwise one span covers both:
    // rows 0-4 and 20-52 become 0-52, including the untouched rows between.
    if (dirty0_ == dirty1_) {
        dirty0_ = y0;
        dirty1_ = y1;
    } else {
        dirty0_ = std::min(dirty0_, y0);
        dirty1_ = std::max(dirty1_, y1);
    }
}

bool UiAtlas::TakeDirtyRows(int& first, int& end) {
    first = dirty0_;
    end = dirty1_;
    // Taking the range clears it, so the caller has to use the rows now; a second call returns
    // false until something is drawn.
    dirty0_ = dirty1_ = 0;
    return first != end;
}

void UiAtlas::Blit(const AtlasRect& r, const std::uint8_t* coverage, int pitch, Color c) {
    // Rows arrive top first; the atlas keeps the glyph's top at its higher v so that a quad
    // drawn with v0 at the bottom shows it upright.
    for (int row = 0; row < r.h; ++row) {
        int y = r.y + (r.h - 1 - row);
        for (int col = 0; col < r.w; ++col) {
            std::uint8_t a = coverage[row * pitch + col];
            std::uint8_t* px = &pixels_[(static_cast<std::size_t>(y) * kSize + static_cast<std::size_t>(r.x + col)) * 4];
            // The full colour is written even where coverage is 0, and only alpha carries the
            // shape, so filtering at an edge does not pull in black.
            px[0] = static_cast<std::uint8_t>(c.r * 255.0f);
            px[1] = static_cast<std::uint8_t>(c.g * 255.0f);
            px[2] = static_cast<std::uint8_t>(c.b * 255.0f);
            px[3] = static_cast<std::uint8_t>(static_cast<float>(a) * c.a);
        }
    }
    MarkDirty(r.y, r.y + r.h);
}

// Takes the first character of up to two words after removing a known prefix:
// "itemicon_fire_sword" gives "FS" and "sword_2" gives "S2". A word that begins with another
// symbol adds nothing, and the result can be empty.
std::string UiAtlas::Initials(const std::string& name) {
    std::string n = name;
    for (const char* prefix : {"itemicon_", "skillicon_"})
        if (n.rfind(prefix, 0) == 0) n = n.substr(std::char_traits<char>::length(prefix));
    std::string out;
    bool start = true;
    for (char ch : n) {
        unsigned char u = static_cast<unsigned char>(ch);
        if (ch == '_' || ch == ' ' || ch == '-' || ch == '.') {
            start = true;
            continue;
        }
        if (start && std::isalnum(u)) {
            out += static_cast<char>(std::toupper(u));
            if (out.size() == 2) break;
        }
        start = false;
    }
    if (out.empty() && !n.empty() && std::isalnum(static_cast<unsigned char>(n[0]))) out = static_cast<char>(std::toupper(static_cast<unsigned char>(n[0])));
    return out;
}

Color UiAtlas::TileColor(const std::string& name) {
    std::uint32_t h = 2166136261u;
    for (char ch : name) h = (h ^ static_cast<unsigned char>(ch)) * 16777619u;
    // The hash picks a hue in six sectors, so a name keeps its colour between runs. For a
    // remainder of 90, hue is 1.5 and x is 0.5, which gives (0.5, 1, 0) and, after mix, (0.475,
    // 0.70, 0.25).
    float hue = static_cast<float>(h % 360u) / 60.0f;
    float x = 1.0f - std::abs(std::fmod(hue, 2.0f) - 1.0f);
    float r = 0, g = 0, b = 0;
    switch (static_cast<int>(hue)) {
        case 0: r = 1; g = x; break;
        case 1: r = x; g = 1; break;
        case 2: g = 1; b = x; break;
        case 3: g = x; b = 1; break;
        case 4: r = x; b = 1; break;
        default: r = 1; b = x; break;
    }
    // Mid saturation and brightness, so that white initials read on every tile.
    auto mix = [](float v) { return 0.25f + v * 0.45f; };
    return {mix(r), mix(g), mix(b), 1.0f};
}

const AtlasRect& UiAtlas::Sprite(const std::string& name) {
    if (auto it = sprites_.find(name); it != sprites_.end()) return it->second;
    AtlasRect r;
    if (!Allocate(kTile, kTile, r)) {
        Clear();
        Allocate(kTile, kTile, r);
    }
    Color base = TileColor(name);
    std::vector<std::uint8_t> full(kTile * kTile, 255);
    // This marks the tile's rows dirty, which also covers the frame and initials written straight
    // into pixels_ below.
    Blit(r, full.data(), kTile, base);
    // A darker frame, then the initials in white.
    std::vector<std::uint8_t> frame(kTile * kTile, 0);
    for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile; ++x)
            if (x < 3 || y < 3 || x >= kTile - 3 || y >= kTile - 3) frame[static_cast<std::size_t>(y * kTile + x)] = 255;
    for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile; ++x)
            if (frame[static_cast<std::size_t>(y * kTile + x)]) {
                std::uint8_t* px = &pixels_[(static_cast<std::size_t>(r.y + y) * kSize + static_cast<std::size_t>(r.x + x)) * 4];
                for (int k = 0; k < 3; ++k) px[k] = static_cast<std::uint8_t>(px[k] * 0.55f);
            }
    std::string initials = Initials(name);
    if (fonts_->bold || fonts_->regular) {
        FT_Face f = fonts_->bold ? fonts_->bold : fonts_->regular;
        FT_Set_Pixel_Sizes(f, 0, 30);
        int width = 0;
        // A first pass only adds up advances, so that the text can be centred before drawing.
        // FreeType gives them in 1/64 pixel, hence the shift: 1280 is 20 pixels.
        for (char ch : initials)
            if (FT_Load_Char(f, static_cast<FT_ULong>(static_cast<unsigned char>(ch)), FT_LOAD_DEFAULT) == 0)
                width += static_cast<int>(f->glyph->advance.x >> 6);
        int pen = (kTile - width) / 2;
        int baseline = kTile / 2 - 11;  // from the bottom
        for (char ch : initials) {
            if (FT_Load_Char(f, static_cast<FT_ULong>(static_cast<unsigned char>(ch)), FT_LOAD_RENDER) != 0) continue;
            const FT_Bitmap& bm = f->glyph->bitmap;
            for (unsigned row = 0; row < bm.rows; ++row)
                for (unsigned col = 0; col < bm.width; ++col) {
                    int x = pen + f->glyph->bitmap_left + static_cast<int>(col);
                    // Tile rows count upward from the bottom while bitmap rows count downward, so
                    // row 0 of a glyph with top 22 lands 21 rows above the baseline.
                    int y = baseline + f->glyph->bitmap_top - 1 - static_cast<int>(row);
                    // Clipping to the tile keeps wide initials from painting over neighbouring
                    // entries.
                    if (x < 0 || y < 0 || x >= kTile || y >= kTile) continue;
                    float a = static_cast<float>(bm.buffer[row * static_cast<unsigned>(bm.pitch) + col]) / 255.0f;
                    std::uint8_t* px = &pixels_[(static_cast<std::size_t>(r.y + y) * kSize + static_cast<std::size_t>(r.x + x)) * 4];
                    // Coverage blends the tile colour towards white; alpha stays as Blit left it.
                    for (int k = 0; k < 3; ++k) px[k] = static_cast<std::uint8_t>(static_cast<float>(px[k]) * (1 - a) + 255.0f * a);
                }
            pen += static_cast<int>(f->glyph->advance.x >> 6);
        }
    }
    return sprites_.emplace(name, r).first->second;
}

const Glyph& UiAtlas::GlyphFor(char32_t cp, int px, bool bold) {
    // Clamping before the key is built lets sizes 200 and 300 share one entry.
    px = std::clamp(px, 4, 200);
    auto key = std::make_tuple(cp, px, bold);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    Glyph g;
    FT_Face f = fonts_->FaceFor(cp, bold);
    if (!f) {
        // No font: a box of the fixed metric.
        g.advance = static_cast<float>(px) * 0.5f;
        // At 18 px the box is 7 by 12 with an advance of 9, standing on the baseline because top
        // equals its height. A space gets only the advance.
        int w = std::max(1, px / 2 - 2), h = std::max(1, px * 2 / 3);
        if (cp != U' ' && Allocate(w, h, g.rect)) {
            std::vector<std::uint8_t> box(static_cast<std::size_t>(w * h), 255);
            Blit(g.rect, box.data(), w, Color::white());
            g.top = h;
        }
        return glyphs_.emplace(key, g).first->second;
    }
    // Sprite sets its own size on the same faces, so the size must be set again before each load.
    FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(px));
    if (FT_Load_Char(f, cp, FT_LOAD_RENDER) == 0) {
        const FT_Bitmap& bm = f->glyph->bitmap;
        g.advance = static_cast<float>(f->glyph->advance.x) / 64.0f;
        g.left = f->glyph->bitmap_left;
        g.top = f->glyph->bitmap_top;
        // A blank glyph such as a space keeps its advance but takes no room.
        if (bm.width > 0 && bm.rows > 0) {
            int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
            if (!Allocate(w, h, g.rect)) {
                // The bitmap belongs to the face, so it survives the wipe and can still be copied
                // afterwards.
                Clear();
                Allocate(w, h, g.rect);
            }
            Blit(g.rect, bm.buffer, bm.pitch, Color::white());
        }
    }
    // A glyph that failed to load is cached too, so it is not tried again until the next Clear.
    return glyphs_.emplace(key, g).first->second;
}

float UiAtlas::Ascender(int px) const {
    FT_Face f = fonts_->regular;
    if (!f) return static_cast<float>(px) * 0.8f;
    // The face stores its ascender in design units: 1536 of 2048 at 16 px gives 12. Bold and cjk
    // text get this same value.
    return static_cast<float>(f->ascender) / static_cast<float>(f->units_per_EM) * static_cast<float>(px);
}

// A fixed ratio independent of the font: 20 px gives 24.
float UiAtlas::LineHeight(int px) const { return static_cast<float>(px) * 1.2f; }
