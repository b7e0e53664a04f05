// Draws the engine's renderers and interface graphics, either with an SDL_Renderer (the
// window) or with the engine's software rasteriser (off-screen pictures, and the window where GL
// would draw on the CPU; see soft_raster.h). Both receive the same batches, so they draw the same
// picture; the software one decides coverage at pixel centres and samples bilinearly, as GPU
// renderers do.
//
// Geometry is batched: every shape (square, rounded square, circle, ring), trail, line and
// particle samples one shape atlas texture, and every glyph one glyph atlas texture, so a frame
// is a handful of geometry calls. Round shapes are kept in the atlas at 128, 64, 32 and 16
// texels and drawn from the smallest cell at least their drawn size, so their edges stay smooth
// from a small ball to a full panel. Glyphs are rasterised once, when first drawn, into the
// atlas (no per-frame texture creation for text; measuring text reads only metrics), and the
// atlas is made without clearing its texels: each glyph brings its own transparent border. An
// atlas that fills up mid-frame (a panel opening with many new glyphs) is replaced by a larger
// one; the draws the frame recorded before keep sampling the old one, which is released when the
// next frame begins, so every texture a frame records lives until that frame is drawn. Draw
// order: world renderers by sorting order, then depth (larger z first), then creation order; then
// each canvas in sorting order, its graphics in hierarchy order. Vertex buffers are kept between
// frames, so a steady frame allocates nothing.
#pragma once

#include <SDL.h>

#include <memory>

namespace eng::sdl {

class SoftRaster;

/// Starts looking up the text font in the background; the first drawer made takes the result.
/// Calling it early (before the window opens) keeps the look-up off the way to the first frame.
void PrefetchFont();

class SceneDrawer {
  public:
    explicit SceneDrawer(SDL_Renderer* r);
    /// Draws with the software rasteriser (off-screen pictures); it must outlive the drawer.
    explicit SceneDrawer(SoftRaster* raster);
    ~SceneDrawer();
    SceneDrawer(const SceneDrawer&) = delete;
    SceneDrawer& operator=(const SceneDrawer&) = delete;
    /// Draws the whole frame into the renderer's current target of `w` x `h` pixels.
    void Draw(int w, int h);
    /// On: moving bodies are drawn between their poses of the last two fixed steps
    /// (drawn_poses.h), as the window draws them; off (the default): where they are.
    void SetInterpolation(bool on);
    /// Draws `count` plain circles in one batch (the benchmark's reference figure); they move
    /// with `frame`, as balls do, so every frame draws them anew.
    void DrawCircles(int w, int h, int count, int frame = 0);
    bool fontLoaded() const;
    /// Makes interface text layout use this font's real advances (windowed runs). Off-screen
    /// test renders keep the deterministic model, so layouts do not depend on test order.
    /// The metrics refer to this drawer: it must outlive the layouts made with them.
    void InstallFontMetrics();
    /// Glyph pictures rendered into the atlas so far: only glyphs that were drawn, never those
    /// only measured for a layout.
    int renderedGlyphs() const;
    /// Width (and height) of the glyph atlas in texels: it starts small and doubles, up to
    /// 2048, whenever a glyph no longer fits; 0 without a font.
    int glyphAtlasSize() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace eng::sdl
