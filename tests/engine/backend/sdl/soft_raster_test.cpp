// The software rasteriser: kept tiles never differ from a full redraw, shared edges are
// covered once, the fast paths give the pixels of the general path, and bad geometry is
// dropped without touching memory outside the picture.
#include "engine/backend/sdl/soft_raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using eng::sdl::SoftRaster;
using eng::sdl::SoftTexture;

constexpr int kW = 150, kH = 100;

struct Picture {
    std::vector<uint32_t> px = std::vector<uint32_t>(kW * kH, 0);
    SoftRaster raster{px.data(), kW, kH, kW * 4};
};

SDL_Vertex V(float x, float y, SDL_Color c, float u = 0.5f, float v = 0.5f) {
    return SDL_Vertex{{x, y}, c, {u, v}};
}

// An axis-aligned quad in the order the drawer emits (two triangles a-b-c, a-c-d).
void Quad(SoftRaster& r, const SoftTexture* t, float x0, float y0, float x1, float y1, SDL_Color c,
          float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
    SDL_Vertex v[4] = {V(x0, y0, c, u0, v0), V(x1, y0, c, u1, v0), V(x1, y1, c, u1, v1),
                       V(x0, y1, c, u0, v1)};
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    r.Submit(t, v, 4, idx, 6);
}

// A white texture with a soft disc in alpha, like the drawer's shape cells.
SoftTexture Disc(int size) {
    std::vector<uint32_t> px(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float dx = x + 0.5f - size / 2.0f, dy = y + 0.5f - size / 2.0f;
            float a = std::clamp(size / 2.0f - 1 - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.0f, 1.0f);
            px[static_cast<size_t>(y) * size + x] =
                (static_cast<uint32_t>(a * 255 + 0.5f) << 24) | 0x00FFFFFFu;
        }
    return SoftTexture(size, size, px.data(), size * 4);
}

int MaxChannelDiff(uint32_t a, uint32_t b) {
    int d = 0;
    for (int s = 0; s < 32; s += 8)
        d = std::max(d,
                     std::abs(static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255)));
    return d;
}

// One frame of a small scene that changes with `f`: a moving textured disc, a translucent
// ribbon whose colour changes, and a still panel.
void Scene(SoftRaster& r, const SoftTexture& disc, int f) {
    r.BeginFrame(SDL_Color{20, 24, 40, 255});
    Quad(r, nullptr, 5, 60, 140, 95, SDL_Color{60, 70, 90, 200});
    Quad(r, &disc, 10.0f + f * 7.3f, 10.0f + f * 2.1f, 40.0f + f * 7.3f, 40.0f + f * 2.1f,
         SDL_Color{250, 120, 60, 255});
    SDL_Vertex rib[4] = {V(20, 80, {255, 255, 255, static_cast<Uint8>(40 * f)}),
                         V(120.5f, 50.25f, {255, 255, 255, 0}),
                         V(123.5f, 58.75f, {255, 255, 255, 0}),
                         V(23, 88, {255, 255, 255, static_cast<Uint8>(40 * f)})};
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    r.Submit(nullptr, rib, 4, idx, 6);
    r.EndFrame();
}

TEST(SoftRaster, KeptTilesMatchAFullRedrawEveryFrame) {
    SoftTexture disc = Disc(32);
    Picture kept, full;
    full.raster.SetRetainTiles(false);
    for (int f = 0; f < 6; ++f) {
        Scene(kept.raster, disc, f);
        Scene(full.raster, disc, f);
        ASSERT_EQ(kept.px, full.px) << "frame " << f;
        if (f > 0) {
            EXPECT_LT(kept.raster.lastDrawnTiles(), kept.raster.tileCount());
        }
        EXPECT_EQ(full.raster.lastDrawnTiles(), full.raster.tileCount());
    }
    // The same frame again draws nothing and changes nothing.
    std::vector<uint32_t> before = kept.px;
    Scene(kept.raster, disc, 5);
    EXPECT_EQ(kept.raster.lastDrawnTiles(), 0);
    EXPECT_EQ(kept.px, before);
    // A texture update redraws what samples it.
    const uint32_t red = 0xFF0000FFu;
    disc.Update(SDL_Rect{0, 0, 1, 1}, &red, 4);
    Scene(kept.raster, disc, 5);
    EXPECT_GT(kept.raster.lastDrawnTiles(), 0);
}

TEST(SoftRaster, TrianglesSharingAnEdgeCoverEachCentreOnce) {
    // A translucent square split along a diagonal through pixel centres, as two separate
    // triangles (not the quad pattern), both windings: every covered pixel is blended once.
    for (bool flip : {false, true}) {
        Picture p;
        p.raster.BeginFrame(SDL_Color{0, 0, 0, 255});
        SDL_Color c{255, 255, 255, 128};
        SDL_Vertex v[4] = {V(10.5f, 10.5f, c), V(50.5f, 10.5f, c), V(50.5f, 50.5f, c),
                           V(10.5f, 50.5f, c)};
        const int a[6] = {0, 1, 2, 2, 3, 0};
        const int b[6] = {0, 2, 1, 0, 3, 2};
        p.raster.Submit(nullptr, v, 4, flip ? b : a, 6);
        p.raster.EndFrame();
        const uint32_t inside = p.px[20 * kW + 30];
        EXPECT_EQ(inside & 0xFF, 128u);
        for (int y = 11; y < 50; ++y)
            for (int x = 11; x < 50; ++x)
                ASSERT_EQ(p.px[static_cast<size_t>(y) * kW + x], inside) << x << "," << y;
    }
}

