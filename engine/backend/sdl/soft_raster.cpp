#include "engine/backend/sdl/soft_raster.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace eng::sdl {

namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

// `v` limited to [lo, hi]; NaN gives lo, so the result always converts to an integer safely.
inline float Clampf(float v, float lo, float hi) {
    return v > lo ? (v < hi ? v : hi) : lo;
}

// Rounded x / 255 for x in [0, 255 * 255].
inline uint32_t Div255(uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// Colour with its RGB premultiplied by alpha `a` (0..255), packed as RGBA bytes in memory.
inline uint32_t Premultiply(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return Div255(r * a) | (Div255(g * a) << 8) | (Div255(b * a) << 16) | (a << 24);
}

// dst * (255 - a) / 255 + src, per channel; `src` is premultiplied with alpha `a`.
inline uint32_t Over(uint32_t dst, uint32_t src, uint32_t a) {
    uint32_t ia = 255 - a;
    uint32_t rb = (dst & 0x00FF00FFu) * ia + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((dst >> 8) & 0x00FF00FFu) * ia + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return (rb | ag) + src;
}

// dst + (src - dst) * a / 255 per channel, for an opaque `src`: the same as blending `src`
// with alpha `a` (the alpha channel comes out as a + dstA * (1 - a)).
inline uint32_t Mixed(uint32_t dst, uint32_t src, uint32_t a) {
    uint32_t ia = 255 - a;
    uint32_t rb = (dst & 0x00FF00FFu) * ia + (src & 0x00FF00FFu) * a + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((dst >> 8) & 0x00FF00FFu) * ia + ((src >> 8) & 0x00FF00FFu) * a + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ag;
}

// Blends the opaque colour `src` with coverage `a`.
inline void PutCover(uint32_t& dst, uint32_t src, uint32_t a) {
    if (a == 0) return;
    dst = a == 255 ? src : Mixed(dst, src, a);
}

// Blends the opaque colour `src` over row[xs, xe) with the coverage of pixel x given by
// clamp(a16 >> 16, 0, 255), a16 stepping by `da16` a pixel: the same pixels as PutCover pixel
// by pixel (Mixed gives `dst` for coverage 0 and `src` for 255, so no pixel needs a branch).
// With SSE2 four pixels are blended at once in 16-bit lanes, which hold every intermediate
// of Mixed exactly (at most 255 * 255 + 128 + 254 < 65536). The span's last pixels are one
// more group of four inside the row (`rowLen` pixels) whose lanes outside the span have
// coverage 0: they are written back as they were.
inline void CoverSpan(uint32_t* row, int rowLen, int xs, int xe, uint32_t src, int64_t a16,
                      int64_t da16) {
    int x = xs;
#if defined(__SSE2__)
    // The coverage steps in 32-bit lanes when no value along the span leaves their range.
    const int64_t reach = (da16 < 0 ? -da16 : da16) * (xe - xs + 8);
    if (rowLen >= 4 && reach < (int64_t{1} << 30) && a16 < (int64_t{1} << 30) &&
        a16 > -(int64_t{1} << 30)) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i s16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(src)), zero);
        const __m128i k255 = _mm_set1_epi16(255), k128 = _mm_set1_epi16(128);
        const int32_t a0 = static_cast<int32_t>(a16), d = static_cast<int32_t>(da16);
        const __m128i steps = _mm_setr_epi32(0, d, 2 * d, 3 * d);
        auto blend = [&](__m128i dst16, __m128i cov16) {
            const __m128i ia = _mm_sub_epi16(k255, cov16);
            __m128i v = _mm_add_epi16(_mm_mullo_epi16(dst16, ia), _mm_mullo_epi16(s16, cov16));
            v = _mm_add_epi16(v, k128);
            return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
        };
        // Four pixels from row[at], with the coverage a16 >> 16 of each lane (`mask` keeps it,
        // else 0).
        auto group = [&](int at, __m128i av, __m128i mask) {
            __m128i cov = _mm_and_si128(_mm_srai_epi32(av, 16), mask);
            cov = _mm_packs_epi32(cov, cov);     // int16, still exact
            cov = _mm_packus_epi16(cov, cov);    // clamped to 0..255, bytes c0 c1 c2 c3
            cov = _mm_unpacklo_epi8(cov, cov);   // c0 c0 c1 c1 ...
            cov = _mm_unpacklo_epi16(cov, cov);  // each pixel's coverage in its four bytes
            __m128i* p = reinterpret_cast<__m128i*>(row + at);
            const __m128i dst = _mm_loadu_si128(p);
            _mm_storeu_si128(
                p, _mm_packus_epi16(
                       blend(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi8(cov, zero)),
                       blend(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi8(cov, zero))));
        };
        const __m128i all = _mm_set1_epi32(-1);
        __m128i av = _mm_add_epi32(_mm_set1_epi32(a0), steps);
        const __m128i dv = _mm_set1_epi32(4 * d);
        for (; x + 4 <= xe; x += 4, av = _mm_add_epi32(av, dv)) group(x, av, all);
        if (x < xe) {
            const int at = std::min(x, rowLen - 4);
            const int32_t aAt = a0 + (at - xs) * d;
            const __m128i lane = _mm_add_epi32(_mm_set1_epi32(at), _mm_setr_epi32(0, 1, 2, 3));
            const __m128i in = _mm_and_si128(_mm_cmpgt_epi32(lane, _mm_set1_epi32(x - 1)),
                                             _mm_cmplt_epi32(lane, _mm_set1_epi32(xe)));
            group(at, _mm_add_epi32(_mm_set1_epi32(aAt), steps), in);
        }
        return;
    }
