#include "engine/backend/sdl/sdl_draw.h"

#include "engine/backend/sdl/drawn_poses.h"
#include "engine/backend/sdl/soft_raster.h"

#include <SDL_image.h>
#include <SDL_ttf.h>
#ifndef __EMSCRIPTEN__
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <cmath>
#include <future>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/render/debug_draw.h"
#include "engine/render/post_processing.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_text_layout.h"

namespace eng::sdl {

namespace {

constexpr int kCell = 128;            // shape atlas cell size
constexpr int kGlyphPx = 64;          // glyph rasterisation size
constexpr int kAtlasSize = 2048;      // the glyph atlas's largest size
constexpr int kFirstAtlasSize = 512;  // and its first: enough for the game's first screens

enum Cell { kSquareCell = 0, kRoundCell = 1, kCircleCell = 2, kRingCell = 3, kVignetteCell = 4 };
constexpr int kCells = 5;
constexpr int kLevels = 4;  // shape cells at 128, 64, 32 and 16 texels
constexpr int kAtlasW = kCell * kCells;
constexpr int kAtlasH = kCell + (64 + 2) + (32 + 2) + (16 + 2);

// Texel rect of a round shape's cell at a smaller level (1: 64, 2: 32, 3: 16 texels); each
// cell has a one-texel transparent gutter around it.
SDL_FRect LevelRect(int cell, int level) {
    int size = kCell >> level;
    int y = kCell;
    for (int l = 1; l < level; ++l) y += (kCell >> l) + 2;
    return {static_cast<float>(1 + cell * (size + 2)), static_cast<float>(y + 1),
            static_cast<float>(size), static_cast<float>(size)};
}

uint32_t NextCodepoint(std::string_view s, size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    if (i + static_cast<size_t>(len) > s.size()) len = 1;
    uint32_t cp = len == 1 ? b : b & (0xFF >> (len + 1));
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += static_cast<size_t>(len);
    return cp;
}

#ifdef __EMSCRIPTEN__
// A browser has no font look-up: the page's data package carries the text font at BB_WEB_FONT.
std::string FindFont() {
    return BB_WEB_FONT;
}
#else
std::string FindFontUncached();
// The font file is looked up once per process, on a thread of its own so that the look-up can
// run while the window opens; fontconfig is shut down after the look-up so that it holds no
// memory for the rest of the run. The future hands the path over to every reader.
const std::shared_future<std::string>& FontLookup() {
    static const std::shared_future<std::string> lookup =
        std::async(std::launch::async, FindFontUncached).share();
    return lookup;
}
std::string FindFont() {
    return FontLookup().get();
}

std::string FindFontUncached() {
    std::string result;
    if (!FcInit()) return result;
    for (const char* family : {"WenQuanYi Micro Hei", "DejaVu Sans"}) {
        FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(family));
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult res;
        FcPattern* match = FcFontMatch(nullptr, pat, &res);
        if (match) {
            FcChar8* file = nullptr;
            FcChar8* fam = nullptr;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
                FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch) {
                std::string f(reinterpret_cast<char*>(fam));
                if (f.find(family) != std::string::npos || result.empty())
                    result = reinterpret_cast<char*>(file);
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pat);
        if (!result.empty() && std::string(family) == "WenQuanYi Micro Hei" &&
            result.find("wqy") != std::string::npos)
            break;
    }
    FcFini();
    return result;
}
#endif

struct Glyph {
    SDL_FRect uv;  // in pixels of the atlas
    float w = 0, h = 0, advance = 0, bearingX = 0, top = 0;
    bool rendered = false;  // its picture is in the atlas (or it has none)
};

// A texture on whichever target the drawer has: an SDL texture, or texels for the software
// rasteriser.
struct Tex {
    SDL_Texture* sdl = nullptr;
    std::unique_ptr<SoftTexture> soft;
    int w = 0, h = 0;
    ~Tex() {
        if (sdl) SDL_DestroyTexture(sdl);
    }
};

}  // namespace

void PrefetchFont() {
#ifndef __EMSCRIPTEN__
    (void)FontLookup();
#endif
}

struct SceneDrawer::Impl {
    SDL_Renderer* r = nullptr;
    SoftRaster* soft = nullptr;
    std::unique_ptr<Tex> shapes;
    std::unique_ptr<Tex> glyphs;
    TTF_Font* font = nullptr;
    int ascent = 0, lineSkip = 0;
    std::unordered_map<uint32_t, Glyph> glyphMap;
    int penX = 0, penY = 0, rowH = 0;  // the next glyph cell; rowH: the tallest of its row
    std::vector<uint32_t> cellTexels;  // one glyph cell with its border, being uploaded
    int renderedGlyphs = 0;
    // The atlas's texels as uploaded (transparent where no glyph is), kept to fill the larger
    // texture that replaces the atlas when it is full.
    std::vector<uint32_t> atlasTexels;
    // Atlases replaced during the frame being drawn. What the frame recorded before a grow
    // still samples them: the rasteriser reads them when its EndFrame draws the frame, SDL's
    // renderer when the host presents it (or reads it back for a screenshot). They are
    // released when the next frame begins, so no recorded draw outlives its texture.
    std::vector<std::unique_ptr<Tex>> retired;
    std::unordered_map<std::string, std::unique_ptr<Tex>> pictures;
    std::vector<SDL_Vertex> verts;
    std::vector<int> idx;
    Tex* batchTex = nullptr;
    int W = 0, H = 0;
    // camera
    float ppu = 1, camX = 0, camY = 0;
    struct Item {
        int order;
        float z;
        uint32_t seq;
        Renderer* r;
        Vector3 pos;  // world position where it is drawn, computed once per frame
        bool moved;   // drawn elsewhere than its transform is (between fixed steps)
    };
    bool interpolate = false;  // draw bodies between their last two fixed steps
    std::vector<Item> items;
    std::vector<Graphic*> uiList;
    // Bottom-left pixel of the screen area of the canvas being drawn.
    float uiLeft = 0, uiBottom = 0;
    std::vector<Canvas*> canvases;

