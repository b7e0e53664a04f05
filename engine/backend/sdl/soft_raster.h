// A tiled software rasteriser for the drawer's batches, used when a frame is drawn into memory.
//
// It takes exactly what the drawer gives a GPU renderer (a texture, vertices with colour and
// texture coordinates, triangle indices) and draws into a 32-bit RGBA picture (bytes R, G, B, A
// in memory, SDL's ABGR8888; or, made for it, bytes B, G, R, A: ARGB8888, the XRGB8888 of most
// X11 window surfaces, with the same values in the other order) with alpha blending (SDL's BLEND
// mode: out = src * a + dst * (1 - a), alpha likewise) and bilinear texture sampling. Pixel centres
// decide coverage, with the top-left rule on triangle edges, so two triangles that share an edge
// never blend a pixel twice.
//
// Speed comes from three things that change no pixel beyond rounding:
// - Fast paths: an axis-aligned quad is filled row by row with its texture coordinate stepped
//   along, skipping transparent texel runs and filling opaque ones without sampling; any other
//   convex quad whose colours and texture coordinates are affine (a rotated sprite, a trail or
//   line piece) is one primitive, not two triangles; a primitive whose texels are all opaque
//   white (the atlas' solid cells) is a plain colour fill with no sampling; textures whose
//   colour is white everywhere (shapes, glyphs) are sampled for alpha only. A flat-coloured
//   primitive whose alpha varies (a trail ribbon) blends its rows four pixels at a time (SSE2,
//   where the target has it) with the integer arithmetic of one pixel at a time.
// - Tiles: the frame is cut into 64 x 64 pixel tiles and each primitive is drawn only into the
//   tiles it overlaps, clipped to them.
// - Retained tiles: each tile keeps a hash of everything drawn into it (the clear colour, each
//   primitive's vertices, texture and texture version, in order). A tile whose hash equals the
//   previous frame's is left as it is: its pixels would come out the same. Anything that moves,
//   changes colour or text, or is added or removed changes the hash of the tiles it touches.
//   The picture must not be written by anyone else between frames (`Invalidate` says it was).
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace eng::sdl {

/// Pixels of a texture as the rasteriser reads them (RGBA bytes in memory), with its version.
class SoftTexture {
  public:
    /// `pixels` null: fully transparent. `pixels` are RGBA bytes; with `swapRB` the texture
    /// keeps them as B, G, R, A, for a rasteriser that draws in that order (`SoftRaster::bgra`).
    SoftTexture(int w, int h, const uint32_t* pixels, int pitchBytes, bool swapRB = false);
    /// Replaces the texels of `rect` (in pixels, inside the texture; RGBA bytes) and gives it
    /// a new version.
    void Update(const SDL_Rect& rect, const void* pixels, int pitchBytes);
    int width() const { return w_; }
    int height() const { return h_; }
    uint64_t version() const { return version_; }
    /// True when every texel's colour is white (the drawer's shape and glyph atlases), so only
    /// the alpha channel needs to be sampled.
    bool whiteColour() const { return white_; }
    /// True when every texel in the half-open texel box is opaque white. Answered in constant
    /// time from a table built at creation (textures that are later updated answer false).
    bool OpaqueWhite(int x0, int y0, int x1, int y1) const;
    const uint32_t* pixels() const { return px_.data(); }
    /// For each texel: how many texels from it to the right, in its row, fall in the same class
    /// (alpha 0, alpha 255, anything between), at most 65535. Lets a row skip transparent runs
    /// and fill opaque ones without sampling.
    const uint16_t* runs() const { return runs_.data(); }

  private:
    void BuildTable();
    void BuildRuns(int y0, int y1, int x0, int x1);
    int w_, h_;
    bool swapRB_;
    std::vector<uint32_t> px_;
    std::vector<uint32_t> notWhite_;  // summed-area table of texels that are not opaque white
    std::vector<uint16_t> runs_;
    // Drawn from one counter for every texture of the process, so a tile's hash (the texture's
    // address and version) never matches a frame drawn from an older texture that lived at the
    // same address.
    uint64_t version_;
    bool white_ = true;
};

class SoftRaster {
  public:
    static constexpr int kTile = 64;
    /// Draws into `pixels` (`w` x `h`, `pitchBytes` per row), which must outlive the rasteriser:
    /// RGBA bytes, or with `bgra` B, G, R, A (colours and clear colour are given as RGBA all the
    /// same; its textures must be made with `swapRB`). The order changes no value: every
    /// channel is computed as in the other order.
    SoftRaster(void* pixels, int w, int h, int pitchBytes, bool bgra = false);
    bool bgra() const { return bgra_; }
    /// Draws into another picture from now on (a window that changed size); the next frame
    /// redraws everything.
    void Resize(void* pixels, int w, int h, int pitchBytes);

    /// Starts a frame cleared to `clear` (alpha is kept as given).
    void BeginFrame(SDL_Color clear);
    /// Adds triangles (three indices each) in draw order. `tex` may be null (plain colour).
    void Submit(const SoftTexture* tex, const SDL_Vertex* verts, int nverts, const int* idx,
                int nidx);
    /// Draws the frame into the picture: every tile whose content changed.
    void EndFrame();
    /// Forgets the retained tiles: the next frame redraws everything.
    void Invalidate();
    /// Off: every tile is redrawn every frame (for measuring the full cost).
    void SetRetainTiles(bool on) {
        retain_ = on;
        Invalidate();
    }
    /// Tiles drawn by the last EndFrame, and all tiles.
    int lastDrawnTiles() const { return drawnTiles_; }
    int tileCount() const { return tilesX_ * tilesY_; }
    /// The pixels the last EndFrame wrote, as rectangles: each run of drawn tiles along a row
    /// of tiles is one rectangle, clipped to the picture. Only these parts of the picture
    /// changed since the frame before.
    const std::vector<SDL_Rect>& drawnRects() const { return drawnRects_; }

  private:
    enum Kind : uint8_t { kRect, kTri, kQuad };
    struct Prim {
        Kind kind;
        bool solid;  // texels opaque white: colour only
        const SoftTexture* tex;
        uint32_t v;   // first of its vertices in verts_ (2 corners of a rect, 3 or 4 corners)
        uint32_t v2;  // a triangle's or quad's setup in polys_
        int x0, y0, x1, y1;  // pixel bounds, half-open, already clipped to the picture
        uint64_t hash;
    };
    struct Tile {
        std::vector<uint32_t> prims;
        uint64_t hash = 0, prevHash = 0;
        bool valid = false;
    };
    /// Primitives each tile's list has room for before it must grow (a 64 x 64 tile crowded
    /// with small balls and their trails stays below it).
    static constexpr size_t kTilePrimsReserved = 512;
    void ReserveTileLists();
    void AddPrim(Kind kind, const SoftTexture* tex, const SDL_Vertex* v, int n);
    void DrawTile(int tx, int ty, const Tile& t);
    void DrawRect(const Prim& p, int cx0, int cy0, int cx1, int cy1);
    // Everything about a triangle or quad that does not depend on the tile it is drawn into.
    struct PolySetup {
        int n = 0;
        bool general = false;  // interpolate every channel (and sample, unless solid)
        // Edges: direction, a canonical endpoint and the slope x per y.
        float ex[4], ey[4], ox[4], oy[4], slope[4];
        // Attributes over the plane: alpha, red, green, blue, texel x, texel y.
        float f0[6], fx[6], fy[6];
        uint32_t colour = 0;  // opaque RGB of a flat-coloured primitive
    };
    static bool BuildPoly(const SDL_Vertex* v, int n, const SoftTexture* tex, bool solid,
                          PolySetup& out);
    void DrawPoly(const Prim& p, int cx0, int cy0, int cx1, int cy1);
    uint32_t* Row(int y) const {
        return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels_) +
                                           static_cast<ptrdiff_t>(y) * pitch_);
    }

    void* pixels_;
    int w_, h_, pitch_;
    bool bgra_ = false;
    int tilesX_, tilesY_;
    SDL_Color clear_{0, 0, 0, 255};
    bool retain_ = true;
    int drawnTiles_ = 0;
    std::vector<SDL_Vertex> verts_;
    std::vector<Prim> prims_;
    std::vector<PolySetup> polys_;  // reused between frames; polyCount_ in use
    size_t polyCount_ = 0;
    std::vector<Tile> tiles_;
    std::vector<SDL_Rect> drawnRects_;  // reserved for one per tile
};

/// Copies the rectangles `rects` of a picture as the rasteriser draws it (`src`, RGBA bytes,
/// or B, G, R, A with `srcBgra`; `srcPitch` bytes per row) into `dst`, a surface of at least the
/// rectangles' extent in any RGB(A) format (a window surface: XRGB8888 on most X11 displays),
/// converting each pixel. Returns false when SDL cannot convert to the surface's format.
bool CopyRectsToSurface(const void* src, int srcPitch, SDL_Surface* dst, const SDL_Rect* rects,
                        int count, bool srcBgra = false);
/// True when the rasteriser can draw straight into `s` (32 bits a pixel, R, G and B in bytes
/// 0, 1, 2 or 2, 1, 0), in the order `bgra`.
bool DrawsInto(const SDL_Surface* s, bool bgra);
/// The order a rasteriser drawing into `s` takes: true for B, G, R in bytes 0, 1, 2.
bool BgraSurface(const SDL_Surface* s);

}  // namespace eng::sdl
