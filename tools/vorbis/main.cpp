// vorbis_encode: encodes a WAV clip as Ogg Vorbis with Debian's libvorbisenc, at build time.
//
// Usage: vorbis_encode QUALITY IN.wav OUT.ogg
//
// QUALITY is libvorbisenc's variable-bitrate quality, -0.1 .. 1.0 (oggenc's -q divided by 10).
// The output is the same bytes for the same input and library: the stream's serial number is
// fixed, and the file is written beside OUT and renamed into place, so a build never sees half
// a file.
#include <vorbis/vorbisenc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/wav.h"

namespace {

constexpr int kSerial = 0x42427262;  // "BBrb": any fixed number keeps the output reproducible
constexpr long kPiece = 4096;        // frames handed to the encoder at a time

bool WritePage(std::FILE* f, const ogg_page& page) {
    return std::fwrite(page.header, 1, static_cast<std::size_t>(page.header_len), f) ==
               static_cast<std::size_t>(page.header_len) &&
           std::fwrite(page.body, 1, static_cast<std::size_t>(page.body_len), f) ==
               static_cast<std::size_t>(page.body_len);
}

// Encodes `wav` into `f`; an empty string, or what failed.
std::string Encode(const eng::WavData& wav, float quality, std::FILE* f) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, wav.channels, wav.sampleRate, quality) != 0) {
        vorbis_info_clear(&vi);
        return "libvorbisenc refuses " + std::to_string(wav.channels) + " channel(s) at " +
               std::to_string(wav.sampleRate) + " Hz, quality " + std::to_string(quality);
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, kSerial);

    bool ok = true;
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    // The audio starts on a page of its own, as the Vorbis specification asks.
    while (ok && ogg_stream_flush(&os, &page) != 0) ok = WritePage(f, page);

    const long frames = static_cast<long>(wav.frameCount());
    bool eos = false;
    for (long at = 0; ok && !eos;) {
        const long n = std::min(kPiece, frames - at);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (long i = 0; i < n; ++i)
                for (int c = 0; c < wav.channels; ++c)
                    buffer[c][i] =
                        wav.samples[static_cast<std::size_t>((at + i) * wav.channels + c)];
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            at += n;
        } else {
            vorbis_analysis_wrote(&vd, 0);  // the end of the stream
        }
        while (ok && vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (ok && vorbis_bitrate_flushpacket(&vd, &packet) != 0) {
                ogg_stream_packetin(&os, &packet);
                while (ok && ogg_stream_pageout(&os, &page) != 0) {
                    ok = WritePage(f, page);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
        if (n <= 0 && !eos) {
            // Everything was handed over: what is left in the stream goes out now.
            while (ok && ogg_stream_flush(&os, &page) != 0) ok = WritePage(f, page);
            eos = true;
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return ok ? std::string() : "write failed";
}

}  // namespace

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
    const std::string out = argv[3];
    const std::string part = out + ".part";
    std::FILE* f = std::fopen(part.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "vorbis_encode: cannot write '%s'\n", part.c_str());
        return 1;
    }
    std::string error = Encode(*in.wav, quality, f);
    if (std::fclose(f) != 0 && error.empty()) error = "write failed";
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
