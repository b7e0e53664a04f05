// The picture size reader on arbitrary file contents: the bytes become data/pictures/fuzz.png of
// a scratch data folder and Pictures::GetSize("fuzz") reads them. A size is only reported for a
// PNG signature followed by a well-formed IHDR chunk header (length 13), and it is that chunk's
// width and height, each in 1..2^31-1 as PNG allows.
#include <filesystem>
#include <fstream>

#include "engine/core/application.h"
#include "engine/render/render.h"
#include "fuzz/fuzz_common.h"

namespace {

std::uint32_t Be32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

const std::string& PicturePath() {
    static const fuzz::ScratchDir dir("png");
    static const std::string path = [] {
        std::filesystem::create_directories(dir.path / "pictures");
        eng::Application::SetDataPath(dir.path.string());
        return (dir.path / "pictures" / "fuzz.png").string();
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(PicturePath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    eng::Vector2 got{-1, -1};
    if (!eng::Pictures::GetSize("fuzz", got)) return 0;
    static const std::uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    fuzz::Check(size >= 24 && std::equal(kSig, kSig + 8, data), "a PNG signature");
    fuzz::Check(Be32(data + 8) == 13 && std::equal(data + 12, data + 16, "IHDR"),
                "an IHDR chunk of 13 bytes first");
    const std::uint32_t w = Be32(data + 16), h = Be32(data + 20);
    fuzz::Check(w >= 1 && w <= 0x7FFFFFFFu && h >= 1 && h <= 0x7FFFFFFFu,
                "width and height in 1..2^31-1");
    fuzz::Check(got.x == static_cast<float>(w) && got.y == static_cast<float>(h),
                "the size is the header's");
    return 0;
}