    Impl(SDL_Renderer* rr, SoftRaster* sr) : r(rr), soft(sr) {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        BuildShapeAtlas();
        if (!TTF_WasInit()) TTF_Init();
        std::string path = FindFont();
        if (!path.empty()) font = TTF_OpenFont(path.c_str(), kGlyphPx);
        if (!font) {
            Debug::LogError(
                "No font found for text (looked for WenQuanYi Micro Hei and DejaVu Sans through "
                "fontconfig); "
                "install fonts-wqy-microhei. Text is not drawn.");
        } else {
            ascent = TTF_FontAscent(font);
            lineSkip = TTF_FontLineSkip(font);
            glyphs = MakeTex(kFirstAtlasSize, kFirstAtlasSize, nullptr, kFirstAtlasSize * 4, false);
            atlasTexels.assign(static_cast<size_t>(kFirstAtlasSize) * kFirstAtlasSize, 0);
        }
        verts.reserve(1 << 16);
        idx.reserve(1 << 17);
        items.reserve(4096);
    }
    ~Impl() {
        if (font) TTF_CloseFont(font);
    }

    // Texels in SDL_PIXELFORMAT_ABGR8888 (bytes R, G, B, A in memory); null: transparent, or
    // with `clear` false left as the renderer makes them, for a texture whose every sampled
    // texel is written before it is drawn (the glyph atlas).
    std::unique_ptr<Tex> MakeTex(int w, int h, const void* pixels, int pitch, bool clear = true) {
        auto t = std::make_unique<Tex>();
        t->w = w;
        t->h = h;
        if (soft) {
            t->soft = std::make_unique<SoftTexture>(w, h, static_cast<const uint32_t*>(pixels),
                                                    pitch, soft->bgra());
            return t;
        }
        t->sdl = SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
        if (!t->sdl) return nullptr;
        if (pixels) {
            SDL_UpdateTexture(t->sdl, nullptr, pixels, pitch);
        } else if (clear) {
            // SDL leaves new texels undefined; clear in bands to keep the buffer small.
            std::vector<uint32_t> clear(static_cast<size_t>(w) * 64, 0);
            for (int y = 0; y < h; y += 64) {
                SDL_Rect rc{0, y, w, std::min(64, h - y)};
                SDL_UpdateTexture(t->sdl, &rc, clear.data(), w * 4);
            }
        }
        SDL_SetTextureBlendMode(t->sdl, SDL_BLENDMODE_BLEND);
        return t;
    }
    void UpdateTex(Tex& t, const SDL_Rect& rc, const void* pixels, int pitch) {
        if (t.soft)
            t.soft->Update(rc, pixels, pitch);
        else if (t.sdl)
            SDL_UpdateTexture(t.sdl, &rc, pixels, pitch);
    }
    // Starts a frame cleared to `c`: the previous frame has been drawn and presented, so the
    // atlases it replaced are released here.
    void BeginFrame(SDL_Color c) {
        retired.clear();
        if (soft) {
            soft->BeginFrame(c);
            return;
        }
        SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
        SDL_RenderClear(r);
    }
    void EndFrame() {
        Flush();
        if (soft) soft->EndFrame();
    }

    // Coverage of a shape at a point in the shape's own frame (-1..1 across the drawn quad),
    // with an edge ramp `ramp` wide (in the same units). The outline sits just inside the quad
    // so its soft edge is never cut off.
    static float ShapeCoverage(int cell, float nx, float ny, float ramp) {
        const float rad = 62.5f / 63.0f;
        float d = std::sqrt(nx * nx + ny * ny);
        switch (cell) {
            case kSquareCell:
                return 1;
            case kCircleCell:
                return (rad - d) / ramp + 0.5f;
            case kRingCell:
                return std::min(rad - d, d - rad * (1 - 0.18f)) / ramp + 0.5f;
            case kRoundCell: {
                // Corner radius a fifth of the size.
                const float cr = 25.6f / 63.0f;
                float qx = std::max(std::fabs(nx) - (rad - cr), 0.0f),
                      qy = std::max(std::fabs(ny) - (rad - cr), 0.0f);
                return (cr - std::sqrt(qx * qx + qy * qy)) / ramp + 0.5f;
            }
            default: {
                // Vignette: clear in the middle, darkening smoothly towards edges and corners.
                float v = std::clamp((d / 1.41421f - 0.35f) / 0.65f, 0.0f, 1.0f);
                return v * v * (3 - 2 * v);
            }
        }
    }

    // The shape atlas: every shape at 128 texels, and the round shapes again at 64, 32 and 16
    // texels (each with a transparent gutter), so a small shape is sampled from a cell near its
    // drawn size: smooth edges at every size and a small working set.
    void BuildShapeAtlas() {
        std::vector<uint32_t> px(static_cast<size_t>(kAtlasW) * kAtlasH, 0);
        auto put = [&](int x, int y, float a) {
            uint32_t alpha = static_cast<uint32_t>(std::clamp(a, 0.0f, 1.0f) * 255.0f + 0.5f);
            px[static_cast<size_t>(y) * kAtlasW + x] = (alpha << 24) | 0x00FFFFFFu;
        };
        // Level 0: the quad maps to texels 1..127 of a cell (63 texels per unit of the frame).
        for (int cell = 0; cell < kCells; ++cell)
            for (int y = 0; y < kCell; ++y)
                for (int x = 0; x < kCell; ++x)
                    put(cell * kCell + x, y,
                        ShapeCoverage(cell, (x + 0.5f - 64) / 63.0f, (y + 0.5f - 64) / 63.0f,
                                      1 / 63.0f));
        // Smaller levels: the quad maps to the whole S x S cell.
        for (int level = 1; level < kLevels; ++level)
            for (int cell : {kRoundCell, kCircleCell, kRingCell}) {
                SDL_FRect r = LevelRect(cell, level);
                const float half = r.w / 2;
                for (int y = 0; y < static_cast<int>(r.h); ++y)
                    for (int x = 0; x < static_cast<int>(r.w); ++x)
                        put(static_cast<int>(r.x) + x, static_cast<int>(r.y) + y,
                            ShapeCoverage(cell, (x + 0.5f - half) / half, (y + 0.5f - half) / half,
                                          1 / half));
            }
        // White texels with coverage in alpha: the same word in ARGB and ABGR order.
        shapes = MakeTex(kAtlasW, kAtlasH, px.data(), kAtlasW * 4);
    }

