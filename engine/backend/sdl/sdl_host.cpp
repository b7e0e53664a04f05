#include "engine/backend/sdl/sdl_host.h"

#include <SDL.h>
#include <SDL_image.h>

#include <time.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/audio/audio.h"
#include "engine/backend/sdl/sdl_draw.h"
#include "engine/backend/sdl/sdl_pads.h"
#include "engine/backend/sdl/soft_raster.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/screenshot.h"
#include "engine/ui/ui_text_layout.h"

#ifdef __EMSCRIPTEN__
// In a browser the user data folder is a copy, in the page's memory, of the page's storage
// (web/index.js loads it before main), so a file written there is kept only once the page has
// copied it into the storage. Each commit of the stored settings tells the page so in the call
// that commits, and the page copies the file at once, before the frame that made the commit is
// drawn (and so before a panel shows what the commit holds).
EM_JS(void, bb_tell_page_stored, (const char* path), {
    if (Module["bbStored"]) Module["bbStored"](UTF8ToString(path));
});
// The page's log: warnings and errors reach the browser's console at their own level (the page
// also reads errors for the message it shows when the game stops), info lines and notices at the
// info level. The level is eng::LogLevel's value: 0 info, 1 notice, 2 warning, 3 error.
EM_JS(void, bb_tell_page_log, (int level, const char* line, size_t size), {
    if (Module["bbLog"]) Module["bbLog"](level, UTF8ToString(line, size));
});
static_assert(static_cast<int>(eng::LogLevel::Info) == 0 &&
                  static_cast<int>(eng::LogLevel::Notice) == 1 &&
                  static_cast<int>(eng::LogLevel::Warning) == 2 &&
                  static_cast<int>(eng::LogLevel::Error) == 3,
              "web/index.js reads the log levels by these numbers");
#endif

namespace eng::sdl {

namespace {

std::string KeyName(SDL_Keycode k) {
    switch (k) {
        case SDLK_ESCAPE:
            return "escape";
        case SDLK_SPACE:
            return "space";
        case SDLK_RETURN:
            return "return";
        case SDLK_LEFT:
            return "left";
        case SDLK_RIGHT:
            return "right";
        case SDLK_UP:
            return "up";
        case SDLK_DOWN:
            return "down";
        case SDLK_BACKSPACE:
            return "backspace";
        default:
            break;
    }
    std::string n = SDL_GetKeyName(k);
    for (auto& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return n;
}

constexpr int kDeviceRate = 48000;

// Read while the program's static objects are made, before main: the start of the figure that
// BB_REPORT_FIRST_FRAME prints.
const auto gProcessStart = std::chrono::steady_clock::now();

double MsSinceStart() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                     gProcessStart)
        .count();
}

// The start-up steps of the window, each stamped once in milliseconds since before main; the
// first-frame report lists them so that the time beyond bare SDL can be placed.
struct StartupMarks {
    static constexpr int kMax = 12;
    const char* name[kMax] = {};
    double at[kMax] = {};
    int count = 0;
    void Mark(const char* step) {
        if (count < kMax) {
            name[count] = step;
            at[count++] = MsSinceStart();
        }
    }
};

StartupMarks gMarks;  // main thread only

// With BB_REPORT_FIRST_FRAME set, the window logs once how long the program took to show its
// first frame: from BB_LAUNCH_NS (CLOCK_REALTIME nanoseconds, as `date +%s%N` prints it) when the
// caller sets it, else from before main; then when each start-up step ended. The line is a notice,
// so the terminal shows it whatever the verbosity and the log file keeps it. Unset, nothing is
// printed.
void ReportFirstFrame(const StartupMarks& marks) {
    if (!std::getenv("BB_REPORT_FIRST_FRAME")) return;
    double fromStart = MsSinceStart();
    double ms = fromStart;
    if (const char* launch = std::getenv("BB_LAUNCH_NS"); launch && *launch) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        long double nowNs = static_cast<long double>(now.tv_sec) * 1e9L + now.tv_nsec;
        ms = static_cast<double>((nowNs - std::strtold(launch, nullptr)) / 1e6L);
    }
    char buf[96];
    std::snprintf(buf, sizeof buf, "first frame presented after %.1f ms (%.1f ms from main:", ms,
                  fromStart);
    std::string line = buf;
    for (int i = 0; i < marks.count; ++i) {
        std::snprintf(buf, sizeof buf, " %s %.1f", marks.name[i], marks.at[i]);
        line += buf;
    }
    Debug::LogNotice(line + ")");
}

