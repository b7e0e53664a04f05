// icon: draws the game's application icon from shapes with the engine's off-screen renderer.
//
// usage: icon OUTPUT_DIR SIZE...   writes OUTPUT_DIR/<SIZE>x<SIZE>/brickball.png for each size
//
// The picture is the game in small: numbered bricks in the palette's colours, the dotted aim line
// and a ball, on the board's dark tile with transparent corners. Each size is drawn at its own
// resolution (nothing is scaled down), so the numbers stay sharp at 48 pixels. The renderer draws
// opaque pictures, so each size is drawn twice, on black and on white: a pixel's opacity is how
// little the background shows through, which gives the tile's smoothed corners their partial
// transparency too.
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "engine/backend/sdl/sdl_host.h"
#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/render/render.h"

namespace {

constexpr float kHalfSize = 2.0f;  // the picture shows -2..2 world units on both axes

eng::Color Hex(unsigned rgb) {
    return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, 1};
}

eng::SpriteRenderer* Shape(eng::SpriteShape shape, eng::Vector2 at, float size, eng::Color color,
                           int order, float thickness = 0.18f) {
    eng::GameObject* go = eng::CreateGameObject("Shape");
    go->transform()->SetPosition({at.x, at.y, 0});
    auto* s = go->AddComponent<eng::SpriteRenderer>();
    s->shape = shape;
    s->size = {size, size};
    s->color = color;
    s->thickness = thickness;
    s->sortingOrder = order;
    return s;
}

void Brick(eng::Vector2 at, unsigned rgb, const char* number) {
    Shape(eng::SpriteShape::RoundedSquare, at, 1.0f, Hex(rgb), 1, 0.16f);
    eng::GameObject* go = eng::CreateGameObject("Number");
    go->transform()->SetPosition({at.x, at.y, -0.1f});
    auto* t = go->AddComponent<eng::TextMesh>();
    t->text = std::string(number);
    t->fontSize = 0.5f;
    t->color = Hex(0xFFFFFF);
    t->bold = true;
    t->maxWidth = 0.86f;
    t->sortingOrder = 2;
}

/// Builds the icon's objects in the engine's current scene; the picture's background is
/// `background` (the part outside the tile).
void BuildIcon(eng::Color background) {
    eng::GameObject* cam = eng::CreateGameObject("Main Camera");
    cam->SetTag("MainCamera");
    cam->transform()->SetPosition({0, 0, -10});
    auto* c = cam->AddComponent<eng::Camera>();
    c->orthographicSize = kHalfSize;
    c->backgroundColor = background;
    // The board's background as a rounded tile.
    Shape(eng::SpriteShape::RoundedSquare, {0, 0}, 3.84f, Hex(0x141826), 0, 0.2f);
    Brick({-1.12f, 1.12f}, 0xFF6B6B, "12");
    Brick({0.0f, 1.12f}, 0xFFD43B, "7");
    Brick({1.12f, 1.12f}, 0x4DABF7, "3");
    Brick({-1.12f, 0.0f}, 0x38D9A9, "5");
    Brick({1.12f, 0.0f}, 0xB197FC, "9");
    // The aim line from the launch point to the ball, and the ball.
    const eng::Vector2 from{-0.9f, -1.55f}, to{0.35f, -0.55f};
    for (int i = 0; i < 4; ++i) {
        const float t = static_cast<float>(i) / 4.0f;
        Shape(eng::SpriteShape::Circle,
              {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}, 0.16f, {1, 1, 1, 0.85f},
              1);
    }
    Shape(eng::SpriteShape::Circle, {to.x + 0.2f, to.y + 0.16f}, 0.42f, Hex(0xFFFFFF), 3);
}

/// The scene drawn on a background of `background`, as 0xRRGGBBAA pixels row by row.
std::vector<uint32_t> Draw(int size, eng::Color background) {
    eng::Engine::Options o;
    o.headless = true;
    o.screenWidth = size;
    o.screenHeight = size;
    eng::Engine engine(o);
    BuildIcon(background);
    engine.Tick(1.0f / 60.0f);
    eng::sdl::OffscreenRenderer renderer(size, size);
    if (!renderer.ok()) return {};
    renderer.Render();
    std::vector<uint32_t> pixels;
    pixels.reserve(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) pixels.push_back(renderer.Pixel(x, y));
    return pixels;
}

/// RGBA rows (4 bytes per pixel) of the picture whose pixels are `onBlack` on black and
/// `onWhite` on white.
std::vector<uint8_t> Unmix(const std::vector<uint32_t>& onBlack,
                           const std::vector<uint32_t>& onWhite) {
    std::vector<uint8_t> rgba;
    rgba.reserve(onBlack.size() * 4);
    for (size_t i = 0; i < onBlack.size(); ++i) {
        int shown = 0;  // how much of the background shows, summed over the three colours
        for (int sh = 8; sh < 32; sh += 8)
            shown += static_cast<int>((onWhite[i] >> sh) & 255) -
                     static_cast<int>((onBlack[i] >> sh) & 255);
        const int alpha = std::clamp(255 - shown / 3, 0, 255);
        for (int sh = 24; sh >= 8; sh -= 8) {
            const int c = static_cast<int>((onBlack[i] >> sh) & 255);
            rgba.push_back(alpha == 0 ? 0 : static_cast<uint8_t>(std::min(255, c * 255 / alpha)));
        }
        rgba.push_back(static_cast<uint8_t>(alpha));
    }
    return rgba;
}

void Put32(std::string& out, uint32_t v) {
    for (int sh = 24; sh >= 0; sh -= 8) out.push_back(static_cast<char>((v >> sh) & 255));
}

void Chunk(std::string& out, const char* type, const std::string& data) {
    Put32(out, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    Put32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                           static_cast<uInt>(body.size()))));
}

/// Writes an 8-bit RGBA PNG of `size` x `size` pixels.
bool WritePng(const std::filesystem::path& file, int size, const std::vector<uint8_t>& rgba) {
    std::string rows;
    for (int y = 0; y < size; ++y) {
        rows.push_back(0);  // no filter
        rows.append(reinterpret_cast<const char*>(rgba.data()) + static_cast<size_t>(y) * size * 4,
                    static_cast<size_t>(size) * 4);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        return false;
    packed.resize(packedSize);
    std::string header;
    Put32(header, static_cast<uint32_t>(size));
    Put32(header, static_cast<uint32_t>(size));
    header += std::string{8, 6, 0, 0, 0};  // 8 bits, RGBA, deflate, no filter, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", "");
    std::ofstream out(file, std::ios::binary);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: icon OUTPUT_DIR SIZE...\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        int size = 0;
        const auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), size);
        if (ec != std::errc() || end != arg.data() + arg.size() || size < 16 || size > 1024) {
            std::fprintf(stderr, "icon: a size is a number of pixels from 16 to 1024, got \"%s\"\n",
                         argv[i]);
            return 2;
        }
        const std::vector<uint32_t> onBlack = Draw(size, {0, 0, 0, 1});
        const std::vector<uint32_t> onWhite = Draw(size, {1, 1, 1, 1});
        if (onBlack.empty() || onWhite.empty()) {
            std::fprintf(stderr, "icon: the off-screen renderer cannot start\n");
            return 1;
        }
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path file = out / name / "brickball.png";
        std::error_code mk;
        std::filesystem::create_directories(file.parent_path(), mk);
        if (mk || !WritePng(file, size, Unmix(onBlack, onWhite))) {
            std::fprintf(stderr, "icon: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
