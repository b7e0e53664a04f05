#include "tools/vorbis/encode.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace tools {

namespace {

constexpr int kSerial = 0x42427262;  // "BBrb": any fixed number keeps the output reproducible
constexpr long kPiece = 4096;        // frames handed to the encoder at a time

bool WritePage(std::vector<std::uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
    return true;
}

}  // namespace

std::string EncodeVorbis(const eng::WavData& wav, float quality, std::vector<std::uint8_t>& out) {
    out.clear();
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
    // The headers are flushed on pages of their own, so the audio begins on a fresh page, where
    // a decoder looks for it.
    while (ok && ogg_stream_flush(&os, &page) != 0) ok = WritePage(out, page);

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
                    ok = WritePage(out, page);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
        if (n <= 0 && !eos) {
            // Everything was handed over: what is left in the stream goes out now.
            while (ok && ogg_stream_flush(&os, &page) != 0) ok = WritePage(out, page);
            eos = true;
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    if (!ok) out.clear();
    return ok ? std::string() : "write failed";
}

}  // namespace tools