// Runs on the device thread: reaches nothing but the device's own output.
void AudioCallback(void* output, Uint8* stream, int len) {
    int frames = len / static_cast<int>(sizeof(float) * 2);
    static_cast<AudioOutput*>(output)->Render(reinterpret_cast<float*>(stream), frames,
                                              kDeviceRate);
}

// Probing audio drivers on a machine with no sound at all makes the sound libraries print
// several lines of their own; when there is clearly nothing to open, say so once instead.
bool SoundOutputLikely() {
#if defined(__linux__) && !defined(__ANDROID__)
    if (std::getenv("SDL_AUDIODRIVER") || std::getenv("PULSE_SERVER")) return true;
    std::error_code ec;
    if (std::filesystem::exists("/dev/snd", ec)) return true;
    if (const char* rt = std::getenv("XDG_RUNTIME_DIR"); rt && *rt) {
        for (const char* sock : {"/pulse/native", "/pipewire-0"})
            if (std::filesystem::exists(std::string(rt) + sock, ec)) return true;
    }
    return false;
#else
    return true;
#endif
}

class AudioDevice {
  public:
    AudioDevice() {
        if (!SoundOutputLikely()) {
            Debug::LogWarning(
                "No audio device (no sound card or sound server found); the game runs silent");
            return;
        }
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            Debug::LogWarning(std::string("No audio device (") + SDL_GetError() +
                              "); the game runs silent");
            return;
        }
        SDL_AudioSpec want{}, have{};
        want.freq = kDeviceRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = AudioCallback;
        want.userdata = &output_;
        dev_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!dev_) {
            Debug::LogWarning(std::string("No audio device (") + SDL_GetError() +
                              "); the game runs silent");
            return;
        }
        SDL_PauseAudioDevice(dev_, 0);
    }
    // Closing joins the device thread; the output then detaches the mixer.
    ~AudioDevice() {
        if (dev_) SDL_CloseAudioDevice(dev_);
    }
    bool open() const { return dev_ != 0; }
    /// Main thread, after every frame: the device plays the current engine's mixer.
    void Follow() {
        if (dev_) output_.Follow();
    }

  private:
    AudioOutput output_;  // outlives the device thread
    SDL_AudioDeviceID dev_ = 0;
};

// Reads the renderer's target back and saves it, scaled by `superSize`, as a PNG.
bool SaveRendererPng(SDL_Renderer* ren, int w, int h, int superSize, const std::string& path) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
    if (!s) return false;
    bool ok =
        SDL_RenderReadPixels(ren, nullptr, SDL_PIXELFORMAT_ABGR8888, s->pixels, s->pitch) == 0;
    if (ok && superSize > 1) {
        SDL_Surface* big = SDL_CreateRGBSurfaceWithFormat(0, w * superSize, h * superSize, 32,
                                                          SDL_PIXELFORMAT_ABGR8888);
        ok = big && SDL_BlitScaled(s, nullptr, big, nullptr) == 0 &&
             IMG_SavePNG(big, path.c_str()) == 0;
        if (big) SDL_FreeSurface(big);
    } else if (ok) {
        ok = IMG_SavePNG(s, path.c_str()) == 0;
    }
    SDL_FreeSurface(s);
    return ok;
}

// Saves `s` (SDL_PIXELFORMAT_ABGR8888), scaled by `superSize`, as a PNG.
bool SaveSurfacePng(SDL_Surface* s, int superSize, const std::string& path) {
    if (superSize <= 1) return IMG_SavePNG(s, path.c_str()) == 0;
    SDL_Surface* big = SDL_CreateRGBSurfaceWithFormat(0, s->w * superSize, s->h * superSize, 32,
                                                      SDL_PIXELFORMAT_ABGR8888);
    bool ok =
        big && SDL_BlitScaled(s, nullptr, big, nullptr) == 0 && IMG_SavePNG(big, path.c_str()) == 0;
    if (big) SDL_FreeSurface(big);
    return ok;
}

