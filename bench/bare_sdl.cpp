// The bare SDL2 anchor: what SDL alone costs on this machine, for the game's figures to be read
// against. It links SDL only, opens the game's window size with the game's renderer flags and
// draws with nothing of the engine.
//
// Its circles are the game's balls as the game's window shows them: 18 pixels across (a ball's
// radius is 0.15 world units, and the camera shows 16 units over the 960 pixels of the 540 x 960
// window: 60 pixels a unit), in the ten colours balls take (the brick palette of
// data/assets/BlockConfig.json and white), drawn from a texture of that size with an
// anti-aliased edge, tinted by vertex colour, in one geometry batch as the game's drawer does.
// Off-screen they are drawn into a surface of the pixel format of the window the game would
// open on this display (SDL_PIXELFORMAT_RGB888 when there is no display: X11's 24-bit visual),
// and the texture has that format's channel order, so SDL blends without converting pixels
// (BB_BARE_SHOT=file.bmp saves the last off-screen frame).
//
//   bare_sdl --first-frame                 time from process start to the first presented frame
//   bare_sdl --circles N --seconds S [--unpaced] [--warmup W]
//                                          N textured circles per frame in a window (vsync unless
//                                          --unpaced): CPU per frame (every thread of the
//                                          process), frame-time percentiles and C heap calls per
//                                          frame (SDL, X11 and the GL driver: on the loop's
//                                          thread and in all), measured over S
//                                          seconds after W seconds of warm-up (default 0)
//   bare_sdl --offscreen --circles N [--seconds S]
//                                          the same drawing into an SDL software renderer on a
//                                          surface of the window's pixel format: milliseconds
//                                          per frame
//
// "From launch" is measured against BB_LAUNCH_NS (CLOCK_REALTIME in nanoseconds, as
// `date +%s%N` prints it) when the caller sets it, so exec and dynamic loading are counted the
// same way for this program and the game; "from main" starts at the top of main.
#include <SDL.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/alloc_counter.h"

