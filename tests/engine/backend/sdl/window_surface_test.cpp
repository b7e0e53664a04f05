// The window's surface path: which path a driver gets, that sending only the tiles a frame drew,
// converted to the window surface's format, leaves the window showing the whole picture, and
// that drawing straight into a surface of the other channel order gives that same picture.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/backend/sdl/sdl_host.h"
#include "engine/backend/sdl/soft_raster.h"

namespace {

using eng::sdl::ChooseWindowDrawPath;
using eng::sdl::SoftRaster;
using eng::sdl::SoftTexture;
using eng::sdl::WindowDrawPath;

// The forcing string is weighed before the driver. "gl" in either case gives Renderer even for a
// software driver, and "soft" gives Surface even on a hardware GL string. An empty string, "auto"
// and an unknown word such as "sideways" leave the choice to the driver, where a software renderer
// or a GL string naming llvmpipe, softpipe or swrast gives Surface. An empty GL string with a
// non-software renderer stays on Renderer.
TEST(WindowDrawPath, SoftwareGlDriversAndTheForcingVariableDecide) {
    struct Case {
        const char* forced;
        const char* renderer;
        bool software;
        const char* gl;
        WindowDrawPath want;
    };
    const Case cases[] = {
        {"", "opengl", false, "llvmpipe (LLVM 15.0.6, 256 bits)", WindowDrawPath::Surface},
        {"auto", "opengl", false, "Gallium 0.4 on softpipe", WindowDrawPath::Surface},
        {"", "opengles2", false, "Software Rasterizer (swrast)", WindowDrawPath::Surface},
        {"", "software", true, "", WindowDrawPath::Surface},
        {"", "opengl", false, "AMD Radeon RX 6600 (radeonsi, navi23)", WindowDrawPath::Renderer},
        {"", "opengl", false, "", WindowDrawPath::Renderer},
        {"gl", "opengl", false, "llvmpipe (LLVM 15.0.6, 256 bits)", WindowDrawPath::Renderer},
        {"GL", "software", true, "", WindowDrawPath::Renderer},
        {"soft", "opengl", false, "Mesa Intel(R) UHD Graphics 620", WindowDrawPath::Surface},
        {"sideways", "opengl", false, "Mesa Intel(R) UHD Graphics 620", WindowDrawPath::Renderer},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseWindowDrawPath(c.forced, c.renderer, c.software, c.gl), c.want)
            << "forced '" << c.forced << "', " << c.renderer << ", '" << c.gl << "'";
}

constexpr int kW = 200, kH = 150;  // not a multiple of the tile: edge tiles are cut

// A still panel and a square that moves with `f`.
void Shapes(SoftRaster& r, int f) {
    // The panel is opaque but the square is translucent, so a square tile drawn again without
    // first being cleared would blend twice and show a different colour.
    const SDL_Color panel{200, 60, 30, 255}, square{40, 220, 90, 160};
    auto quad = [&](float x0, float y0, float x1, float y1, SDL_Color c) {
        SDL_Vertex v[4] = {{{x0, y0}, c, {0, 0}},
                           {{x1, y0}, c, {1, 0}},
                           {{x1, y1}, c, {1, 1}},
                           {{x0, y1}, c, {0, 1}}};
        // Both triangles run along the diagonal from corner 0 to corner 2, in the order a-b-c,
        // a-c-d.
        const int idx[6] = {0, 1, 2, 0, 2, 3};
        r.Submit(nullptr, v, 4, idx, 6);
    };
    quad(10, 100, 190, 140, panel);
    // The square moves 37 pixels a frame, from x 5..25 in frame 0 to 116..136 in frame 3, and
    // stays above the panel's top at y 100. Each move has to redraw the tiles it left as well as
    // those it entered.
    quad(5.0f + 37.0f * f, 10, 25.0f + 37.0f * f, 30, square);
}

// A frame of the shapes.
void Frame(SoftRaster& r, int f) {
    r.BeginFrame(SDL_Color{20, 30, 40, 255});
    Shapes(r, f);
    r.EndFrame();
}

// The window surface is never cleared between frames and receives only the rectangles the raster
// reports. A tile that was drawn but not reported would therefore leave old pixels there and fail
// the comparison with the whole picture.
TEST(WindowSurface, ChangedTilesSentInTheSurfaceFormatShowTheWholePicture) {
    for (Uint32 format : {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888,
                          SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_RGB565}) {
        SCOPED_TRACE(SDL_GetPixelFormatName(format));
        std::vector<uint32_t> picture(kW * kH);
        SoftRaster raster(picture.data(), kW, kH, kW * 4);
        SDL_Surface* window =
            SDL_CreateRGBSurfaceWithFormat(0, kW, kH, SDL_BITSPERPIXEL(format), format);
        ASSERT_NE(window, nullptr);
        // Sized by the surface's own pitch, so that rows of the expected picture and of the window
        // start at the same offsets whatever the format's pixel size.
        std::vector<uint8_t> expected(static_cast<size_t>(window->pitch) * kH);
        for (int f = 0; f < 4; ++f) {
            Frame(raster, f);
            const std::vector<SDL_Rect>& rects = raster.drawnRects();
            int area = 0;
            for (const SDL_Rect& rc : rects) {
                EXPECT_GE(rc.x, 0);
                EXPECT_GE(rc.y, 0);
                EXPECT_LE(rc.x + rc.w, kW);
                EXPECT_LE(rc.y + rc.h, kH);
                area += rc.w * rc.h;
            }
            // Frame 0 has no earlier tiles to keep, so the areas must add up to 200 * 150 = 30000.
            // Later frames change only around the square and must stay below 15000.
            if (f == 0)
                EXPECT_EQ(area, kW * kH) << "the first frame draws everything";
            else
                EXPECT_LT(area, kW * kH / 2) << "frame " << f << " redrew still tiles";
            ASSERT_TRUE(eng::sdl::CopyRectsToSurface(picture.data(), kW * 4, window, rects.data(),
                                                     static_cast<int>(rects.size())));
            // The reference converts the entire picture anew each frame, independently of the
            // reported rectangles.
            ASSERT_EQ(SDL_ConvertPixels(kW, kH, SDL_PIXELFORMAT_ABGR8888, picture.data(), kW * 4,
                                        format, expected.data(), window->pitch),
                      0);
            for (int y = 0; y < kH; ++y) {
                // Only the pixels of a row are compared; any padding up to the pitch is left out.
                const int bytes = kW * SDL_BYTESPERPIXEL(format);
                const auto* got = static_cast<const uint8_t*>(window->pixels) + y * window->pitch;
                const uint8_t* want = expected.data() + static_cast<size_t>(y) * window->pitch;
                if (SDL_ISPIXELFORMAT_ALPHA(format)) {
                    ASSERT_EQ(std::memcmp(got, want, bytes), 0) << "row " << y << ", frame " << f;
                } else {
                    // No alpha channel: the unused byte may hold anything.
                    for (int x = 0; x < kW; ++x) {
                        Uint8 r1, g1, b1, r2, g2, b2;
                        // Zeroed first because RGB565 fills only two of the four bytes, and the
                        // rest must not hold stray bits when the channels are read.
                        Uint32 p1 = 0, p2 = 0;
                        std::memcpy(&p1, got + x * SDL_BYTESPERPIXEL(format),
                                    SDL_BYTESPERPIXEL(format));
                        std::memcpy(&p2, want + x * SDL_BYTESPERPIXEL(format),
                                    SDL_BYTESPERPIXEL(format));
                        SDL_GetRGB(p1, window->format, &r1, &g1, &b1);
                        SDL_GetRGB(p2, window->format, &r2, &g2, &b2);
                        ASSERT_TRUE(r1 == r2 && g1 == g2 && b1 == b2)
                            << "pixel " << x << "," << y << ", frame " << f;
                    }
                }
            }
        }
        SDL_FreeSurface(window);
    }
}

// A frame of the shapes with a textured quad and a rotated one over them, sampled from `tex`.
void TexturedFrame(SoftRaster& r, const SoftTexture& tex, int f) {
    r.BeginFrame(SDL_Color{20, 30, 40, 255});
    Shapes(r, f);
    const SDL_Color tint{250, 180, 90, 230}, white{255, 255, 255, 255};
    // The half-pixel step puts the quad at x 15, 24.5 and 34, so its edges fall both on pixel
    // borders and on pixel centres.
    const float x = 15.0f + 9.5f * f;
    // Corners 0 to 3 form an upright 61 by 57 quad and corners 4 to 7 a tilted square, so the
    // texture is sampled along rows and at a slant.
    SDL_Vertex q[8] = {{{x, 40}, tint, {0, 0}},       {{x + 61, 40}, tint, {1, 0}},
                       {{x + 61, 97}, tint, {1, 1}},  {{x, 97}, tint, {0, 1}},
                       {{120, 20.5f}, white, {0, 0}}, {{170, 45}, white, {1, 0}},
                       {{145.5f, 95}, white, {1, 1}}, {{95, 70.5f}, white, {0, 1}}};
    const int idx[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    r.Submit(&tex, q, 8, idx, 12);
    r.EndFrame();
}

TEST(WindowSurface, DrawingStraightIntoTheSurfaceGivesTheConvertedPicture) {
    // Texels of every colour and alpha, so that the two orders could not agree by chance.
    std::vector<uint32_t> texels(32 * 32);
    // The product wraps as unsigned arithmetic and scatters the bits. Setting bit 30 keeps alpha
    // at 64 or more, so no texel is fully transparent: texel 0 becomes 0x40000000, black with
    // alpha 64.
    for (int i = 0; i < 32 * 32; ++i)
        texels[static_cast<size_t>(i)] = static_cast<uint32_t>(i * 2654435761u) | 0x40000000u;
    for (Uint32 format :
         {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ABGR8888}) {
        SCOPED_TRACE(SDL_GetPixelFormatName(format));
        SDL_Surface* copied = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, format);
        SDL_Surface* direct = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, format);
        ASSERT_TRUE(copied && direct);
        const bool bgra = eng::sdl::BgraSurface(direct);
        ASSERT_TRUE(eng::sdl::DrawsInto(direct, bgra));
        // Two formats use the swapped order; ABGR8888 matches the picture's own order and runs the
        // same comparison without a swap.
        EXPECT_EQ(bgra, format != SDL_PIXELFORMAT_ABGR8888);
        std::vector<uint32_t> picture(kW * kH);
        SoftRaster viaPicture(picture.data(), kW, kH, kW * 4);
        SoftRaster straight(direct->pixels, kW, kH, direct->pitch, bgra);
        const SoftTexture rgba(32, 32, texels.data(), 32 * 4);
        // Built from the same texels as the other texture, but told the order of the raster that
        // samples it. If the two flags disagreed, red and blue would be exchanged in the textured
        // quads.
        const SoftTexture ordered(32, 32, texels.data(), 32 * 4, bgra);
        for (int f = 0; f < 3; ++f) {
            TexturedFrame(viaPicture, rgba, f);
            TexturedFrame(straight, ordered, f);
            const auto& rects = viaPicture.drawnRects();
            ASSERT_TRUE(eng::sdl::CopyRectsToSurface(picture.data(), kW * 4, copied, rects.data(),
                                                     static_cast<int>(rects.size())));
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    Uint32 a = 0, b = 0;
                    std::memcpy(
                        &a, static_cast<uint8_t*>(copied->pixels) + y * copied->pitch + x * 4, 4);
                    std::memcpy(
                        &b, static_cast<uint8_t*>(direct->pixels) + y * direct->pitch + x * 4, 4);
                    Uint8 r1, g1, b1, r2, g2, b2;
                    // Colours are read through each surface's format and alpha is left out, since
                    // RGB888 has none to compare.
                    SDL_GetRGB(a, copied->format, &r1, &g1, &b1);
                    SDL_GetRGB(b, direct->format, &r2, &g2, &b2);
                    ASSERT_TRUE(r1 == r2 && g1 == g2 && b1 == b2)
                        << "pixel " << x << "," << y << ", frame " << f;
                }
        }
        SDL_FreeSurface(copied);
        SDL_FreeSurface(direct);
    }
}