bool ContainsNoCase(std::string_view text, std::string_view word) {
    auto lower = [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    return std::search(text.begin(), text.end(), word.begin(), word.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

#ifndef __EMSCRIPTEN__
// The GL_RENDERER string of the renderer's context (current on this thread after the renderer
// was made); empty when the renderer is not GL.
std::string GlRendererName(SDL_Renderer* ren) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(ren, &info) != 0 || !info.name ||
        std::string_view(info.name).substr(0, 6) != "opengl")
        return {};
    using GetString = const unsigned char* (*)(unsigned);
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get ? get(0x1F01 /* GL_RENDERER */) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : "";
}

// Sleeps until `t` on the monotonic clock that steady_clock reads, to within the scheduler's
// wake-up latency (tens of microseconds), with no spinning.
void SleepUntil(std::chrono::steady_clock::time_point t) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}
#endif

}  // namespace

WindowDrawPath ChooseWindowDrawPath(std::string_view forced, std::string_view rendererName,
                                    bool softwareRenderer, std::string_view glRenderer) {
    if (ContainsNoCase(forced, "gl") && forced.size() == 2) return WindowDrawPath::Renderer;
    if (ContainsNoCase(forced, "soft") && forced.size() == 4) return WindowDrawPath::Surface;
    if (softwareRenderer || rendererName == "software") return WindowDrawPath::Surface;
    for (std::string_view cpu : {"llvmpipe", "softpipe", "swrast"})
        if (ContainsNoCase(glRenderer, cpu)) return WindowDrawPath::Surface;
    return WindowDrawPath::Renderer;
}

bool DisplayAvailable(std::string* why) {
    gMarks = {};
    gMarks.Mark("probe");
#if defined(__linux__) && !defined(__ANDROID__)
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wl || !*wl) && !std::getenv("SDL_VIDEODRIVER")) {
        if (why) *why = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        return false;
    }
#endif
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (why) *why = SDL_GetError();
        return false;
    }
    // SDL falls back to drivers that show nothing; a player would see no window.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    bool visible = driver != "offscreen" && driver != "dummy" && driver != "evdev";
    if (!visible) {
        if (why) *why = "only the \"" + driver + "\" video driver is available";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // The display connection stays open for the window that follows, which would otherwise
    // open it a second time on the way to its first frame; the font is looked up meanwhile.
    PrefetchFont();
    gMarks.Mark("probed");
    return true;
}