TEST(SoftRaster, RectFastPathGivesThePixelsOfTheTrianglePath) {
    // The disc alone, and the disc written into a transparent atlas next to another one (the
    // way glyphs arrive), so the skipped and filled runs come from texture updates.
    SoftTexture disc = Disc(64);
    SoftTexture atlas(160, 80, nullptr, 0);
    std::vector<uint32_t> discPx(disc.pixels(), disc.pixels() + 64 * 64);
    atlas.Update(SDL_Rect{70, 3, 64, 64}, discPx.data(), 64 * 4);
    atlas.Update(SDL_Rect{5, 3, 64, 64}, discPx.data(), 64 * 4);
    struct Case {
        const SoftTexture* tex;
        float u0, v0, u1, v1;
    };
    const Case cases[] = {{&disc, 0, 0, 1, 1},
                          {&atlas, 5 / 160.0f, 3 / 80.0f, 69 / 160.0f, 67 / 80.0f}};
    // A disc drawn smaller and larger than its texture, half transparent and opaque, at a
    // fractional position; once through the rect path, once as two triangles.
    for (const Case& k : cases)
        for (float size : {9.3f, 23.0f, 57.7f, 91.0f})
            for (Uint8 alpha : {Uint8{255}, Uint8{150}}) {
                Picture rect, tris;
                SDL_Color c{90, 200, 250, alpha};
                float x0 = 3.37f, y0 = 4.81f, x1 = x0 + size, y1 = y0 + size * 0.9f;
                rect.raster.BeginFrame(SDL_Color{30, 30, 30, 255});
                Quad(rect.raster, k.tex, x0, y0, x1, y1, c, k.u0, k.v0, k.u1, k.v1);
                rect.raster.EndFrame();
                tris.raster.BeginFrame(SDL_Color{30, 30, 30, 255});
                SDL_Vertex v[4] = {V(x0, y0, c, k.u0, k.v0), V(x1, y0, c, k.u1, k.v0),
                                   V(x1, y1, c, k.u1, k.v1), V(x0, y1, c, k.u0, k.v1)};
                const int idx[6] = {0, 1, 2, 2, 3, 0};
                tris.raster.Submit(k.tex, v, 4, idx, 6);
                tris.raster.EndFrame();
                int worst = 0;
                for (size_t i = 0; i < rect.px.size(); ++i)
                    worst = std::max(worst, MaxChannelDiff(rect.px[i], tris.px[i]));
                EXPECT_LE(worst, 2) << "size " << size << " alpha " << int{alpha};
            }
}

TEST(SoftRaster, BlendsLikeSdlBlendMode) {
    Picture p;
    p.raster.BeginFrame(SDL_Color{0, 0, 255, 255});
    Quad(p.raster, nullptr, 0, 0, 10, 10, SDL_Color{255, 0, 0, 128});
    p.raster.EndFrame();
    // out = src * a + dst * (1 - a): red 128, blue 127, alpha stays opaque.
    uint32_t px = p.px[5 * kW + 5];
    EXPECT_NEAR(static_cast<int>(px & 255), 128, 1);
    EXPECT_NEAR(static_cast<int>((px >> 8) & 255), 0, 1);
    EXPECT_NEAR(static_cast<int>((px >> 16) & 255), 127, 1);
    EXPECT_EQ(px >> 24, 255u);
    // Pixel centres decide coverage: [0, 10) covers pixels 0..9 only.
    EXPECT_EQ(p.px[5 * kW + 10], 0xFFFF0000u);
}

TEST(SoftRaster, BadGeometryIsDroppedWithoutTouchingOutsideThePicture) {
    // The picture sits inside a larger buffer whose margins must stay untouched.
    const int margin = 64;
    std::vector<uint32_t> buf(static_cast<size_t>(kW) * (kH + 2 * margin), 0xDEADBEEFu);
    SoftRaster r(buf.data() + static_cast<size_t>(margin) * kW, kW, kH, kW * 4);
    SoftTexture disc = Disc(16);
    const float inf = std::numeric_limits<float>::infinity(),
                nan = std::numeric_limits<float>::quiet_NaN();
    r.BeginFrame(SDL_Color{1, 2, 3, 255});
    SDL_Color c{255, 255, 255, 255};
    Quad(r, &disc, -1e9f, -1e9f, 1e9f, 1e9f, c);
    Quad(r, &disc, nan, 0, 10, 10, c);
    Quad(r, &disc, 0, 0, inf, 10, c);
    Quad(r, &disc, 5, 5, 20, 20, c, nan, 0, 1, 1);
    Quad(r, &disc, 5, 5, 20, 20, c, -1e30f, -1e30f, 1e30f, 1e30f);
    SDL_Vertex v[3] = {V(-5e8f, 3, c), V(7e8f, 50, c), V(20, 9e8f, c)};
    const int bad[9] = {0, 1, 7, -1, 0, 1, 0, 1, 2};
    r.Submit(&disc, v, 3, bad, 9);
    r.Submit(&disc, v, 3, bad, 5);  // a count that is not a whole triangle
    // Corners so far apart that edge slopes and colour planes overflow to inf and NaN.
    SDL_Vertex huge[3] = {V(-3e38f, -3e38f, c), V(3e38f, -2e38f, {0, 0, 0, 0}),
                          V(1, 3e38f, {9, 9, 9, 200})};
    const int tri[3] = {0, 1, 2};
    r.Submit(nullptr, huge, 3, tri, 3);
    r.Submit(&disc, huge, 3, tri, 3);
    r.Submit(nullptr, nullptr, 0, nullptr, 0);
    r.EndFrame();
    for (int i = 0; i < margin * kW; ++i) {
        ASSERT_EQ(buf[static_cast<size_t>(i)], 0xDEADBEEFu);
        ASSERT_EQ(buf[buf.size() - 1 - static_cast<size_t>(i)], 0xDEADBEEFu);
    }
}

}  // namespace