    // A glyph's metrics, read once per code point; laying text out needs nothing more, so
    // glyphs that are measured but not drawn (hidden panels, text wider than it is shown) are
    // never rendered. Null without a font.
    Glyph* GetMetrics(uint32_t cp) {
        auto it = glyphMap.find(cp);
        if (it != glyphMap.end()) return &it->second;
        if (!font) return nullptr;
        Glyph g;
        int minx, maxx, miny, maxy, adv;
        if (TTF_GlyphMetrics32(font, cp, &minx, &maxx, &miny, &maxy, &adv) != 0) {
            g.rendered = true;  // nothing to draw
        } else {
            g.advance = static_cast<float>(adv);
        }
        return &(glyphMap[cp] = g);
    }

    // Replaces the full glyph atlas with one twice as wide and high holding the same glyphs at
    // the same texels, uploaded once (false when no texture could be made: the atlas stays).
    // What was batched with the old atlas is submitted first, with texture coordinates of the
    // old size, and the old atlas is kept (`retired`) until this frame is drawn.
    bool GrowAtlas() {
        Flush();
        batchTex = nullptr;
        const int old = glyphs->w, size = old * 2;
        std::vector<uint32_t> texels(static_cast<size_t>(size) * size, 0);
        for (int y = 0; y < old; ++y)
            std::copy_n(atlasTexels.begin() + static_cast<size_t>(y) * old, old,
                        texels.begin() + static_cast<size_t>(y) * size);
        std::unique_ptr<Tex> bigger = MakeTex(size, size, texels.data(), size * 4);
        if (!bigger) return false;
        retired.push_back(std::move(glyphs));
        glyphs = std::move(bigger);
        atlasTexels = std::move(texels);
        return true;
    }