namespace {

// One window's frame loop: everything a frame reads and keeps, so that a frame is one call. The
// desktop host calls `Frame` until it returns false; a browser calls it once per display frame.
// With a renderer it draws through it; with none it draws with the engine's rasteriser into a
// picture of its own and copies the changed tiles into the window surface, which then shows
// exactly what an off-screen frame of the same scene holds.
class WindowLoop {
  public:
    WindowLoop(Engine& engine, const WindowOptions& o, SDL_Window* win, SDL_Renderer* ren,
               StartupMarks& marks)
        : engine_(engine), o_(o), win_(win), ren_(ren), marks_(marks) {
        if (ren_) {
            drawer_.emplace(ren_);
        } else {
            SizeSurface();
            drawer_.emplace(raster_.get());
            SDL_DisplayMode mode{};
            int rate = SDL_GetWindowDisplayMode(win_, &mode) == 0 ? mode.refresh_rate : 0;
            if (rate <= 0 &&
                SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(win_)), &mode) == 0)
                rate = mode.refresh_rate;
            refreshRate_ = rate > 0 ? rate : 60;
        }
        drawer_->InstallFontMetrics();
        // The display shows each frame at its own time: bodies are drawn where they are then.
        drawer_->SetInterpolation(true);
        marks_.Mark("drawer");
        audio_.emplace();
        marks_.Mark("audio");
        audio_->Follow();
        OutputSize();
        Screen::SetSize(w_, h_);
        SDL_GetWindowSize(win_, &ww_, &wh_);
        sx_ = static_cast<float>(w_) / std::max(1, ww_);
        sy_ = static_cast<float>(h_) / std::max(1, wh_);
        last_ = next_ = std::chrono::steady_clock::now();
    }
    ~WindowLoop() {
        TextMetrics::SetFontMetrics(FontMetrics{});
        drawer_.reset();
        raster_.reset();
        if (canvas_) SDL_FreeSurface(canvas_);
    }
    WindowLoop(const WindowLoop&) = delete;
    WindowLoop& operator=(const WindowLoop&) = delete;

    /// Runs one frame: events, the engine's tick, drawing and presenting. Returns false once the
    /// loop has ended (the window closed, the application quit, the frame budget was spent, or
    /// the tick failed: then `failure()` holds the error).
    bool Frame();
    int result() const { return result_; }
    std::exception_ptr failure() const { return failure_; }

  private:
    Vector2 ToScreen(float x, float y) const {
        return Vector2{x * sx_, static_cast<float>(h_) - y * sy_};
    }
    void HandleEvent(const SDL_Event& e);
    // The size of what the frame draws in pixels: the renderer's output, or the picture.
    void OutputSize() {
        if (ren_) {
            SDL_GetRendererOutputSize(ren_, &w_, &h_);
        } else if (direct_) {
            SDL_Surface* ws = SDL_GetWindowSurface(win_);
            w_ = ws ? ws->w : 0;
            h_ = ws ? ws->h : 0;
        } else {
            w_ = canvas_ ? canvas_->w : 0;
            h_ = canvas_ ? canvas_->h : 0;
        }
    }
    // Surface path: (re)makes the picture and the rasteriser at the window surface's size, and
    // has the next frame drawn and sent whole. The rasteriser draws straight into the window
    // surface when its format allows (32 bits, R, G and B in bytes 0, 1, 2 or 2, 1, 0: most
    // displays), so nothing is copied; otherwise into a picture of its own, whose changed tiles
    // are converted into the surface.
    void SizeSurface();
    // Surface path, before drawing: the rasteriser draws into the window surface as it is now
    // (SDL makes it anew when the window changes size).
    void FollowSurface();
    // Surface path: sends the tiles the last frame drew (or everything) to the window.
    void PresentSurface();
    bool SaveFrame(int superSize, const std::string& path) {
        if (ren_) return SaveRendererPng(ren_, w_, h_, superSize, path);
        if (direct_) {
            SDL_Surface* ws = SDL_GetWindowSurface(win_);
            return ws && SaveSurfacePng(ws, superSize, path);
        }
        return canvas_ && SaveSurfacePng(canvas_, superSize, path);
    }

    Engine& engine_;
    WindowOptions o_;
    SDL_Window* win_;
    SDL_Renderer* ren_;
    StartupMarks& marks_;
    SDL_Surface* canvas_ = nullptr;       // surface path: the rasteriser's own picture, if any
    std::unique_ptr<SoftRaster> raster_;  // surface path; outlives the drawer
    bool direct_ = false;                 // surface path: it draws into the window surface
    void* drawnInto_ = nullptr;           // the pixels it draws into
    bool sendWhole_ = true;               // surface path: the window shows none of the picture
    int refreshRate_ = 60;                // surface path: the display's frames per second
    std::optional<SceneDrawer> drawer_;
    std::optional<AudioDevice> audio_;
    GamePads pads_;
    int w_ = 0, h_ = 0, ww_ = 1, wh_ = 1;
    float sx_ = 1, sy_ = 1;
    std::chrono::steady_clock::time_point last_, next_;
    SDL_FingerID primary_ = -1;
    bool running_ = true;
    int frames_ = 0;
    bool presented_ = false;
    int lastSleep_ = 0;
    int result_ = 0;
    std::exception_ptr failure_;
};

