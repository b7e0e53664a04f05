// The SDL2 backend: window, input events, rendering and audio device.
//
// This folder is the only code that includes SDL. It supports: a resizable high-DPI portrait
// window drawn with SDL's GL renderer at vsync or, where GL would rasterise on the CPU anyway
// (llvmpipe, softpipe, swrast, or only SDL's software renderer), with the engine's own tiled
// rasteriser into the window surface, sending only the changed tiles and pacing the frames to
// the display's refresh rate (BB_WINDOW_RENDERER=gl|soft|auto picks; see
// ChooseWindowDrawPath), mouse and touch input (the first
// finger is the primary pointer), keys (F11 switches the desktop window to full screen and
// back), game pads through SDL's game controller API, plugged in and out while the window is
// open (sdl_pads.h), resize, screen saver control from the application's
// sleep timeout, the audio device fed by the engine mixer (the game runs silent after one log
// line when no device opens), and off-screen drawing into a picture with the engine's
// rasteriser, which needs no display at all. It lacks: multi-touch gestures beyond the first
// finger, and text input.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace eng {
class Engine;
}

namespace eng::sdl {

struct WindowOptions {
    int width = 540;
    int height = 960;
    std::string title = "Brickball";
    /// Stop after this many frames (0: run until quit); used for smoke runs.
    int maxFrames = 0;
    /// Save a screenshot of the last frame here when the loop ends (empty: none).
    std::string screenshotAtExit;
};

/// How the window draws its frames.
enum class WindowDrawPath {
    Renderer,  ///< SDL's renderer (GL with vsync where there is a GPU driver)
    Surface,   ///< the engine's tiled rasteriser into the window surface, changed tiles only
};

/// The window's draw path. `forced` is BB_WINDOW_RENDERER: "gl" keeps the renderer, "soft"
/// takes the surface, anything else (unset, empty, "auto") decides from the renderer SDL made:
/// the surface when that renderer is SDL's software one or its GL driver rasterises on the CPU
/// (`glRenderer`, the GL_RENDERER string, names llvmpipe, softpipe or swrast), since the
/// engine's rasteriser redraws only what changed.
WindowDrawPath ChooseWindowDrawPath(std::string_view forced, std::string_view rendererName,
                                    bool softwareRenderer, std::string_view glRenderer);

/// True when a video display can be opened (the video subsystem then stays initialised for
/// `RunWindow`); otherwise `why` says what failed.
bool DisplayAvailable(std::string* why);

/// Runs the engine's frame loop in a window until the window closes or the application asks to
/// quit. Returns 0 on a normal end, 1 when the window cannot be created or the screenshot at exit
/// cannot be saved (after one log line). An error that leaves `Engine::Tick` (game code failed,
/// see engine/core/engine.h) ends the loop: the audio device, the renderer and the window are shut
/// down as on a normal end, and then the same exception propagates to the caller, which prints
/// it and exits non-zero.
int RunWindow(Engine& engine, const WindowOptions& options);

#ifdef __EMSCRIPTEN__
/// In a browser, connects the engine to the page (web/index.js) for the page's life: the log
/// goes to the browser's console (warnings and errors at their level; info lines at the info
/// level when `verbose`, else nowhere), and each commit of the stored settings is copied into
/// the page's storage in the call that commits (`Engine::SetStoredHook`). Call it first.
void ConnectPage(bool verbose);
#endif

/// Draws the current scene into an off-screen picture, with no display, using the engine's
/// software rasteriser (see soft_raster.h): parts of the picture that did not change since the
/// last frame are kept instead of drawn again.
class OffscreenRenderer {
  public:
    OffscreenRenderer(int width, int height);
    ~OffscreenRenderer();
    OffscreenRenderer(const OffscreenRenderer&) = delete;
    OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;
    bool ok() const;
    /// Draws the scene as it is now (call after Engine::Tick).
    void Render();
    /// Draws `count` plain circles in one batch (the benchmark's reference); they move a little
    /// on every call, so each call draws them anew.
    void RenderCircles(int count);
    /// Off: every frame is drawn whole (for measuring); on by default.
    void SetRetainTiles(bool on);
    /// On: moving bodies are drawn between their poses of the last two fixed steps, as the
    /// window draws them (drawn_poses.h); off by default, so pictures show the step's poses.
    void SetInterpolation(bool on);
    /// Tiles (64 x 64 pixels) drawn by the last frame.
    int lastDrawnTiles() const;
    /// Pixel as 0xRRGGBBAA, origin top-left.
    uint32_t Pixel(int x, int y) const;
    bool SavePng(const std::string& path) const;
    int width() const;
    int height() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace eng::sdl