#else
    (void)rowLen;
#endif
    for (; x < xe; ++x, a16 += da16)
        PutCover(row[x], src, static_cast<uint32_t>(std::clamp<int64_t>(a16 >> 16, 0, 255)));
}

inline uint32_t Pack(uint32_t r, uint32_t g, uint32_t b) {
    return r | (g << 8) | (b << 16) | 0xFF000000u;
}

inline void Put(uint32_t& dst, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    if (a == 0) return;
    if (a == 255)
        dst = r | (g << 8) | (b << 16) | 0xFF000000u;
    else
        dst = Over(dst, Premultiply(r, g, b, a), a);
}

// Weighted mix of two RGBA texels, w in 0..256 towards q.
inline uint32_t Lerp2(uint32_t p, uint32_t q, uint32_t w) {
    uint32_t iw = 256 - w;
    uint32_t rb = (((p & 0x00FF00FFu) * iw + (q & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    uint32_t ag = (((p >> 8) & 0x00FF00FFu) * iw + ((q >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
    return rb | ag;
}

inline uint64_t Mix(uint64_t h, uint64_t v) {
    v *= 0x9E3779B97F4A7C15ull;
    v ^= v >> 32;
    h = (h ^ v) * 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
}

uint64_t HashVerts(const SDL_Vertex* v, int n, const SoftTexture* tex, uint64_t kind) {
    uint64_t h = Mix(kind, reinterpret_cast<uintptr_t>(tex));
    h = Mix(h, tex ? tex->version() : 0);
    for (int i = 0; i < n; ++i) {
        uint32_t w[5];
        static_assert(sizeof(SDL_Vertex) == sizeof(w));
        std::memcpy(w, &v[i], sizeof(w));
        h = Mix(h, (uint64_t{w[0]} << 32) | w[1]);
        h = Mix(h, (uint64_t{w[2]} << 32) | w[3]);
        h = Mix(h, w[4]);
    }
    return h;
}

inline bool SameColour(const SDL_Color& a, const SDL_Color& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// ceil(f) and floor(f) limited to [lo, hi] (NaN gives lo), without a library call: the
// baseline x86-64 instruction set has no rounding instruction.
inline int CeilIn(float f, int lo, int hi) {
    if (!(f > static_cast<float>(lo))) return lo;
    if (!(f < static_cast<float>(hi))) return hi;
    int i = static_cast<int>(f);  // truncates towards zero
    return i + (static_cast<float>(i) < f);
}
inline int FloorIn(float f, int lo, int hi) {
    if (!(f > static_cast<float>(lo))) return lo;
    if (!(f < static_cast<float>(hi))) return hi;
    int i = static_cast<int>(f);
    return i - (static_cast<float>(i) > f);
}

// First pixel whose centre is at or after `x` (pixel centres are at i + 0.5).
inline int FirstCentre(float x, int lo, int hi) {
    return CeilIn(x - 0.5f, lo, hi);
}
// The same value as FirstCentre, computed without a branch (limits by min and max, so a NaN
// still gives `lo`): a row's edge crossings outside the tile are common and unpredictable.
// Unused where SSE2 computes the four crossings at once.
[[maybe_unused]] inline int FirstCentreFlat(float x, int lo, int hi) {
    float f = x - 0.5f;
    const float l = static_cast<float>(lo), h = static_cast<float>(hi);
    f = f > l ? f : l;
    f = f < h ? f : h;
    const int i = static_cast<int>(f);
    return i + (static_cast<float>(i) < f);
}

// Bilinear sampling of one texture: a texel row pair and horizontal weights.
struct Sampler {
    const SoftTexture* t;
    const uint32_t* r0 = nullptr;
    const uint32_t* r1 = nullptr;
    const uint16_t* q0 = nullptr;  // runs of the two rows
    const uint16_t* q1 = nullptr;
    uint32_t wy = 0;
    void Row(float fv) {  // fv in texels, texel centres at i + 0.5
        const float f = fv - 0.5f;
        const int h = t->height();
        const int iy = FloorIn(f, -1, h);
        wy = static_cast<uint32_t>(Clampf((f - static_cast<float>(iy)) * 256.0f, 0.0f, 256.0f));
        ptrdiff_t o0 = static_cast<ptrdiff_t>(std::clamp(iy, 0, h - 1)) * t->width();
        ptrdiff_t o1 = static_cast<ptrdiff_t>(std::clamp(iy + 1, 0, h - 1)) * t->width();
        r0 = t->pixels() + o0;
        r1 = t->pixels() + o1;
        q0 = t->runs() + o0;
        q1 = t->runs() + o1;
    }
    // `ufix`: texel x in 16.16 fixed point, already offset by half a texel.
    uint32_t Alpha(int64_t ufix) const {
        int ix = static_cast<int>(ufix >> 16);
        uint32_t wx = static_cast<uint32_t>((ufix >> 8) & 255);
        int w = t->width();
        int a = std::clamp(ix, 0, w - 1), b = std::clamp(ix + 1, 0, w - 1);
        uint32_t top = (r0[a] >> 24) * (256 - wx) + (r0[b] >> 24) * wx;
        uint32_t bot = (r1[a] >> 24) * (256 - wx) + (r1[b] >> 24) * wx;
        return (top * (256 - wy) + bot * wy) >> 16;
    }
    uint32_t Rgba(int64_t ufix) const {
        int ix = static_cast<int>(ufix >> 16);
        uint32_t wx = static_cast<uint32_t>((ufix >> 8) & 255);
        int w = t->width();
        int a = std::clamp(ix, 0, w - 1), b = std::clamp(ix + 1, 0, w - 1);
        return Lerp2(Lerp2(r0[a], r0[b], wx), Lerp2(r1[a], r1[b], wx), wy);
    }
};

// Texel coordinates in 16.16 fixed point; 64 bits, so stepping along a row cannot overflow.
inline int64_t ToFixed(float texel) {
    return static_cast<int64_t>(Clampf(texel, -1.0e6f, 1.0e6f) * 65536.0f);
}

// Modulates a sampled texel by the vertex colour and blends it.
inline void PutTexel(uint32_t& dst, const SoftTexture* t, const Sampler& s, int64_t ufix,
                     uint32_t cr, uint32_t cg, uint32_t cb, uint32_t ca) {
    if (t->whiteColour()) {
        uint32_t a = s.Alpha(ufix);
        if (a == 0) return;
        PutCover(dst, Pack(cr, cg, cb), ca == 255 ? a : Div255(a * ca));
    } else {
        uint32_t px = s.Rgba(ufix);
        uint32_t a = Div255((px >> 24) * ca);
        if (a == 0) return;
        Put(dst, Div255((px & 255) * cr), Div255(((px >> 8) & 255) * cg),
            Div255(((px >> 16) & 255) * cb), a);
    }
}

// An attribute over the plane through three vertices: f(x, y) = f0 + fx * x + fy * y.
struct Plane {
    float f0 = 0, fx = 0, fy = 0;
    Plane() = default;
    Plane(SDL_FPoint p0, SDL_FPoint p1, SDL_FPoint p2, float a0, float a1, float a2) {
        float d1x = p1.x - p0.x, d1y = p1.y - p0.y, d2x = p2.x - p0.x, d2y = p2.y - p0.y;
        float det = d1x * d2y - d1y * d2x;
        if (det == 0) {
            f0 = a0;
            return;
        }
        fx = ((a1 - a0) * d2y - (a2 - a0) * d1y) / det;
        fy = ((a2 - a0) * d1x - (a1 - a0) * d2x) / det;
        f0 = a0 - fx * p0.x - fy * p0.y;
    }
    float At(float x, float y) const { return f0 + fx * x + fy * y; }
};

float Cross(SDL_FPoint o, SDL_FPoint a, SDL_FPoint b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// True when a-b-c-d is a strictly convex quad whose fourth corner carries the colour and
// texture coordinate that the plane through the other three gives it, so the quad can be
// drawn as one piece with the same pixels as its two triangles.
bool AffineQuad(const SDL_Vertex& a, const SDL_Vertex& b, const SDL_Vertex& c,
                const SDL_Vertex& d) {
    const SDL_FPoint P[4] = {a.position, b.position, c.position, d.position};
    float s0 = Cross(P[0], P[1], P[2]);
    if (s0 == 0) return false;
    for (int k = 1; k < 4; ++k)
        if (Cross(P[k], P[(k + 1) % 4], P[(k + 2) % 4]) * s0 <= 0) return false;
    // Barycentric weights of d against a, b, c.
    const float lb = Cross(P[0], P[3], P[2]) / -s0, lc = Cross(P[0], P[1], P[3]) / s0;
    auto fits = [&](float fa, float fb, float fc, float fd, float tol) {
        return std::fabs(fa + lb * (fb - fa) + lc * (fc - fa) - fd) <= tol;
    };
    return fits(a.color.r, b.color.r, c.color.r, d.color.r, 0.5f) &&
           fits(a.color.g, b.color.g, c.color.g, d.color.g, 0.5f) &&
           fits(a.color.b, b.color.b, c.color.b, d.color.b, 0.5f) &&
           fits(a.color.a, b.color.a, c.color.a, d.color.a, 0.5f) &&
           fits(a.tex_coord.x, b.tex_coord.x, c.tex_coord.x, d.tex_coord.x, 1e-4f) &&
           fits(a.tex_coord.y, b.tex_coord.y, c.tex_coord.y, d.tex_coord.y, 1e-4f);
}

}  // namespace

// ---- textures ----

namespace {
/// A version no texture of the process has had.
uint64_t NewTextureVersion() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}
// Bytes R, G, B, A as B, G, R, A.
inline uint32_t SwapRB(uint32_t p) {
    return (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
}
}  // namespace

SoftTexture::SoftTexture(int w, int h, const uint32_t* pixels, int pitchBytes, bool swapRB)
    : w_(std::max(w, 1)),
      h_(std::max(h, 1)),
      swapRB_(swapRB),
      px_(static_cast<size_t>(w_) * h_, 0),
      version_(NewTextureVersion()) {
    if (pixels && w > 0 && h > 0)
        for (int y = 0; y < h; ++y) {
            uint32_t* row = &px_[static_cast<size_t>(y) * w_];
            std::memcpy(
                row,
                reinterpret_cast<const uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitchBytes,
                static_cast<size_t>(w) * 4);
            if (swapRB_)
                for (int x = 0; x < w; ++x) row[x] = SwapRB(row[x]);
        }
    runs_.assign(px_.size(), 1);
    if (!pixels) {
        // Fully transparent: each row is one run.
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                runs_[static_cast<size_t>(y) * w_ + x] =
                    static_cast<uint16_t>(std::min(w_ - x, 65535));
        return;
    }
    for (uint32_t p : px_)
        if ((p & 0x00FFFFFFu) != 0x00FFFFFFu && (p >> 24) != 0) white_ = false;
    BuildTable();
    BuildRuns(0, h_, 0, w_);
}

void SoftTexture::BuildRuns(int y0, int y1, int x0, int x1) {
    auto cls = [](uint32_t p) { return (p >> 24) == 0 ? 0 : (p >> 24) == 255 ? 2 : 1; };
    for (int y = y0; y < y1; ++y) {
        const uint32_t* row = &px_[static_cast<size_t>(y) * w_];
        uint16_t* run = &runs_[static_cast<size_t>(y) * w_];
        // Texels right of x1 keep their runs; left of x0 a run changes only as far as the
        // class it continues reaches.
        for (int x = x1 - 1; x >= 0; --x) {
            uint16_t v = x + 1 < w_ && cls(row[x]) == cls(row[x + 1]) && run[x + 1] < 65535
                             ? static_cast<uint16_t>(run[x + 1] + 1)
                             : uint16_t{1};
            if (x < x0 && run[x] == v) break;
            run[x] = v;
        }
    }
}

void SoftTexture::BuildTable() {
    // (w + 1) x (h + 1) prefix counts; large textures (the glyph atlas) skip the table.
    if (static_cast<size_t>(w_) * h_ > (1u << 20)) return;
    const size_t W = static_cast<size_t>(w_) + 1;
    notWhite_.assign(W * (static_cast<size_t>(h_) + 1), 0);
    for (int y = 0; y < h_; ++y) {
        uint32_t rowCount = 0;
        for (int x = 0; x < w_; ++x) {
            rowCount += px_[static_cast<size_t>(y) * w_ + x] != kOpaqueWhite;
            notWhite_[(y + 1) * W + x + 1] = notWhite_[y * W + x + 1] + rowCount;
        }
    }
}

void SoftTexture::Update(const SDL_Rect& r, const void* pixels, int pitchBytes) {
    int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    int x1 = std::min(r.x + r.w, w_), y1 = std::min(r.y + r.h, h_);
    for (int y = y0; y < y1; ++y) {
        const auto* src = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(pixels) + static_cast<ptrdiff_t>(y - r.y) * pitchBytes);
        for (int x = x0; x < x1; ++x) {
            uint32_t p = swapRB_ ? SwapRB(src[x - r.x]) : src[x - r.x];
            px_[static_cast<size_t>(y) * w_ + x] = p;
            if ((p & 0x00FFFFFFu) != 0x00FFFFFFu && (p >> 24) != 0) white_ = false;
        }
    }
    notWhite_.clear();
    if (y1 > y0 && x1 > x0) BuildRuns(y0, y1, x0, x1);
    version_ = NewTextureVersion();
}

bool SoftTexture::OpaqueWhite(int x0, int y0, int x1, int y1) const {
    if (notWhite_.empty()) return false;
    x0 = std::clamp(x0, 0, w_);
    x1 = std::clamp(x1, 0, w_);
    y0 = std::clamp(y0, 0, h_);
    y1 = std::clamp(y1, 0, h_);
    if (x1 <= x0 || y1 <= y0) return false;
    const size_t W = static_cast<size_t>(w_) + 1;
    uint32_t n = notWhite_[y1 * W + x1] - notWhite_[y0 * W + x1] - notWhite_[y1 * W + x0] +
                 notWhite_[y0 * W + x0];
    return n == 0;
}

// ---- frames ----

SoftRaster::SoftRaster(void* pixels, int w, int h, int pitchBytes, bool bgra)
    : pixels_(pixels),
      w_(w),
      h_(h),
      pitch_(pitchBytes),
      bgra_(bgra),
      tilesX_((w + kTile - 1) / kTile),
      tilesY_((h + kTile - 1) / kTile),
      tiles_(static_cast<size_t>(tilesX_) * tilesY_) {
    verts_.reserve(1 << 15);
    prims_.reserve(1 << 14);
    drawnRects_.reserve(tiles_.size());
    ReserveTileLists();
}

void SoftRaster::ReserveTileLists() {
    // Each tile's list of primitives grows whenever a frame crowds more into that tile than any
    // frame before: reserving room for a busy tile up front keeps steady frames off the heap.
    for (Tile& t : tiles_) t.prims.reserve(kTilePrimsReserved);
}

void SoftRaster::Resize(void* pixels, int w, int h, int pitchBytes) {
    pixels_ = pixels;
    w_ = w;
    h_ = h;
    pitch_ = pitchBytes;
    tilesX_ = (w + kTile - 1) / kTile;
    tilesY_ = (h + kTile - 1) / kTile;
    tiles_.assign(static_cast<size_t>(tilesX_) * tilesY_, Tile{});
    drawnRects_.clear();
    drawnRects_.reserve(tiles_.size());
    ReserveTileLists();
}

void SoftRaster::Invalidate() {
    for (Tile& t : tiles_) t.valid = false;
}

void SoftRaster::BeginFrame(SDL_Color clear) {
    clear_ = clear;
    verts_.clear();
    prims_.clear();
    polyCount_ = 0;
}

void SoftRaster::AddPrim(Kind kind, const SoftTexture* tex, const SDL_Vertex* v, int n) {
    float minx = v[0].position.x, maxx = minx, miny = v[0].position.y, maxy = miny;
    for (int i = 0; i < n; ++i) {
        const SDL_Vertex& p = v[i];
        if (!std::isfinite(p.position.x) || !std::isfinite(p.position.y) ||
            !std::isfinite(p.tex_coord.x) || !std::isfinite(p.tex_coord.y))
            return;
        minx = std::min(minx, p.position.x);
        maxx = std::max(maxx, p.position.x);
        miny = std::min(miny, p.position.y);
        maxy = std::max(maxy, p.position.y);
    }
    Prim p{};
    p.kind = kind;
    p.tex = tex;
    p.x0 = FirstCentre(minx, 0, w_);
    p.x1 = FirstCentre(maxx, 0, w_);
    p.y0 = FirstCentre(miny, 0, h_);
    p.y1 = FirstCentre(maxy, 0, h_);
    if (p.x1 <= p.x0 || p.y1 <= p.y0) return;
    // Solid: every texel bilinear sampling can reach is opaque white.
    p.solid = tex == nullptr;
    if (tex) {
        float umin = v[0].tex_coord.x, umax = umin, vmin = v[0].tex_coord.y, vmax = vmin;
        for (int i = 1; i < n; ++i) {
            umin = std::min(umin, v[i].tex_coord.x);
            umax = std::max(umax, v[i].tex_coord.x);
            vmin = std::min(vmin, v[i].tex_coord.y);
            vmax = std::max(vmax, v[i].tex_coord.y);
        }
        float tw = static_cast<float>(tex->width()), th = static_cast<float>(tex->height());
        auto lo = [](float t) { return FloorIn(t - 0.5f, -1, 1 << 20); };
        auto hi = [](float t, float size) {
            return FloorIn(t - 0.5f, -1, static_cast<int>(size)) + 2;
        };
        p.solid =
            tex->OpaqueWhite(lo(umin * tw), lo(vmin * th), hi(umax * tw, tw), hi(vmax * th, th));
    }
    if (kind != kRect) {
        if (polyCount_ == polys_.size()) polys_.emplace_back();
        if (!BuildPoly(v, n, tex, p.solid, polys_[polyCount_])) return;
        p.v2 = static_cast<uint32_t>(polyCount_++);
    }
    p.v = static_cast<uint32_t>(verts_.size());
    verts_.insert(verts_.end(), v, v + n);
    p.hash = HashVerts(v, n, p.solid ? nullptr : tex, kind);
    prims_.push_back(p);
}

void SoftRaster::Submit(const SoftTexture* tex, const SDL_Vertex* v, int nv, const int* idx,
                        int ni) {
    auto ok = [&](int i) { return i >= 0 && i < nv; };
    // Drawing B, G, R, A: the colours in that order too, so every channel meets its own.
    auto order = [this](SDL_Vertex* q, int n) {
        if (bgra_)
            for (int i = 0; i < n; ++i) std::swap(q[i].color.r, q[i].color.b);
    };
    for (int i = 0; i + 2 < ni; i += 3) {
        int a = idx[i], b = idx[i + 1], c = idx[i + 2];
        if (!ok(a) || !ok(b) || !ok(c)) continue;
        // Two triangles a-b-c, a-c-d of an axis-aligned quad with axis-aligned texture
        // coordinates and one colour: the rectangle path.
        if (i + 5 < ni && idx[i + 3] == a && idx[i + 4] == c && ok(idx[i + 5])) {
            const SDL_Vertex &A = v[a], &B = v[b], &C = v[c], &D = v[idx[i + 5]];
            if (A.position.y == B.position.y && B.position.x == C.position.x &&
                C.position.y == D.position.y && D.position.x == A.position.x &&
                A.tex_coord.y == B.tex_coord.y && B.tex_coord.x == C.tex_coord.x &&
                C.tex_coord.y == D.tex_coord.y && D.tex_coord.x == A.tex_coord.x &&
                SameColour(A.color, B.color) && SameColour(A.color, C.color) &&
                SameColour(A.color, D.color)) {
                SDL_Vertex ac[2] = {A, C};
                order(ac, 2);
                AddPrim(kRect, tex, ac, 2);
                i += 3;
                continue;
            }
        }
        if (i + 5 < ni && idx[i + 3] == a && idx[i + 4] == c && ok(idx[i + 5]) &&
            AffineQuad(v[a], v[b], v[c], v[idx[i + 5]])) {
            SDL_Vertex q[4] = {v[a], v[b], v[c], v[idx[i + 5]]};
            order(q, 4);
            AddPrim(kQuad, tex, q, 4);
            i += 3;
            continue;
        }
        SDL_Vertex tri[3] = {v[a], v[b], v[c]};
        order(tri, 3);
        AddPrim(kTri, tex, tri, 3);
    }
}

void SoftRaster::EndFrame() {
    const uint64_t seed = Mix(0x51ED27u, (uint64_t{clear_.r} << 24) | (uint64_t{clear_.g} << 16) |
                                             (uint64_t{clear_.b} << 8) | clear_.a);
    for (Tile& t : tiles_) {
        t.prims.clear();
        t.hash = seed;
    }
    for (uint32_t i = 0; i < prims_.size(); ++i) {
        const Prim& p = prims_[i];
        int tx0 = p.x0 / kTile, tx1 = (p.x1 - 1) / kTile, ty0 = p.y0 / kTile,
            ty1 = (p.y1 - 1) / kTile;
        for (int ty = ty0; ty <= ty1; ++ty)
            for (int tx = tx0; tx <= tx1; ++tx) {
                Tile& t = tiles_[static_cast<size_t>(ty) * tilesX_ + tx];
                t.prims.push_back(i);
                t.hash = Mix(t.hash, p.hash);
            }
    }
    drawnTiles_ = 0;
    drawnRects_.clear();
    for (int ty = 0; ty < tilesY_; ++ty) {
        int runStart = -1;
        for (int tx = 0; tx <= tilesX_; ++tx) {
            bool draw = false;
            if (tx < tilesX_) {
                Tile& t = tiles_[static_cast<size_t>(ty) * tilesX_ + tx];
                draw = !(retain_ && t.valid && t.hash == t.prevHash);
                if (draw) {
                    DrawTile(tx, ty, t);
                    t.prevHash = t.hash;
                    t.valid = true;
                    ++drawnTiles_;
                }
            }
            if (draw && runStart < 0) runStart = tx;
            if (!draw && runStart >= 0) {
                const int x0 = runStart * kTile, y0 = ty * kTile;
                drawnRects_.push_back(
                    SDL_Rect{x0, y0, std::min(w_, tx * kTile) - x0, std::min(h_, y0 + kTile) - y0});
                runStart = -1;
            }
        }
    }
}

bool DrawsInto(const SDL_Surface* s, bool bgra) {
    const SDL_PixelFormat* f = s ? s->format : nullptr;
    if (!f || f->BytesPerPixel != 4 || f->Gmask != 0x0000FF00u) return false;
    return bgra ? f->Rmask == 0x00FF0000u && f->Bmask == 0x000000FFu
                : f->Rmask == 0x000000FFu && f->Bmask == 0x00FF0000u;
}

bool BgraSurface(const SDL_Surface* s) {
    return DrawsInto(s, true);
}

bool CopyRectsToSurface(const void* src, int srcPitch, SDL_Surface* dst, const SDL_Rect* rects,
                        int count, bool srcBgra) {
    const SDL_PixelFormat* f = dst->format;
    const auto* from = static_cast<const uint8_t*>(src);
    auto* to = static_cast<uint8_t*>(dst->pixels);
    const bool sameOrder = DrawsInto(dst, srcBgra);
    const bool swapRB = DrawsInto(dst, !srcBgra);
    for (int i = 0; i < count; ++i) {
        const SDL_Rect& r = rects[i];
        const uint8_t* s = from + static_cast<ptrdiff_t>(r.y) * srcPitch + r.x * 4;
        uint8_t* d = to + static_cast<ptrdiff_t>(r.y) * dst->pitch + r.x * f->BytesPerPixel;
        if (sameOrder) {
            for (int y = 0; y < r.h; ++y)
                std::memcpy(d + static_cast<ptrdiff_t>(y) * dst->pitch,
                            s + static_cast<ptrdiff_t>(y) * srcPitch, static_cast<size_t>(r.w) * 4);
        } else if (swapRB) {
            // Bytes R, G, B, A become B, G, R, A (or the other way); a surface without alpha
            // ignores the top byte.
            for (int y = 0; y < r.h; ++y) {
                const auto* sp =
                    reinterpret_cast<const uint32_t*>(s + static_cast<ptrdiff_t>(y) * srcPitch);
                auto* dp = reinterpret_cast<uint32_t*>(d + static_cast<ptrdiff_t>(y) * dst->pitch);
                for (int x = 0; x < r.w; ++x) dp[x] = SwapRB(sp[x]);
            }
        } else if (SDL_ConvertPixels(r.w, r.h,
                                     srcBgra ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_ABGR8888,
                                     s, srcPitch, f->format, d, dst->pitch) != 0) {
            return false;
        }
    }
    return true;
}

void SoftRaster::DrawTile(int tx, int ty, const Tile& t) {
    int x0 = tx * kTile, y0 = ty * kTile;
    int x1 = std::min(x0 + kTile, w_), y1 = std::min(y0 + kTile, h_);
    const uint32_t r = bgra_ ? clear_.b : clear_.r, b = bgra_ ? clear_.r : clear_.b;
    uint32_t c = r | (uint32_t{clear_.g} << 8) | (b << 16) | (uint32_t{clear_.a} << 24);
    for (int y = y0; y < y1; ++y) std::fill(Row(y) + x0, Row(y) + x1, c);
    for (uint32_t i : t.prims) {
        const Prim& p = prims_[i];
        int cx0 = std::max(x0, p.x0), cy0 = std::max(y0, p.y0);
        int cx1 = std::min(x1, p.x1), cy1 = std::min(y1, p.y1);
        if (cx1 <= cx0 || cy1 <= cy0) continue;
        if (p.kind == kRect)
            DrawRect(p, cx0, cy0, cx1, cy1);
        else
            DrawPoly(p, cx0, cy0, cx1, cy1);
    }
}

void SoftRaster::DrawRect(const Prim& p, int cx0, int cy0, int cx1, int cy1) {
    const SDL_Vertex& a = verts_[p.v];
    const SDL_Vertex& c = verts_[p.v + 1];
    const uint32_t cr = a.color.r, cg = a.color.g, cb = a.color.b, ca = a.color.a;
    if (ca == 0) return;
    if (p.solid) {
        uint32_t src = Premultiply(cr, cg, cb, ca);
        for (int y = cy0; y < cy1; ++y) {
            uint32_t* row = Row(y);
            if (ca == 255)
                std::fill(row + cx0, row + cx1, src);
            else
                for (int x = cx0; x < cx1; ++x) row[x] = Over(row[x], src, ca);
        }
        return;
    }
    const SoftTexture* t = p.tex;
    const float tw = static_cast<float>(t->width()), th = static_cast<float>(t->height());
    const float dx = c.position.x - a.position.x, dy = c.position.y - a.position.y;
    // Texel coordinate as a function of the pixel centre, per axis.
    const float du = (c.tex_coord.x - a.tex_coord.x) * tw / dx;
    const float dv = (c.tex_coord.y - a.tex_coord.y) * th / dy;
    const float u0 = a.tex_coord.x * tw - a.position.x * du;
    const float v0 = a.tex_coord.y * th - a.position.y * dv;
    Sampler s{t};
    const int64_t dfix = ToFixed(du);
    const bool white = t->whiteColour();
    const uint32_t colour = Pack(cr, cg, cb), tw1 = static_cast<uint32_t>(t->width() - 1);
    for (int y = cy0; y < cy1; ++y) {
        s.Row(v0 + (static_cast<float>(y) + 0.5f) * dv);
        uint32_t* row = Row(y);
        int64_t ufix = ToFixed(u0 + (static_cast<float>(cx0) + 0.5f) * du - 0.5f);
        if (!white || dfix <= 0) {
            for (int x = cx0; x < cx1; ++x, ufix += dfix)
                PutTexel(row[x], t, s, ufix, cr, cg, cb, ca);
            continue;
        }
        for (int x = cx0; x < cx1;) {
            // Inside the texture, where the four texels of this pixel and those to its right
            // are all transparent or all opaque, a whole run is skipped or filled at once.
            const int64_t ix = ufix >> 16;
            if (ix >= 0 && ix < static_cast<int64_t>(tw1)) {
                const uint32_t a0 = s.r0[ix] >> 24;
                if ((a0 == 0 || a0 == 255) && (s.r1[ix] >> 24) == a0) {
                    int m = std::min(s.q0[ix], s.q1[ix]);
                    // Pixels whose left texel stays at or before ix + m - 2.
                    const int64_t limit = (static_cast<int64_t>(ix) + m - 1) << 16;
                    // The first k with ufix + k * dfix >= limit, by an exact division.
                    if (limit > ufix) {
                        const int64_t k =
                            static_cast<int64_t>((static_cast<uint64_t>(limit - ufix) +
                                                  static_cast<uint64_t>(dfix) - 1) /
                                                 static_cast<uint64_t>(dfix));
                        int n = static_cast<int>(std::min<int64_t>(k, cx1 - x));
                        if (a0 == 255) {
                            if (ca == 255)
                                std::fill(row + x, row + x + n, colour);
                            else
                                for (int j = 0; j < n; ++j)
                                    row[x + j] = Mixed(row[x + j], colour, ca);
                        }
                        x += n;
                        ufix += dfix * n;
                        continue;
                    }
                }
                // Both texels of the pixel lie inside the row: no limits to apply.
                const uint32_t wx = static_cast<uint32_t>((ufix >> 8) & 255);
                const uint32_t top = a0 * (256 - wx) + (s.r0[ix + 1] >> 24) * wx;
                const uint32_t bot = (s.r1[ix] >> 24) * (256 - wx) + (s.r1[ix + 1] >> 24) * wx;
                const uint32_t a = (top * (256 - s.wy) + bot * s.wy) >> 16;
                if (a != 0) PutCover(row[x], colour, ca == 255 ? a : Div255(a * ca));
            } else {
                PutTexel(row[x], t, s, ufix, cr, cg, cb, ca);
            }
            ++x;
            ufix += dfix;
        }
    }
}

bool SoftRaster::BuildPoly(const SDL_Vertex* src, int n, const SoftTexture* tex, bool solid,
                           PolySetup& out) {
    const SDL_Vertex* V[4] = {&src[0], &src[1], &src[2], n > 3 ? &src[3] : nullptr};
    float area = 0;
    for (int k = 0; k < n; ++k) {
        SDL_FPoint a = V[k]->position, b = V[(k + 1) % n]->position;
        area += a.x * b.y - b.x * a.y;
    }
    if (!(std::fabs(area) > 1e-6f)) return false;
    if (area < 0) std::reverse(V, V + n);  // wind so that inside is on the positive side
    out.n = n;
    // A centre is inside when every edge function is positive, or zero on a top or left edge.
    // With this winding a slanted edge bounds each row from the left (rising edges, which are
    // left edges: a centre on them is in) or from the right (a centre on them is out); a flat
    // edge keeps or drops whole rows. An edge's crossing of a row is computed from its
    // endpoints in a fixed order, so the two primitives sharing it agree to the bit and every
    // centre on it goes to exactly one of them.
    for (int k = 0; k < n; ++k) {
        SDL_FPoint a = V[k]->position, b = V[(k + 1) % n]->position;
        out.ex[k] = b.x - a.x;
        out.ey[k] = b.y - a.y;
        if (b.y < a.y || (b.y == a.y && b.x < a.x)) std::swap(a, b);
        out.ox[k] = a.x;
        out.oy[k] = a.y;
        out.slope[k] = out.ey[k] != 0 ? (b.x - a.x) / (b.y - a.y) : 0;
    }
    const SDL_Color &ca = V[0]->color, &cb = V[1]->color, &cc = V[2]->color;
    const bool flatRgb = ca.r == cb.r && ca.r == cc.r && ca.g == cb.g && ca.g == cc.g &&
                         ca.b == cb.b && ca.b == cc.b;
    out.general = !flatRgb || !solid;
    out.colour = Pack(ca.r, ca.g, ca.b);
    const float tw = tex ? static_cast<float>(tex->width()) : 1;
    const float th = tex ? static_cast<float>(tex->height()) : 1;
    const float values[6][3] = {
        {static_cast<float>(ca.a), static_cast<float>(cb.a), static_cast<float>(cc.a)},
        {static_cast<float>(ca.r), static_cast<float>(cb.r), static_cast<float>(cc.r)},
        {static_cast<float>(ca.g), static_cast<float>(cb.g), static_cast<float>(cc.g)},
        {static_cast<float>(ca.b), static_cast<float>(cb.b), static_cast<float>(cc.b)},
        {V[0]->tex_coord.x * tw, V[1]->tex_coord.x * tw, V[2]->tex_coord.x * tw},
        {V[0]->tex_coord.y * th, V[1]->tex_coord.y * th, V[2]->tex_coord.y * th}};
    for (int i = 0; i < 6; ++i) {
        Plane pl(V[0]->position, V[1]->position, V[2]->position, values[i][0], values[i][1],
                 values[i][2]);
        out.f0[i] = pl.f0;
        out.fx[i] = pl.fx;
        out.fy[i] = pl.fy;
    }
    return true;
}

void SoftRaster::DrawPoly(const Prim& p, int cx0, int cy0, int cx1, int cy1) {
    const PolySetup& g = polys_[p.v2];
    const int n = g.n;
    auto Q = [](float f) { return static_cast<uint32_t>(Clampf(f + 0.5f, 0.0f, 255.0f)); };
    // Coverage steps in 16.16 fixed point; a slope steeper than 4096 per pixel is a jump
    // within one pixel anyway.
    const int64_t dfa = static_cast<int64_t>(Clampf(g.fx[0], -4096.0f, 4096.0f) * 65536.0f);
    const SoftTexture* t = p.tex;
    Sampler s{t};
    // The edges sorted once by the side of a row they bound: left (rising), right, or flat.
    int left[4], right[4], flat[4], nl = 0, nr = 0, nf = 0;
    for (int k = 0; k < n; ++k) {
        if (g.ey[k] == 0)
            flat[nf++] = k;
        else if (g.ey[k] < 0)
            left[nl++] = k;
        else
            right[nr++] = k;
    }
#if defined(__SSE2__)
    // A triangle's fourth lane repeats its first edge, so every lane holds a finite value.
    const int e3 = n > 3 ? 3 : 0;
    const __m128 vox = _mm_setr_ps(g.ox[0], g.ox[1], g.ox[2], g.ox[e3]);
    const __m128 voy = _mm_setr_ps(g.oy[0], g.oy[1], g.oy[2], g.oy[e3]);
    const __m128 vslope = _mm_setr_ps(g.slope[0], g.slope[1], g.slope[2], g.slope[e3]);
    const __m128 vhalf = _mm_set1_ps(0.5f), vlo = _mm_set1_ps(static_cast<float>(cx0)),
                 vhi = _mm_set1_ps(static_cast<float>(cx1));
#endif
    for (int y = cy0; y < cy1; ++y) {
        const float py = static_cast<float>(y) + 0.5f;
        int xs = cx0, xe = cx1;
        bool empty = false;
        for (int j = 0; j < nf; ++j) {
            const int k = flat[j];
            float w = g.ex[k] * (py - g.oy[k]);
            if (!(w > 0 || (w == 0 && g.ex[k] > 0))) empty = true;
        }
        // First centre at or right of each crossing.
#if defined(__SSE2__)
        // All four edges at once, each lane the same operations as FirstCentreFlat: maxps and
        // minps pick as its comparisons do (NaN gives the limit), and a lane whose integer is
        // below it is raised by one (the mask is -1).
        int X[4];
        {
            __m128 c = _mm_add_ps(vox, _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(py), voy), vslope));
            c = _mm_min_ps(_mm_max_ps(_mm_sub_ps(c, vhalf), vlo), vhi);
            const __m128i i = _mm_cvttps_epi32(c);
            const __m128i up = _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(i), c));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(X), _mm_sub_epi32(i, up));
        }
        for (int j = 0; j < nl; ++j) xs = std::max(xs, X[left[j]]);
        for (int j = 0; j < nr; ++j) xe = std::min(xe, X[right[j]]);
#else
        for (int j = 0; j < nl; ++j) {
            const int k = left[j];
            xs = std::max(xs, FirstCentreFlat(g.ox[k] + (py - g.oy[k]) * g.slope[k], cx0, cx1));
        }
        for (int j = 0; j < nr; ++j) {
            const int k = right[j];
            xe = std::min(xe, FirstCentreFlat(g.ox[k] + (py - g.oy[k]) * g.slope[k], cx0, cx1));
        }
#endif
        if (empty || xe <= xs) continue;
        uint32_t* row = Row(y);
        const float px0 = static_cast<float>(xs) + 0.5f;
        float f[6];
        for (int i = 0; i < (g.general ? 6 : 1); ++i) f[i] = g.f0[i] + g.fx[i] * px0 + g.fy[i] * py;
        if (!g.general) {
            if (g.fx[0] == 0 && Q(f[0]) == 255) {
                std::fill(row + xs, row + xe, g.colour);
                continue;
            }
            // Coverage in 16.16 fixed point, stepped along the row.
            int64_t a16 = static_cast<int64_t>(Clampf(f[0], -1.0f, 256.0f) * 65536.0f) + 32768;
            CoverSpan(row, w_, xs, xe, g.colour, a16, dfa);
            continue;
        }
        for (int x = xs; x < xe; ++x) {
            uint32_t a = Q(f[0]);
            if (a != 0) {
                if (p.solid) {
                    Put(row[x], Q(f[1]), Q(f[2]), Q(f[3]), a);
                } else {
                    s.Row(f[5]);
                    PutTexel(row[x], t, s, ToFixed(f[4] - 0.5f), Q(f[1]), Q(f[2]), Q(f[3]), a);
                }
            }
            for (int i = 0; i < 6; ++i) f[i] += g.fx[i];
        }
    }
}

}  // namespace eng::sdl