void WindowLoop::SizeSurface() {
    SDL_Surface* ws = SDL_GetWindowSurface(win_);
    // The channel order is the first surface's for the rasteriser's life (its textures are
    // made in it); a later surface of another order takes the picture of its own.
    const bool bgra = raster_ ? raster_->bgra() : BgraSurface(ws);
    if (ws && DrawsInto(ws, bgra)) {
        if (canvas_) SDL_FreeSurface(canvas_);
        canvas_ = nullptr;
        direct_ = true;
        if (!raster_)
            raster_ = std::make_unique<SoftRaster>(ws->pixels, ws->w, ws->h, ws->pitch, bgra);
        else
            raster_->Resize(ws->pixels, ws->w, ws->h, ws->pitch);
        drawnInto_ = ws->pixels;
        sendWhole_ = true;
        return;
    }
    direct_ = false;
    int w = ws ? ws->w : 1, h = ws ? ws->h : 1;
    if (!canvas_ || canvas_->w != w || canvas_->h != h || drawnInto_ != canvas_->pixels) {
        SDL_Surface* next = SDL_CreateRGBSurfaceWithFormat(
            0, w, h, 32, bgra ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_ABGR8888);
        if (next) {
            if (canvas_) SDL_FreeSurface(canvas_);
            canvas_ = next;
        }
        if (!raster_)
            raster_ = std::make_unique<SoftRaster>(canvas_->pixels, canvas_->w, canvas_->h,
                                                   canvas_->pitch, bgra);
        else
            raster_->Resize(canvas_->pixels, canvas_->w, canvas_->h, canvas_->pitch);
        drawnInto_ = canvas_->pixels;
    }
    sendWhole_ = true;
}

void WindowLoop::FollowSurface() {
    if (!direct_) return;
    SDL_Surface* ws = SDL_GetWindowSurface(win_);
    if (!ws || ws->pixels != drawnInto_ || ws->w != w_ || ws->h != h_) {
        SizeSurface();
        OutputSize();
    }
}

void WindowLoop::PresentSurface() {
    SDL_Surface* ws = SDL_GetWindowSurface(win_);
    if (!ws) return;
    const bool same = direct_ ? ws->pixels == drawnInto_ && ws->w == w_ && ws->h == h_
                              : ws->w == canvas_->w && ws->h == canvas_->h;
    if (!same) {
        // The window changed size since the frame was drawn: the next frame fits it.
        SizeSurface();
        return;
    }
    const SDL_Rect whole{0, 0, ws->w, ws->h};
    const std::vector<SDL_Rect>& drawn = raster_->drawnRects();
    const SDL_Rect* rects = sendWhole_ ? &whole : drawn.data();
    const int count = sendWhole_ ? 1 : static_cast<int>(drawn.size());
    if (count == 0) return;
    if (!direct_ &&
        !CopyRectsToSurface(canvas_->pixels, canvas_->pitch, ws, rects, count, raster_->bgra()))
        return;
    if (SDL_UpdateWindowSurfaceRects(win_, rects, count) == 0) sendWhole_ = false;
}