    // A glyph ready to draw: rendered into the atlas the first time it is drawn. Each glyph
    // sits in a cell with a one-texel transparent border of its own, so bilinear sampling at
    // its edges reads only texels that were written, and the rest of the atlas is never
    // cleared (the texture is made without texels).
    const Glyph* GetGlyph(uint32_t cp) {
        Glyph* g = GetMetrics(cp);
        if (!g || g->rendered) return g;
        g->rendered = true;
        SDL_Surface* s = cp > 32 && glyphs
                             ? TTF_RenderGlyph32_Blended(font, cp, SDL_Color{255, 255, 255, 255})
                             : nullptr;
        if (!s) return g;
        SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);
        SDL_FreeSurface(s);
        if (!conv) return g;
        const int cw = conv->w + 2, ch = conv->h + 2;
        if (penX + cw > glyphs->w) {
            penX = 0;
            penY += rowH;
            rowH = 0;
        }
        while ((penY + ch > glyphs->h || cw > glyphs->w) && glyphs->w < kAtlasSize && GrowAtlas()) {
        }
        if (penY + ch <= glyphs->h && cw <= glyphs->w) {
            cellTexels.assign(static_cast<size_t>(cw) * ch, 0);
            for (int y = 0; y < conv->h; ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(
                    static_cast<const uint8_t*>(conv->pixels) + y * conv->pitch);
                std::copy(row, row + conv->w, cellTexels.begin() + (y + 1) * cw + 1);
            }
            SDL_Rect dst{penX, penY, cw, ch};
            UpdateTex(*glyphs, dst, cellTexels.data(), cw * 4);
            for (int y = 0; y < ch; ++y)
                std::copy_n(cellTexels.begin() + y * cw, cw,
                            atlasTexels.begin() + static_cast<size_t>(penY + y) * glyphs->w + penX);
            g->uv = {static_cast<float>(penX + 1), static_cast<float>(penY + 1),
                     static_cast<float>(conv->w), static_cast<float>(conv->h)};
            g->w = static_cast<float>(conv->w);
            g->h = static_cast<float>(conv->h);
            ++renderedGlyphs;
            penX += cw;
            rowH = std::max(rowH, ch);
        }
        SDL_FreeSurface(conv);
        return g;
    }

    // ---- batching ----
    void Use(Tex* t) {
        if (t != batchTex) {
            Flush();
            batchTex = t;
        }
    }
    void Flush() {
        if (!verts.empty() && batchTex) {
            if (soft)
                soft->Submit(batchTex->soft.get(), verts.data(), static_cast<int>(verts.size()),
                             idx.data(), static_cast<int>(idx.size()));
            else
                SDL_RenderGeometry(r, batchTex->sdl, verts.data(), static_cast<int>(verts.size()),
                                   idx.data(), static_cast<int>(idx.size()));
        }
        verts.clear();
        idx.clear();
    }
    static SDL_Color C(Color c, float alphaMul = 1) {
        auto u = [](float v) {
            return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
        };
        return {u(c.r), u(c.g), u(c.b), u(c.a * alphaMul)};
    }
    // Quad from four screen corners with texture rect (pixels) in `tex` of size tw x th.
    void Quad(SDL_FPoint p0, SDL_FPoint p1, SDL_FPoint p2, SDL_FPoint p3, SDL_FRect uv, float tw,
              float th, SDL_Color col) {
        int base = static_cast<int>(verts.size());
        float u0 = uv.x / tw, v0 = uv.y / th, u1 = (uv.x + uv.w) / tw, v1 = (uv.y + uv.h) / th;
        verts.push_back({p0, col, {u0, v0}});
        verts.push_back({p1, col, {u1, v0}});
        verts.push_back({p2, col, {u1, v1}});
        verts.push_back({p3, col, {u0, v1}});
        for (int k : {0, 1, 2, 0, 2, 3}) idx.push_back(base + k);
    }
    // The cell to sample for a shape drawn `px` pixels across: the smallest level at least
    // that large (the square and the vignette have the 128-texel level only).
    static SDL_FRect CellUV(int cell, float px) {
        if (cell == kRoundCell || cell == kCircleCell || cell == kRingCell)
            for (int level = kLevels - 1; level >= 1; --level)
                if (static_cast<float>(kCell >> level) >= px) return LevelRect(cell, level);
        return CellUV(cell);
    }
    static SDL_FRect CellUV(int cell, bool solidCentre = false) {
        if (solidCentre) return {cell * kCell + kCell / 2.0f - 1, kCell / 2.0f - 1, 2, 2};
        // Inset by a pixel: linear filtering must not sample the neighbouring cell.
        return {static_cast<float>(cell * kCell) + 1, 1, static_cast<float>(kCell) - 2,
                static_cast<float>(kCell) - 2};
    }
    void ShapeRect(float cx, float cy, float w, float h, float angleRad, int cell, SDL_Color col) {
        Use(shapes.get());
        float c = std::cos(angleRad), s = std::sin(angleRad);
        auto P = [&](float x, float y) {
            return SDL_FPoint{cx + x * c - y * s, cy + x * s + y * c};
        };
        Quad(P(-w / 2, -h / 2), P(w / 2, -h / 2), P(w / 2, h / 2), P(-w / 2, h / 2),
             CellUV(cell, std::max(std::fabs(w), std::fabs(h))), kAtlasW, kAtlasH, col);
    }
    // Solid segment strip between two points with widths.
    void Segment(SDL_FPoint a, SDL_FPoint b, float wa, float wb, SDL_Color ca, SDL_Color cb) {
        Use(shapes.get());
        float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
        if (len < 1e-3f) return;
        float nx = -dy / len, ny = dx / len;
        int base = static_cast<int>(verts.size());
        SDL_FRect uv = CellUV(kSquareCell, true);
        SDL_FPoint t{(uv.x + 1) / kAtlasW, (uv.y + 1) / kAtlasH};
        verts.push_back({{a.x + nx * wa / 2, a.y + ny * wa / 2}, ca, t});
        verts.push_back({{b.x + nx * wb / 2, b.y + ny * wb / 2}, cb, t});
        verts.push_back({{b.x - nx * wb / 2, b.y - ny * wb / 2}, cb, t});
        verts.push_back({{a.x - nx * wa / 2, a.y - ny * wa / 2}, ca, t});
        for (int k : {0, 1, 2, 0, 2, 3}) idx.push_back(base + k);
    }

    // Solid triangle from a base `wa` wide, centred on `a` and across the line to `tip`, to
    // the point `tip`.
    void Wedge(SDL_FPoint a, SDL_FPoint tip, float wa, SDL_Color ca, SDL_Color ctip) {
        Use(shapes.get());
        float dx = tip.x - a.x, dy = tip.y - a.y, len = std::sqrt(dx * dx + dy * dy);
        if (len < 1e-3f) return;
        float nx = -dy / len, ny = dx / len;
        int base = static_cast<int>(verts.size());
        SDL_FRect uv = CellUV(kSquareCell, true);
        SDL_FPoint t{(uv.x + 1) / kAtlasW, (uv.y + 1) / kAtlasH};
        verts.push_back({{a.x + nx * wa / 2, a.y + ny * wa / 2}, ca, t});
        verts.push_back({tip, ctip, t});
        verts.push_back({{a.x - nx * wa / 2, a.y - ny * wa / 2}, ca, t});
        for (int k : {0, 1, 2}) idx.push_back(base + k);
    }

    // ---- text ----
    float Measure(std::string_view s, float scale) {
        float w = 0;
        for (size_t i = 0; i < s.size();) {
            uint32_t cp = NextCodepoint(s, i);
            if (const Glyph* g = GetMetrics(cp)) w += g->advance * scale;
        }
        return w;
    }
    // Draws one line with its left end at x and its baseline at y (pixels).
    void TextLine(std::string_view s, float x, float baseline, float scale, SDL_Color col) {
        if (!glyphs) return;
        for (size_t i = 0; i < s.size();) {
            uint32_t cp = NextCodepoint(s, i);
            const Glyph* g = GetGlyph(cp);
            if (!g) continue;
            if (g->w > 0) {
                Use(glyphs.get());
                float top = baseline - ascent * scale;
                Quad({x, top}, {x + g->w * scale, top}, {x + g->w * scale, top + g->h * scale},
                     {x, top + g->h * scale}, g->uv, static_cast<float>(glyphs->w),
                     static_cast<float>(glyphs->h), col);
            }
            x += g->advance * scale;
        }
    }
    // Splits text into lines that fit `maxW` pixels (0: no wrapping), breaking at spaces and
    // between CJK characters.
    void Wrap(std::string_view text, float scale, float maxW, std::vector<std::string_view>& out) {
        out.clear();
        size_t lineStart = 0;
        while (lineStart <= text.size()) {
            size_t nl = text.find('\n', lineStart);
            std::string_view para = text.substr(
                lineStart, nl == std::string_view::npos ? std::string_view::npos : nl - lineStart);
            if (maxW <= 0) {
                out.push_back(para);
            } else {
                size_t start = 0;
                while (start < para.size() || (start == 0 && para.empty())) {
                    if (para.empty()) {
                        out.push_back(para);
                        break;
                    }
                    float w = 0;
                    size_t i = start, lastBreak = std::string_view::npos;
                    while (i < para.size()) {
                        size_t before = i;
                        uint32_t cp = NextCodepoint(para, i);
                        const Glyph* g = GetMetrics(cp);
                        float adv = g ? g->advance * scale : 0;
                        if (cp == ' ')
                            lastBreak = before;
                        else if (cp >= 0x2E80)
                            lastBreak = before;  // break before a CJK character
                        if (w + adv > maxW && before > start) {
                            size_t cut = (lastBreak != std::string_view::npos && lastBreak > start)
                                             ? lastBreak
                                             : before;
                            i = cut;
                            break;
                        }
                        w += adv;
                    }
                    out.push_back(para.substr(start, i - start));
                    start = i;
                    while (start < para.size() && para[start] == ' ') ++start;
                }
            }
            if (nl == std::string_view::npos) break;
            lineStart = nl + 1;
        }
    }
    std::vector<std::string_view> lines;
    // Wrapped lines of `text` aligned in the pixel box (x0, y0)-(x1, y1), top-left origin.
    void TextBlock(std::string_view text, float scale, float x0, float y0, float x1, float y1,
                   TextAnchor align, float wrapWidth, SDL_Color col) {
        Wrap(text, scale, wrapWidth, lines);
        float lineH = lineSkip * scale, total = lineH * static_cast<float>(lines.size());
        int a = static_cast<int>(align);
        int row = a / 3, colA = a % 3;
        float top = row == 0 ? y0 : row == 1 ? (y0 + y1 - total) / 2 : y1 - total;
        for (size_t i = 0; i < lines.size(); ++i) {
            float w = Measure(lines[i], scale);
            float x = colA == 0 ? x0 : colA == 1 ? (x0 + x1 - w) / 2 : x1 - w;
            TextLine(lines[i], x, top + lineH * static_cast<float>(i) + ascent * scale, scale, col);
        }
    }

    // ---- world ----
    SDL_FPoint W2S(Vector3 p) const {
        return {(p.x - camX) * ppu + W / 2.0f, H / 2.0f - (p.y - camY) * ppu};
    }

    void DrawWorld() {
        Camera* cam = Camera::main();
        float size = cam ? cam->orthographicSize : 5.0f;
        ppu = H / (2.0f * size);
        Vector3 cp = cam ? cam->transform()->position() : Vector3{};
        camX = cp.x;
        camY = cp.y;
        items.clear();
        uint32_t seq = 0;
        DrawnPoses* poses = interpolate ? DrawnPoses::GetOrCreate() : nullptr;
        for (Renderer* rr : Renderer::All()) {
            if (!rr->isActiveAndEnabled()) continue;
            const Vector3 pos = rr->transform()->position();
            const Vector3 drawn = poses ? poses->DrawnPosition(rr, pos) : pos;
            items.push_back({rr->sortingOrder, pos.z, seq++, rr, drawn, drawn != pos});
        }
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            if (a.order != b.order) return a.order < b.order;
            if (a.z != b.z) return a.z > b.z;
            return a.seq < b.seq;
        });
        for (const Item& it : items) DrawRenderer(it.r, it.pos, it.moved);
        // Development views: debug lines over the world, one pixel wide at least.
        if (Application::isEditor()) {
            for (const auto& l : Debug::DebugLines()) {
                float wpx = std::max(1.5f, 0.03f * ppu);
                Segment(W2S(l.start), W2S(l.end), wpx, wpx, C(l.color), C(l.color));
            }
        }
        Flush();
    }

    // `moved`: `position` is where the renderer is drawn between fixed steps, not where its
    // transform is.
    void DrawRenderer(Renderer* rr, Vector3 position, bool moved) {
        Transform* t = rr->transform();
        if (rr->kind() == RenderKind::Sprite) {
            auto* s = static_cast<SpriteRenderer*>(rr);
            Vector3 sc = t->lossyScale();
            float w = s->size.x * sc.x * ppu, h = s->size.y * sc.y * ppu;
            if (std::fabs(w) < 0.05f || std::fabs(h) < 0.05f) return;
            SDL_FPoint c = W2S(position);
            Quaternion q = t->rotation();
            float ang = q == Quaternion::identity() ? 0 : -q.eulerAngles().z * kDeg2Rad;
            if (s->shape == SpriteShape::Picture) {
                DrawPicture(s->sprite, c.x, c.y, w, h, C(s->color));
                return;
            }
            int cell = s->shape == SpriteShape::Circle          ? kCircleCell
                       : s->shape == SpriteShape::Ring          ? kRingCell
                       : s->shape == SpriteShape::RoundedSquare ? kRoundCell
                                                                : kSquareCell;
            ShapeRect(c.x, c.y, w, h, ang, cell, C(s->color));
        } else if (rr->kind() == RenderKind::Text) {
            auto* tm = static_cast<TextMesh*>(rr);
            if (tm->text.empty() || !font) return;
            float scale = tm->fontSize * t->lossyScale().y * ppu / static_cast<float>(lineSkip);
            if (scale <= 0.01f) return;
            SDL_FPoint c = W2S(position);
            float w = Measure(tm->text, scale);
            const float maxW = tm->maxWidth * std::fabs(t->lossyScale().x) * ppu;
            if (tm->maxWidth > 0 && w > maxW && w > 0) {
                scale *= maxW / w;
                w = maxW;
            }
            float x = tm->alignment == TextAlignment::Left    ? c.x
                      : tm->alignment == TextAlignment::Right ? c.x - w
                                                              : c.x - w / 2;
            float baseline = c.y + (ascent - lineSkip / 2.0f) * scale;
            TextLine(tm->text, x, baseline, scale, C(tm->color));
        } else if (rr->kind() == RenderKind::Trail) {
            auto* tr = static_cast<TrailRenderer*>(rr);
            const auto& pts = tr->points();
            // Drawn behind its transform, a trail leaves out the points recorded where the
            // transform is now: they lie ahead of the drawn head.
            size_t count = pts.size();
            if (moved) {
                const Vector3 at = t->position();
                while (count > 0 && pts[count - 1].position == at) --count;
            }
            if (count == 0) return;
            // Ages count from the time its head is drawn at, so it keeps its length and fade.
            const float now =
                Time::time() -
                (moved ? (1.0f - Time::fixedStepFraction()) * Time::kFixedDeltaTime : 0.0f);
            Vector3 head = position;
            auto Width = [&](float age) {
                float f = tr->time > 0 ? std::clamp(age / tr->time, 0.0f, 1.0f) : 1;
                return (tr->startWidth + (tr->endWidth - tr->startWidth) * f) * ppu;
            };
            auto Col = [&](float age) {
                float f = tr->time > 0 ? std::clamp(age / tr->time, 0.0f, 1.0f) : 1;
                return C(Color::Lerp(tr->startColor, tr->endColor, f));
            };
            // The part of the head segment inside the opaque disc of the object's own circle,
            // drawn later over it, would be painted over: it is not filled at all.
            const float hidden = HiddenHeadRadius(tr);
            bool first = true;
            // A trail whose width and alpha both fade to zero at the end of its life vanishes
            // at one point: its tail piece is drawn as the triangle that ends there, the same
            // edges and colours as the tapered quad up to its last recorded point, and its
            // continuation to where the trail is `time` old (the oldest point is within a frame
            // of that age, so the continuation is short and almost transparent). One triangle
            // instead of two for most trails, which a GL driver that rasterises in software pays
            // for per triangle.
            const bool vanishes = tr->time > 0 && tr->endWidth == 0 && C(tr->endColor).a == 0;
            auto Emit = [&](Vector3 a, Vector3 b, float ageA, float ageB, bool tail) {
                SDL_FPoint sa = W2S(a), sb = W2S(b);
                float wa = Width(ageA), wb = Width(ageB);
                if (std::exchange(first, false) && hidden > 0) {
                    float len = std::hypot(sb.x - sa.x, sb.y - sa.y);
                    float cut = HiddenLength(wa / 2, wb / 2, len, hidden);
                    if (cut >= len) return;
                    if (cut > 0) {
                        float f = cut / len;
                        sa = {sa.x + (sb.x - sa.x) * f, sa.y + (sb.y - sa.y) * f};
                        ageA += (ageB - ageA) * f;
                        wa = Width(ageA);
                    }
                }
                // The vanishing point: along the piece, where its age reaches `time`, if that is
                // at most twice the piece's length from its head.
                const float span = ageB - ageA;
                if (tail && vanishes && span > 0 && ageB < tr->time &&
                    tr->time - ageA <= 2 * span) {
                    const float f = (tr->time - ageA) / span;
                    Wedge(sa, {sa.x + (sb.x - sa.x) * f, sa.y + (sb.y - sa.y) * f}, wa, Col(ageA),
                          Col(tr->time));
                    return;
                }
                Segment(sa, sb, wa, wb, Col(ageA), Col(ageB));
            };
            // Straight runs are merged into one tapered segment: a ball flies straight between
            // bounces, so a trail is one or two quads instead of one per recorded point (width
            // and colour are linear in age, so merging changes nothing visible).
            Vector3 segStart = head, prev = head;
            float segStartAge = 0, prevAge = 0;
            Vector3 dir{};
            for (size_t i = count; i-- > 0;) {
                Vector3 p = pts[i].position;
                float age = now - pts[i].birth;
                Vector3 d = (p - prev).normalized();
                if (d.sqrMagnitude() == 0) continue;
                if (dir.sqrMagnitude() > 0 && Vector3::Dot(d, dir) < 0.995f) {
                    Emit(segStart, prev, segStartAge, prevAge, false);
                    segStart = prev;
                    segStartAge = prevAge;
                }
                dir = (p - segStart).normalized();
                prev = p;
                prevAge = age;
            }
            if (prev != segStart) Emit(segStart, prev, segStartAge, prevAge, true);
        } else if (rr->kind() == RenderKind::Line) {
            auto* lr = static_cast<LineRenderer*>(rr);
            int n = lr->positionCount();
            for (int i = 0; i + 1 < n; ++i) {
                float f0 = n > 1 ? static_cast<float>(i) / (n - 1) : 0,
                      f1 = static_cast<float>(i + 1) / (n - 1);
                Vector3 a = lr->positions[static_cast<size_t>(i)],
                        b = lr->positions[static_cast<size_t>(i) + 1];
                if (!lr->useWorldSpace) {
                    a = t->TransformPoint(a);
                    b = t->TransformPoint(b);
                }
                Segment(W2S(a), W2S(b),
                        (lr->startWidth + (lr->endWidth - lr->startWidth) * f0) * ppu,
                        (lr->startWidth + (lr->endWidth - lr->startWidth) * f1) * ppu,
                        C(Color::Lerp(lr->startColor, lr->endColor, f0)),
                        C(Color::Lerp(lr->startColor, lr->endColor, f1)));
            }
        } else if (rr->kind() == RenderKind::Particles) {
            auto* ps = static_cast<ParticleSystem*>(rr);
            int cell = ps->particleShape == SpriteShape::Square ? kSquareCell : kCircleCell;
            for (const auto& p : ps->particles()) {
                SDL_FPoint c = W2S(p.position);
                float s = p.size * ppu;
                ShapeRect(c.x, c.y, s, s, 0, cell, C(p.color));
            }
        }
    }

    // Radius in pixels, around the trail's head, inside which the object's own circle sprite
    // is fully opaque and drawn after the trail (0: nothing of the trail is known to be hidden).
    // The disc's anti-aliased rim is left out.
    float HiddenHeadRadius(const TrailRenderer* tr) const {
        auto* s = tr->gameObject()->GetComponent<SpriteRenderer>();
        if (!s || !s->isActiveAndEnabled() || s->shape != SpriteShape::Circle ||
            s->color.a < 1.0f || s->sortingOrder <= tr->sortingOrder)
            return 0;
        Vector3 sc = s->transform()->lossyScale();
        float d = std::min(std::fabs(s->size.x * sc.x), std::fabs(s->size.y * sc.y)) * ppu;
        return std::max(0.0f, d / 2 - kDiscRim);
    }
    // Length from the head of a ribbon piece (half widths `ha` at the head and `hb` at the far
    // end, `len` long) that lies wholly inside a disc of radius `r` around the head: the piece
    // up to the cut is convex with all four corners inside the disc. 0 when the head itself
    // is wider than the disc.
    static float HiddenLength(float ha, float hb, float len, float r) {
        if (ha > r || len <= 0) return 0;
        // Corner at distance d: d^2 + (ha - k d)^2 <= r^2, with k the taper per pixel.
        const float k = (ha - hb) / len;
        const float a = 1 + k * k, b = -2 * ha * k, c = ha * ha - r * r;
        const float disc = b * b - 4 * a * c;
        return disc < 0 ? 0 : std::max(0.0f, (-b + std::sqrt(disc)) / (2 * a));
    }
    static constexpr float kDiscRim = 1.5f;

    void DrawPicture(const std::string& name, float cx, float cy, float w, float h, SDL_Color col) {
        auto it = pictures.find(name);
        if (it == pictures.end()) {
            std::string path = Application::dataPath() + "/pictures/" + name + ".png";
            std::unique_ptr<Tex> tex;
            if (SDL_Surface* loaded = IMG_Load(path.c_str())) {
                if (SDL_Surface* conv =
                        SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0)) {
                    tex = MakeTex(conv->w, conv->h, conv->pixels, conv->pitch);
                    SDL_FreeSurface(conv);
                }
                SDL_FreeSurface(loaded);
            }
            if (!tex) Debug::LogWarning("Picture not found: " + path);
            it = pictures.emplace(name, std::move(tex)).first;
        }
        if (!it->second) return;
        int tw = it->second->w, th = it->second->h;
        Use(it->second.get());
        Quad({cx - w / 2, cy - h / 2}, {cx + w / 2, cy - h / 2}, {cx + w / 2, cy + h / 2},
             {cx - w / 2, cy + h / 2}, {0, 0, static_cast<float>(tw), static_cast<float>(th)},
             static_cast<float>(tw), static_cast<float>(th), col);
    }

    // ---- interface ----
    void CollectGraphics(Transform* t) {
        GameObject* go = t->gameObject();
        if (!go->activeInHierarchy()) return;
        for (auto& c : go->components())
            if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->enabled()) uiList.push_back(g);
        for (Transform* ch : t->children()) CollectGraphics(ch);
    }

    void DrawInterface() {
        canvases.assign(Canvas::All().begin(),
                        Canvas::All().end());  // kept: no per-frame allocation
        // Insertion sort: stable, in place (std::stable_sort would take a buffer every frame).
        for (size_t a = 1; a < canvases.size(); ++a)
            for (size_t b = a; b > 0 && canvases[b - 1]->sortingOrder > canvases[b]->sortingOrder;
                 --b)
                std::swap(canvases[b - 1], canvases[b]);
        for (Canvas* cv : canvases) {
            if (!cv->isActiveAndEnabled()) continue;
            // Canvas units -> pixels of the canvas's screen area (letterboxed when wide).
            const float k = cv->scaleFactor();
            const Rect area = cv->screenArea();
            uiLeft = area.x;
            uiBottom = area.y;
            uiList.clear();
            CollectGraphics(cv->transform());
            for (Graphic* g : uiList) DrawGraphic(g, k);
        }
        Flush();
    }

    void DrawGraphic(Graphic* g, float k) {
        RectTransform* rt = g->rectTransform();
        if (!rt) return;
        Rect rc = rt->CanvasRect();
        float alpha = g->EffectiveAlpha();
        if (alpha <= 0.001f) return;
        Color col = g->color;
        col.a = alpha;
        // Canvas units, origin bottom-left -> pixels, origin top-left.
        float x0 = uiLeft + rc.x * k, x1 = uiLeft + (rc.x + rc.width) * k;
        float y0 = H - uiBottom - (rc.y + rc.height) * k, y1 = H - uiBottom - rc.y * k;
        if (auto* img = dynamic_cast<Image*>(g)) {
            if (img->shape == SpriteShape::Picture) {
                DrawPicture(img->sprite, (x0 + x1) / 2, (y0 + y1) / 2, x1 - x0, y1 - y0, C(col));
                return;
            }
            int cell = img->shape == SpriteShape::Circle          ? kCircleCell
                       : img->shape == SpriteShape::Ring          ? kRingCell
                       : img->shape == SpriteShape::RoundedSquare ? kRoundCell
                                                                  : kSquareCell;
            if (cell == kRoundCell && std::fabs((x1 - x0) - (y1 - y0)) > 4) {
                DrawRoundedPanel(x0, y0, x1, y1, k, C(col));
                return;
            }
            ShapeRect((x0 + x1) / 2, (y0 + y1) / 2, x1 - x0, y1 - y0, 0, cell, C(col));
        } else if (auto* rt2 = dynamic_cast<RichText*>(g)) {
            DrawRichText(rt2, rc, k, col);
        } else if (auto* tx = dynamic_cast<Text*>(g)) {
            if (tx->text.empty() || !font) return;
            float scale = tx->fontSize * k / static_cast<float>(lineSkip);
            TextBlock(tx->text, scale, x0, y0, x1, y1, tx->alignment, x1 - x0, C(col));
        }
    }

    // Rich labels are drawn from their own layout, so what shows matches the page records.
    void DrawRichText(RichText* t, const Rect& rc, float k, Color col) {
        if (!font) return;
        const TextInfo& info = t->textInfo();
        if (info.characterCount == 0) return;
        // The layout is in the label's local rect coordinates (origin at its pivot); `rc` is
        // the same rect in canvas units, so the difference places the layout on the canvas.
        const Rect local = t->rectTransform()->rect();
        const float ox = rc.x - local.x, oy = rc.y - local.y;
        for (int i = 0; i < info.characterCount; ++i) {
            const CharacterInfo& ch = info.characterInfo[static_cast<size_t>(i)];
            if (!t->IsCharacterShown(i)) continue;
            const Glyph* g = GetGlyph(ch.character);
            if (!g || g->w <= 0) continue;
            const LineInfo& line = info.lineInfo[static_cast<size_t>(ch.lineNumber)];
            float scale = ch.size * k / static_cast<float>(kGlyphPx);
            // Layout coordinates are canvas units with y up.
            float x = uiLeft + (ch.x + ox) * k, baseline = H - uiBottom - (line.baseline + oy) * k;
            float top = baseline - ascent * scale;
            Color c =
                ch.hasColor ? Color{ch.color.r, ch.color.g, ch.color.b, ch.color.a * col.a} : col;
            Use(glyphs.get());
            Quad({x, top}, {x + g->w * scale, top}, {x + g->w * scale, top + g->h * scale},
                 {x, top + g->h * scale}, g->uv, static_cast<float>(glyphs->w),
                 static_cast<float>(glyphs->h), C(c));
        }
    }

    // Immediate-mode labels: screen pixels, origin top-left.
    void DrawLabels(std::span<const GUI::LabelCommand> labels) {
        if (!font) return;
        for (const GUI::LabelCommand& l : labels) {
            float px = l.style.fontSize > 0 ? static_cast<float>(l.style.fontSize) : 16.0f;
            float scale = px / static_cast<float>(lineSkip);
            float x0 = l.position.x, y0 = l.position.y, x1 = x0 + l.position.width,
                  y1 = y0 + l.position.height;
            if (!l.style.normal.background.empty())
                ShapeRect((x0 + x1) / 2, (y0 + y1) / 2, x1 - x0, y1 - y0, 0, kSquareCell,
                          SDL_Color{0, 0, 0, 140});
            TextBlock(l.text, scale, x0, y0, x1, y1, l.style.alignment,
                      l.style.wordWrap ? x1 - x0 : 0, C(l.style.normal.textColor));
        }
        Flush();
    }

    // A rounded rectangle of any aspect: the atlas corners at a fixed radius, solid middle.
    // `k` is the canvas's pixels per unit: the corner radius is 48 canvas units.
    void DrawRoundedPanel(float x0, float y0, float x1, float y1, float k, SDL_Color col) {
        Use(shapes.get());
        const float rad = std::min({48.0f * k, (x1 - x0) / 2, (y1 - y0) / 2});
        // Nine patches of the 128-texel rounded cell, which maps texels 1..127 onto a quad
        // (its corner radius is 25.6 texels). Corner patches are scaled so the drawn radius is
        // `rad`; they never cross the middle of the panel, so no pixel is drawn twice; and no
        // patch samples outside texels 1..127, where the neighbouring cell begins.
        const float base = kRoundCell * kCell + 1, span = kCell - 2;
        const float scaleR = rad / (kCell * 0.2f);
        const float corner = kCell * 0.25f - 1;  // texels from the cell's edge, radius inside
        const float dcx = std::min(corner * scaleR, (x1 - x0) / 2),
                    dcy = std::min(corner * scaleR, (y1 - y0) / 2);
        const float cu = scaleR > 0 ? dcx / scaleR : 0, cv = scaleR > 0 ? dcy / scaleR : 0;
        const float xs[4] = {x0, x0 + dcx, x1 - dcx, x1}, ys[4] = {y0, y0 + dcy, y1 - dcy, y1};
        const float us[4] = {base, base + cu, base + span - cu, base + span};
        const float vs[4] = {1, 1 + cv, 1 + span - cv, 1 + span};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
                SDL_FRect uv{us[i], vs[j], us[i + 1] - us[i], vs[j + 1] - vs[j]};
                Quad({xs[i], ys[j]}, {xs[i + 1], ys[j]}, {xs[i + 1], ys[j + 1]}, {xs[i], ys[j + 1]},
                     uv, kAtlasW, kAtlasH, col);
            }
    }
};

