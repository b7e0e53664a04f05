// Ogg Vorbis decoding (through Debian's libvorbisfile), in pieces or whole.
//
// `OggReader` decodes a file, or bytes in memory, a piece at a time: it holds the decoder's
// state and a few kilobytes of the input, never the whole clip, so a long clip streams through
// a small buffer (engine/audio/clip_stream.h). The reader accepts mono or stereo streams at any
// sample rate from 1 Hz to `kWavMaxSampleRate`, of at most `kOggMaxSeconds`; a chained file
// must keep its rate and channels across links. Input is untrusted (it comes from data folders
// and from the network): every malformed, truncated or unsupported input gives a one-line
// error and no crash — at `Open` for what the headers and the last page say, at `Read` for
// damage further in (the error names the frame where the data stopped being readable).
//
// Not thread-safe: one thread at a time per reader; different readers are independent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/assets/wav.h"

namespace eng {

/// Longest stream the reader opens, in seconds at its own rate.
inline constexpr int kOggMaxSeconds = 3600;
/// Largest input the reader opens, in bytes.
inline constexpr std::size_t kOggMaxBytes = std::size_t{64} << 20;

struct OggInfo {
    int sampleRate = 44100;
    int channels = 1;
    std::int64_t frames = 0;  // samples per channel in the whole stream (every link)
};

class OggReader {
  public:
    /// The checked file (headers read, its length found), or nullptr with `error` naming it.
    /// The file stays open until the reader goes, so what is read later is the file checked.
    static std::unique_ptr<OggReader> OpenFile(const std::string& path, std::string& error);
    /// The same over bytes that the caller keeps alive and unchanged while the reader lives.
    static std::unique_ptr<OggReader> OpenMemory(std::span<const std::uint8_t> bytes,
                                                 std::string& error);
    ~OggReader();
    OggReader(const OggReader&) = delete;
    OggReader& operator=(const OggReader&) = delete;

    const OggInfo& info() const { return info_; }
    /// Frame the next `Read` starts at.
    std::int64_t position() const { return position_; }
    /// Decodes up to `frames` frames into `out` (interleaved, `info().channels` values a frame,
    /// each in -1..1) and returns how many it wrote; fewer only at the end of the stream (0
    /// there) or on damage, which sets `error` (empty otherwise). After an error the reader
    /// gives no more frames until a successful `Seek`. Never more frames than `info().frames`
    /// in all.
    std::size_t Read(float* out, std::size_t frames, std::string& error);
    /// Moves to `frame` (clamped to the stream); false with `error` set when the data there
    /// cannot be reached.
    bool Seek(std::int64_t frame, std::string& error);

  private:
    struct Impl;
    explicit OggReader(std::unique_ptr<Impl> impl);
    static std::unique_ptr<OggReader> Start(std::unique_ptr<Impl> impl, std::string& error);
    std::unique_ptr<Impl> impl_;
    OggInfo info_;
    std::int64_t position_ = 0;
    bool failed_ = false;
};

/// Decodes a whole Ogg Vorbis stream held in memory, refusing one of more than `maxFrames`
/// frames before decoding it. Keeps no reference to `bytes`.
[[nodiscard]] WavReadResult DecodeOgg(std::span<const std::uint8_t> bytes, std::int64_t maxFrames);

}  // namespace eng