void WindowLoop::HandleEvent(const SDL_Event& e) {
    InputSystem& in = engine_.input();
    if (pads_.Handle(e, in)) return;
    const int w = w_, h = h_;
    switch (e.type) {
        case SDL_QUIT:
            Engine::Persist();
            running_ = false;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) Engine::Persist();
            // The display may have dropped what the window showed.
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED) sendWhole_ = true;
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                e.window.event == SDL_WINDOWEVENT_RESIZED) {
                if (!ren_) SizeSurface();
                OutputSize();
                SDL_GetWindowSize(win_, &ww_, &wh_);
                sx_ = static_cast<float>(w_) / std::max(1, ww_);
                sy_ = static_cast<float>(h_) / std::max(1, wh_);
                Screen::SetSize(w_, h_);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT)
                in.PointerDown(
                    ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT)
                in.PointerUp(
                    ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            break;
        case SDL_MOUSEMOTION:
            in.PointerMove(
                ToScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
            break;
        case SDL_FINGERDOWN:
            if (primary_ == -1) {
                primary_ = e.tfinger.fingerId;
                in.PointerDown({e.tfinger.x * w, h - e.tfinger.y * h});
            }
            break;
        case SDL_FINGERMOTION:
            if (e.tfinger.fingerId == primary_)
                in.PointerMove({e.tfinger.x * w, h - e.tfinger.y * h});
            break;
        case SDL_FINGERUP:
            if (e.tfinger.fingerId == primary_) {
                in.PointerUp({e.tfinger.x * w, h - e.tfinger.y * h});
                primary_ = -1;
            }
            break;
        case SDL_KEYDOWN:
#ifndef __EMSCRIPTEN__
            // F11 switches full screen (a browser keeps F11 for its own full screen).
            if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat) {
                const bool full = (SDL_GetWindowFlags(win_) & SDL_WINDOW_FULLSCREEN) != 0;
                if (SDL_SetWindowFullscreen(win_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) == 0)
                    Debug::Log(full ? "The window left full screen" : "The window is full screen");
                else
                    Debug::LogWarning(std::string("No full screen: ") + SDL_GetError());
                sendWhole_ = true;
            }
#endif
            if (!e.key.repeat) in.KeyDown(KeyName(e.key.keysym.sym));
            break;
        case SDL_KEYUP:
            in.KeyUp(KeyName(e.key.keysym.sym));
            break;
        default:
            break;
    }
}

bool WindowLoop::Frame() {
    if (!running_) return false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
    auto now = std::chrono::steady_clock::now();
    float dt = std::chrono::duration<float>(now - last_).count();
    last_ = now;
    try {
        engine_.Tick(dt);
        if (!presented_) marks_.Mark("tick");
    } catch (...) {
        // The game cannot go on: close the window as on a normal end, then re-raise.
        failure_ = std::current_exception();
        running_ = false;
        return false;
    }
    audio_->Follow();
    if (Screen::sleepTimeout() != lastSleep_) {
        lastSleep_ = Screen::sleepTimeout();
        if (lastSleep_ == SleepTimeout::NeverSleep)
            SDL_DisableScreenSaver();
        else
            SDL_EnableScreenSaver();
    }
    if (!ren_) FollowSurface();
    drawer_->Draw(w_, h_);
    if (!presented_) marks_.Mark("draw");
    // Screenshots asked for during the frame are read back before the frame is shown.
    ScreenCapture::FulfilPending(
        [&](const ScreenshotRequest& req) { return SaveFrame(req.superSize, req.path); });
    if (ren_)
        SDL_RenderPresent(ren_);
    else
        PresentSurface();
    if (!presented_) {
        presented_ = true;
        ReportFirstFrame(marks_);
    }
    if (Application::IsQuitRequested()) running_ = false;
    if (o_.maxFrames > 0 && ++frames_ >= o_.maxFrames) running_ = false;
#ifndef __EMSCRIPTEN__
    // A window surface has no vsync: its frames start one display frame apart (or at the
    // application's lower target rate), on a schedule that a late frame does not shift unless
    // it is a whole frame late.
    int fps = Application::targetFrameRate();
    if (!ren_) {
        const int rate = fps > 0 ? std::min(fps, refreshRate_) : refreshRate_;
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / rate));
        next_ += period;
        const auto after = std::chrono::steady_clock::now();
        if (after > next_ + period)
            next_ = after;
        else if (after < next_)
            SleepUntil(next_);
    } else if (fps > 0) {
        // Without vsync (software renderer), pace to the target frame rate. A browser paces the
        // frames itself (and a delay there would only spin).
        float spent = std::chrono::duration<float>(std::chrono::steady_clock::now() - now).count();
        float want = 1.0f / static_cast<float>(fps);
        if (spent < want) SDL_Delay(static_cast<Uint32>((want - spent) * 1000.0f));
    }
#endif
    if (!running_ && !o_.screenshotAtExit.empty()) {
        if (!ren_) FollowSurface();
        drawer_->Draw(w_, h_);
        if (!SaveFrame(1, o_.screenshotAtExit)) {
            Debug::LogError("Cannot save the screenshot " + o_.screenshotAtExit + ": " +
                            SDL_GetError());
            result_ = 1;
        }
    }
    return running_;
}

}  // namespace