SceneDrawer::SceneDrawer(SDL_Renderer* r) : impl_(std::make_unique<Impl>(r, nullptr)) {}
SceneDrawer::SceneDrawer(SoftRaster* raster) : impl_(std::make_unique<Impl>(nullptr, raster)) {}
SceneDrawer::~SceneDrawer() = default;
void SceneDrawer::SetInterpolation(bool on) {
    impl_->interpolate = on;
}
bool SceneDrawer::fontLoaded() const {
    return impl_->font != nullptr;
}
int SceneDrawer::renderedGlyphs() const {
    return impl_->renderedGlyphs;
}
int SceneDrawer::glyphAtlasSize() const {
    return impl_->glyphs ? impl_->glyphs->w : 0;
}

void SceneDrawer::InstallFontMetrics() {
    Impl& m = *impl_;
    if (!m.font) return;
    FontMetrics fm;
    float em = static_cast<float>(kGlyphPx);
    fm.ascender = static_cast<float>(m.ascent) / em;
    fm.descender = static_cast<float>(TTF_FontDescent(m.font)) / em;
    fm.lineHeight = static_cast<float>(m.lineSkip) / em;
    fm.advance = [this](char32_t cp, float fontSize, bool) {
        const Glyph* g = impl_->GetMetrics(static_cast<uint32_t>(cp));
        return g ? g->advance / static_cast<float>(kGlyphPx) * fontSize : fontSize * 0.55f;
    };
    TextMetrics::SetFontMetrics(std::move(fm));
}