TEST(WindowSurface, AResizedRasterDrawsTheNewPictureWhole) {
    std::vector<uint32_t> small(kW * kH), big(2 * kW * 2 * kH);
    SoftRaster raster(small.data(), kW, kH, kW * 4);
    Frame(raster, 0);
    // The repeated frame draws nothing, which proves that the raster holds kept tiles before the
    // resize. The same scene afterwards must still be drawn in full, because the new buffer has
    // none of it.
    Frame(raster, 0);
    EXPECT_TRUE(raster.drawnRects().empty());
    // The last argument is the new row length in bytes: 400 pixels of 4 bytes, 1600.
    raster.Resize(big.data(), 2 * kW, 2 * kH, 2 * kW * 4);
    Frame(raster, 0);
    int area = 0;
    for (const SDL_Rect& rc : raster.drawnRects()) area += rc.w * rc.h;
    EXPECT_EQ(area, 4 * kW * kH);
    EXPECT_EQ(raster.lastDrawnTiles(), raster.tileCount());
    EXPECT_EQ(big[0], 0xFF281E14u);  // the clear colour, bytes R, G, B, A
    // The old buffer still holds its last pixel, which lies outside the panel and shows the clear
    // colour.
    EXPECT_EQ(small[kW * kH - 1], 0xFF281E14u);
}

}  // namespace