namespace {

constexpr int kWidth = 540;
constexpr int kHeight = 960;
// A ball's diameter in pixels: 2 x 0.15 world units at 960 / 16 pixels a unit.
constexpr int kBallPixels = 18;
// The colours a ball takes: white when fired, then the colour of the brick it hit.
constexpr SDL_Color kBallColours[] = {{0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0x6B, 0x6B, 0xFF},
                                      {0xFF, 0xA9, 0x4D, 0xFF}, {0xFF, 0xD4, 0x3B, 0xFF},
                                      {0xA9, 0xE3, 0x4B, 0xFF}, {0x38, 0xD9, 0xA9, 0xFF},
                                      {0x4D, 0xAB, 0xF7, 0xFF}, {0x74, 0x8F, 0xFC, 0xFF},
                                      {0xB1, 0x97, 0xFC, 0xFF}, {0xF7, 0x83, 0xAC, 0xFF}};

double LaunchMs() {
    const char* s = std::getenv("BB_LAUNCH_NS");
    if (!s || !*s) return -1.0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    long double launch = std::strtold(s, nullptr);
    long double nowNs = static_cast<long double>(now.tv_sec) * 1e9L + now.tv_nsec;
    return static_cast<double>((nowNs - launch) / 1e6L);
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

/// The format with alpha that has the channel order of `format` (the circle texture's format
/// for a surface of that format, so blending converts nothing).
Uint32 WithAlpha(Uint32 format) {
    switch (format) {
        case SDL_PIXELFORMAT_RGB888:
            return SDL_PIXELFORMAT_ARGB8888;
        case SDL_PIXELFORMAT_BGR888:
            return SDL_PIXELFORMAT_ABGR8888;
        case SDL_PIXELFORMAT_RGBX8888:
            return SDL_PIXELFORMAT_RGBA8888;
        case SDL_PIXELFORMAT_BGRX8888:
            return SDL_PIXELFORMAT_BGRA8888;
        default:
            return SDL_ISPIXELFORMAT_ALPHA(format) ? format
                                                   : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888);
    }
}

/// A white disc of the ball's size with an anti-aliased edge, in `format` (32 bits a pixel).
SDL_Texture* CircleTexture(SDL_Renderer* ren, Uint32 format) {
    SDL_PixelFormat* pf = SDL_AllocFormat(format);
    if (!pf) return nullptr;
    std::vector<Uint32> px(kBallPixels * kBallPixels);
    const float r = kBallPixels / 2.0f;
    for (int y = 0; y < kBallPixels; ++y)
        for (int x = 0; x < kBallPixels; ++x) {
            float dx = x + 0.5f - r, dy = y + 0.5f - r;
            float a = std::clamp(r - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            px[y * kBallPixels + x] =
                SDL_MapRGBA(pf, 255, 255, 255, static_cast<Uint8>(a * 255.0f + 0.5f));
        }
    SDL_FreeFormat(pf);
    SDL_Texture* t =
        SDL_CreateTexture(ren, format, SDL_TEXTUREACCESS_STATIC, kBallPixels, kBallPixels);
    if (!t) return nullptr;
    SDL_UpdateTexture(t, nullptr, px.data(), kBallPixels * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
}

// N circles on a grid that drifts with the frame, in one geometry batch like the game's drawer.
void DrawCircles(SDL_Renderer* ren, SDL_Texture* tex, int n, int frame,
                 std::vector<SDL_Vertex>& verts, std::vector<int>& idx) {
    verts.clear();
    idx.clear();
    const float size = kBallPixels;
    const int cols = 18;
    const int colours = static_cast<int>(std::size(kBallColours));
    for (int i = 0; i < n; ++i) {
        float x = static_cast<float>((i % cols) * 30 + (frame + i) % 7);
        float y = static_cast<float>(((i / cols) * 30 + frame) % kHeight);
        SDL_Color c = kBallColours[i % colours];
        int b = static_cast<int>(verts.size());
        verts.push_back({{x, y}, c, {0, 0}});
        verts.push_back({{x + size, y}, c, {1, 0}});
        verts.push_back({{x + size, y + size}, c, {1, 1}});
        verts.push_back({{x, y + size}, c, {0, 1}});
        for (int k : {0, 1, 2, 0, 2, 3}) idx.push_back(b + k);
    }
    SDL_RenderGeometry(ren, tex, verts.data(), static_cast<int>(verts.size()), idx.data(),
                       static_cast<int>(idx.size()));
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(std::min<double>(v.size() - 1, std::floor(p * (v.size() - 1))));
    return v[i];
}

struct Window {
    SDL_Window* win = nullptr;
    SDL_Renderer* ren = nullptr;
    bool Open(bool vsync) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
        // The game's window and renderer flags.
        win = SDL_CreateWindow("bare_sdl", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth,
                               kHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!win) return false;
        Uint32 flags = SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
        ren = SDL_CreateRenderer(win, -1, flags);
        if (!ren) ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
        return ren != nullptr;
    }
    ~Window() {
        if (ren) SDL_DestroyRenderer(ren);
        if (win) SDL_DestroyWindow(win);
        SDL_Quit();
    }
};

int FirstFrame(std::chrono::steady_clock::time_point mainStart) {
    Window w;
    if (!w.Open(true)) {
        std::fprintf(stderr, "bare_sdl: cannot open a window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetRenderDrawColor(w.ren, 0, 0, 0, 255);
    SDL_RenderClear(w.ren);
    SDL_RenderPresent(w.ren);
    double fromMain =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - mainStart)
            .count();
    double fromLaunch = LaunchMs();
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(w.ren, &info);
    std::printf("first frame presented after %.1f ms (%.1f ms from main; renderer %s)\n",
                fromLaunch >= 0 ? fromLaunch : fromMain, fromMain, info.name);
    return 0;
}

int WindowCircles(int n, double seconds, bool unpaced, double warmup) {
    Window w;
    if (!w.Open(!unpaced)) {
        std::fprintf(stderr, "bare_sdl: cannot open a window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(w.ren, &info);
    SDL_Texture* tex = CircleTexture(
        w.ren, WithAlpha(info.num_texture_formats > 0 ? info.texture_formats[0]
                                                      : SDL_GetWindowPixelFormat(w.win)));
    std::vector<SDL_Vertex> verts;
    std::vector<int> idx;
    std::vector<double> frameMs;
    frameMs.reserve(static_cast<size_t>(seconds * 1000) + 64);
    auto frameOnce = [&](int f) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        SDL_SetRenderDrawColor(w.ren, 0, 0, 0, 255);
        SDL_RenderClear(w.ren);
        DrawCircles(w.ren, tex, n, f, verts, idx);
        SDL_RenderPresent(w.ren);
    };
    int frame = 0;
    // Warm-up: the GL driver compiles its shaders during the first frames.
    for (auto t0 = std::chrono::steady_clock::now();
         std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() < warmup;)
        frameOnce(frame++);
    const int warmFrames = frame;
    double cpu0 = CpuSeconds();
    const long long heap0 = bench::Allocations(), threadHeap0 = bench::ThreadAllocations();
    auto start = std::chrono::steady_clock::now(), last = start;
    while (std::chrono::duration<double>(last - start).count() < seconds) {
        frameOnce(frame++);
        auto now = std::chrono::steady_clock::now();
        frameMs.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }
    double cpu = CpuSeconds() - cpu0;
    const long long heapCalls = bench::Allocations() - heap0,
                    threadHeapCalls = bench::ThreadAllocations() - threadHeap0;
    frame -= warmFrames;
    if (tex) SDL_DestroyTexture(tex);
    std::printf(
        "%d circles, %d frames (%s): CPU %.3f ms/frame; frame time p50 %.2f p90 %.2f p99 %.2f "
        "max %.2f ms; per frame: C heap calls %.1f on the loop's thread, %.1f in all\n",
        n, frame, unpaced ? "unpaced" : "vsync", 1000.0 * cpu / std::max(1, frame),
        Percentile(frameMs, 0.5), Percentile(frameMs, 0.9), Percentile(frameMs, 0.99),
        Percentile(frameMs, 1.0), static_cast<double>(threadHeapCalls) / std::max(1, frame),
        static_cast<double>(heapCalls) / std::max(1, frame));
    return 0;
}

/// The pixel format of the window the game opens on this display; X11's 24-bit visual
/// (SDL_PIXELFORMAT_RGB888) when there is no display.
Uint32 WindowPixelFormat() {
    Uint32 format = SDL_PIXELFORMAT_RGB888;
    // Without a display, SDL's video drivers would only print their failures.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return format;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return format;
    if (SDL_Window* win =
            SDL_CreateWindow("bare_sdl", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth,
                             kHeight, SDL_WINDOW_HIDDEN)) {
        if (Uint32 f = SDL_GetWindowPixelFormat(win); f != SDL_PIXELFORMAT_UNKNOWN) format = f;
        SDL_DestroyWindow(win);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return format;
}

int OffscreenCircles(int n, double seconds) {
    const Uint32 format = WindowPixelFormat();
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, format);
    SDL_Renderer* ren = s ? SDL_CreateSoftwareRenderer(s) : nullptr;
    if (!ren) {
        std::fprintf(stderr, "bare_sdl: cannot create a software renderer: %s\n", SDL_GetError());
        if (s) SDL_FreeSurface(s);
        return 1;
    }
    SDL_Texture* tex = CircleTexture(ren, WithAlpha(format));
    std::vector<SDL_Vertex> verts;
    std::vector<int> idx;
    auto start = std::chrono::steady_clock::now();
    int frame = 0;
    double cpu0 = CpuSeconds();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() <
           seconds) {
        SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
        SDL_RenderClear(ren);
        DrawCircles(ren, tex, n, frame++, verts, idx);
        SDL_RenderFlush(ren);
    }
    double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    double cpu = CpuSeconds() - cpu0;
    std::printf("offscreen %d circles, %d frames: %.3f ms/frame (CPU %.3f ms/frame; %s surface)\n",
                n, frame, wall / std::max(1, frame), 1000.0 * cpu / std::max(1, frame),
                SDL_GetPixelFormatName(format));
    // BB_BARE_SHOT=file.bmp saves the last frame for a look.
    if (const char* shot = std::getenv("BB_BARE_SHOT")) SDL_SaveBMP(s, shot);
    if (tex) SDL_DestroyTexture(tex);
    SDL_DestroyRenderer(ren);
    SDL_FreeSurface(s);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto mainStart = std::chrono::steady_clock::now();
    bool firstFrame = false, offscreen = false, unpaced = false;
    int circles = -1;
    double seconds = 2.0, warmup = 0.0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "bare_sdl: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--first-frame") {
            firstFrame = true;
        } else if (a == "--offscreen") {
            offscreen = true;
        } else if (a == "--unpaced") {
            unpaced = true;
        } else if (a == "--circles") {
            circles = std::atoi(value("--circles"));
        } else if (a == "--seconds") {
            seconds = std::atof(value("--seconds"));
        } else if (a == "--warmup") {
            warmup = std::atof(value("--warmup"));
        } else {
            std::fprintf(stderr,
                         "usage: bare_sdl --first-frame\n"
                         "       bare_sdl --circles N [--seconds S] [--unpaced] [--warmup W]\n"
                         "       bare_sdl --offscreen --circles N [--seconds S]\n");
            return 2;
        }
    }
    if (firstFrame) return FirstFrame(mainStart);
    if (circles < 0) circles = 500;
    if (offscreen) return OffscreenCircles(circles, seconds);
    return WindowCircles(circles, seconds, unpaced, warmup);
}