void SceneDrawer::Draw(int w, int h) {
    // Immediate-mode labels are collected (OnGUI runs) before anything is drawn.
    auto labels = GUI::Collect();
    Impl& m = *impl_;
    m.W = w;
    m.H = h;
    Camera* cam = Camera::main();
    Color bg = cam ? cam->backgroundColor : Color{0.07f, 0.08f, 0.12f, 1};
    m.BeginFrame(SDL_Color{static_cast<Uint8>(bg.r * 255), static_cast<Uint8>(bg.g * 255),
                           static_cast<Uint8>(bg.b * 255), 255});
    m.batchTex = nullptr;
    m.DrawWorld();
    float vi = 0;
    Color vc;
    if (PostProcessing::CurrentVignette(vi, vc) && vi > 0.001f) {
        // The vignette cell stretched over the whole screen; intensity scales its opacity.
        m.Use(m.shapes.get());
        SDL_FRect uv = Impl::CellUV(kVignetteCell);
        m.Quad({0, 0}, {static_cast<float>(w), 0}, {static_cast<float>(w), static_cast<float>(h)},
               {0, static_cast<float>(h)}, uv, kAtlasW, kAtlasH,
               Impl::C(Color{vc.r, vc.g, vc.b, 1}, std::clamp(vi * 1.6f, 0.0f, 1.0f)));
        m.Flush();
    }
    m.DrawInterface();
    m.DrawLabels(labels);
    m.EndFrame();
}

void SceneDrawer::DrawCircles(int w, int h, int count, int frame) {
    Impl& m = *impl_;
    m.W = w;
    m.H = h;
    m.BeginFrame(SDL_Color{10, 12, 20, 255});
    m.batchTex = nullptr;
    for (int i = 0; i < count; ++i) {
        float x = static_cast<float>((i * 37 + frame * 5) % w),
              y = static_cast<float>((i * 91 + frame * 7) % h);
        m.ShapeRect(x, y, 18, 18, 0, kCircleCell, SDL_Color{255, 255, 255, 255});
    }
    m.EndFrame();
}

}  // namespace eng::sdl