int RunWindow(Engine& engine, const WindowOptions& o) {
    StartupMarks& marks = gMarks;
    // A run keeps the marks of the display probe just before it, and only those.
    if (marks.count == 0 || std::string_view(marks.name[marks.count - 1]) != "probed") marks = {};
    marks.Mark("host");
    PrefetchFont();
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Debug::LogError(std::string("Cannot open a window: ") + SDL_GetError());
        return 1;
    }
    marks.Mark("video");
    // Game pads come and go while the window is open (SDL_CONTROLLERDEVICEADDED and REMOVED);
    // without the subsystem the game is played with the mouse, touch and keys alone.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        Debug::Log(std::string("No game pads: ") + SDL_GetError());
    SDL_Window* win =
        SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width,
                         o.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!win) {
        Debug::LogError(std::string("Cannot open a window: ") + SDL_GetError());
        return 1;
    }
    const char* forcedEnv = std::getenv("BB_WINDOW_RENDERER");
    const std::string_view forced = forcedEnv ? forcedEnv : "";
    SDL_Renderer* ren = nullptr;
    if (ChooseWindowDrawPath(forced, "", false, "") == WindowDrawPath::Renderer) {
        ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!ren) ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
        if (!ren) {
            Debug::LogError(std::string("Cannot create a renderer: ") + SDL_GetError());
            SDL_DestroyWindow(win);
            return 1;
        }
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(ren, &info);
#ifdef __EMSCRIPTEN__
        const std::string gl;  // the page's WebGL: a browser keeps the renderer
#else
        const std::string gl = GlRendererName(ren);
#endif
        const bool software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        if (ChooseWindowDrawPath(forced, info.name ? info.name : "", software, gl) ==
            WindowDrawPath::Surface) {
            Debug::Log("The window draws with the engine's rasteriser: the renderer (" +
                       std::string(info.name ? info.name : "?") + (gl.empty() ? "" : ", ") + gl +
                       ") rasterises on the CPU");
            SDL_DestroyRenderer(ren);
            ren = nullptr;
        } else {
            Debug::Log("The window draws with SDL's " + std::string(info.name ? info.name : "?") +
                       " renderer" + (gl.empty() ? "" : " (" + gl + ")"));
        }
    }
    if (!ren && ChooseWindowDrawPath(forced, "", false, "") == WindowDrawPath::Surface)
        Debug::Log("The window draws with the engine's rasteriser (BB_WINDOW_RENDERER=" +
                   std::string(forced) + ")");
    if (!ren) {
        // SDL would otherwise put a GL texture behind the window surface, the upload this path
        // exists to avoid; the display's own image transfer (X11 shared memory) is used instead.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (!SDL_GetWindowSurface(win)) {
            Debug::LogError(std::string("Cannot draw into the window: ") + SDL_GetError());
            SDL_DestroyWindow(win);
            return 1;
        }
    }
    marks.Mark("renderer");
#ifdef __EMSCRIPTEN__
    // The browser runs the frames from its own loop after this returns; the loop, the window
    // and the engine live as long as the page. A failed frame ends the loop with its message;
    // a quit ends it and tells the page.
    auto* page = new WindowLoop(engine, o, win, ren, marks);
    emscripten_set_main_loop_arg(
        [](void* arg) {
            auto* p = static_cast<WindowLoop*>(arg);
            const bool goesOn = p->Frame();
            if (!goesOn) {
                emscripten_cancel_main_loop();
                if (std::exception_ptr f = p->failure()) {
                    try {
                        std::rethrow_exception(f);
                    } catch (const std::exception& e) {
                        Debug::LogError(std::string("The game stopped: ") + e.what());
                    } catch (...) {
                        Debug::LogError("The game stopped: unknown error");
                    }
                } else {
                    EM_ASM({
                        if (Module["bbEnded"]) Module["bbEnded"]();
                    });
                }
                Engine::Persist();
            }
        },
        page, 0, 0);
    return 0;
