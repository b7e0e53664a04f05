// vorbis_encode: encodes a WAV clip as Ogg Vorbis with Debian's libvorbisenc, at build time.
//
// Usage: vorbis_encode QUALITY IN.wav OUT.ogg
//
// QUALITY is libvorbisenc's variable-bitrate quality, -0.1 .. 1.0 (oggenc's -q divided by 10).
// The output is the same bytes for the same input and library (tools/vorbis/encode.h), and the
// file is written beside OUT and renamed into place, so a build never sees half a file.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets/wav.h"
#include "tools/vorbis/encode.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: vorbis_encode QUALITY IN.wav OUT.ogg\n");
        return 2;
    }
    char* end = nullptr;
    const float quality = std::strtof(argv[1], &end);
    if (end == argv[1] || *end != '\0' || !(quality >= -0.1f && quality <= 1.0f)) {
        std::fprintf(stderr, "vorbis_encode: quality '%s' is not a number in -0.1..1\n", argv[1]);
        return 2;
    }
    const eng::WavReadResult in = eng::ReadWavFile(argv[2]);
    if (!in) {
        std::fprintf(stderr, "vorbis_encode: %s\n", in.error.c_str());
        return 1;
    }
    std::vector<std::uint8_t> bytes;
    std::string error = tools::EncodeVorbis(*in.wav, quality, bytes);
    const std::string out = argv[3];
    const std::string part = out + ".part";
    if (error.empty()) {
        std::ofstream f(part, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
        f.close();
        if (!f) error = "cannot write '" + part + "'";
    }
    std::error_code ec;
    if (error.empty()) std::filesystem::rename(part, out, ec);
    if (!error.empty() || ec) {
        std::filesystem::remove(part, ec);
        std::fprintf(stderr, "vorbis_encode: '%s': %s\n", out.c_str(),
                     error.empty() ? "cannot rename into place" : error.c_str());
        return 1;
    }
    return 0;
}