#else
    int result = 0;
    std::exception_ptr failure;
    {
        WindowLoop loop(engine, o, win, ren, marks);
        while (loop.Frame()) {
        }
        result = loop.result();
        failure = loop.failure();
    }
    if (ren) SDL_DestroyRenderer(ren);
    SDL_DestroyWindow(win);
    if (failure) std::rethrow_exception(failure);
    return result;
#endif
}

#ifdef __EMSCRIPTEN__
void ConnectPage(bool verbose) {
    // The console is where a page's log is read: info lines, one per collision of a ball, only
    // when asked for.
    Debug::SetSink([verbose](LogLevel level, std::string_view line) {
        if (verbose || level != LogLevel::Info)
            bb_tell_page_log(static_cast<int>(level), line.data(), line.size());
    });
    Engine::SetStoredHook([](const std::string& path) { bb_tell_page_stored(path.c_str()); });
    // The page fetches the music after the first frame (web/index.js) and calls
    // bb_audio_arrived once its files are in place: until then its clips wait, silent.
    AudioClip::ExpectLateFiles(true);
}
#endif

struct OffscreenRenderer::Impl {
    SDL_Surface* surface = nullptr;
    std::unique_ptr<SoftRaster> raster;
    std::unique_ptr<SceneDrawer> drawer;
    int frame = 0;
};

OffscreenRenderer::OffscreenRenderer(int width, int height) : impl_(std::make_unique<Impl>()) {
    impl_->surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ABGR8888);
    if (!impl_->surface) return;
    impl_->raster =
        std::make_unique<SoftRaster>(impl_->surface->pixels, width, height, impl_->surface->pitch);
    impl_->drawer = std::make_unique<SceneDrawer>(impl_->raster.get());
}

OffscreenRenderer::~OffscreenRenderer() {
    impl_->drawer.reset();
    impl_->raster.reset();
    if (impl_->surface) SDL_FreeSurface(impl_->surface);
}

bool OffscreenRenderer::ok() const {
    return impl_->drawer != nullptr;
}
int OffscreenRenderer::width() const {
    return impl_->surface ? impl_->surface->w : 0;
}
int OffscreenRenderer::height() const {
    return impl_->surface ? impl_->surface->h : 0;
}

void OffscreenRenderer::Render() {
    if (!ok()) return;
    Screen::SetSize(width(), height());
    impl_->drawer->Draw(width(), height());
}

void OffscreenRenderer::RenderCircles(int count) {
    if (!ok()) return;
    impl_->drawer->DrawCircles(width(), height(), count, impl_->frame++);
}

void OffscreenRenderer::SetInterpolation(bool on) {
    if (impl_->drawer) impl_->drawer->SetInterpolation(on);
}

void OffscreenRenderer::SetRetainTiles(bool on) {
    if (impl_->raster) impl_->raster->SetRetainTiles(on);
}

int OffscreenRenderer::lastDrawnTiles() const {
    return impl_->raster ? impl_->raster->lastDrawnTiles() : 0;
}

uint32_t OffscreenRenderer::Pixel(int x, int y) const {
    if (!impl_->surface || x < 0 || y < 0 || x >= width() || y >= height()) return 0;
    const auto* row =
        static_cast<const uint8_t*>(impl_->surface->pixels) + y * impl_->surface->pitch;
    const uint8_t* p = row + x * 4;  // ABGR8888 in memory order R, G, B, A
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

bool OffscreenRenderer::SavePng(const std::string& path) const {
    return impl_->surface && IMG_SavePNG(impl_->surface, path.c_str()) == 0;
}

}  // namespace eng::sdl

#ifdef __EMSCRIPTEN__
// The page calls it when it is hidden or closed, as a window's host asks on losing focus: what
// the stored settings hold and have not committed yet is committed (and copied) at once.
extern "C" EMSCRIPTEN_KEEPALIVE void bb_persist() {
    eng::Engine::Persist();
}
// The page calls it when the files it fetches after the first frame (the music) are in the
// file system: the clips waiting for them load, and the music starts.
extern "C" EMSCRIPTEN_KEEPALIVE void bb_audio_arrived() {
    eng::AudioClip::LateFilesArrived();
}
#endif
