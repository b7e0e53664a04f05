// WAV (RIFF PCM) decoding and encoding.
//
// The reader accepts 8-bit (unsigned) and 16-bit (signed little-endian) integer PCM, mono or
// stereo, at any sample rate from 1 Hz to `kWavMaxSampleRate`, in the plain `WAVE_FORMAT_PCM`
// layout or the `WAVE_FORMAT_EXTENSIBLE` layout with a PCM sub-format. Unknown chunks are skipped.
// Input is untrusted (it comes from data folders): every malformed, truncated or unsupported
// input yields a result with a one-line error message and no data; nothing is read outside the
// given bytes, and no allocation is larger than the input justifies (at most `kWavMaxBytes` of
// input are accepted). The writer always produces 16-bit PCM.
//
// All functions are pure apart from the file functions' I/O and may be called from any thread.
// `WavFile` splits reading a file into a check (at once) and the decoding (when it is wanted).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace eng {

/// Largest input the reader accepts, in bytes (a minute of 48 kHz stereo 16-bit is ~11 MiB).
inline constexpr std::size_t kWavMaxBytes = std::size_t{64} << 20;
/// Highest sample rate the reader and writer accept.
inline constexpr int kWavMaxSampleRate = 768000;

/// Decoded PCM audio. `samples` holds `channels` values per frame, interleaved (left, right, ...),
/// each in -1..1.
struct WavData {
    int sampleRate = 44100;
    int channels = 1;
    std::vector<float> samples;

    /// Number of frames (samples per channel); 0 when `channels` is not positive.
    std::size_t frameCount() const {
        return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
    }
};

/// Outcome of a read: `wav` is set on success; otherwise `error` says what is wrong.
struct WavReadResult {
    std::optional<WavData> wav;
    std::string error;

    bool ok() const { return wav.has_value(); }
    explicit operator bool() const { return ok(); }
};

/// Where the samples of a WAV file lie and how they are encoded: everything `DecodeWav` checks,
/// found without converting a sample.
struct WavLayout {
    int sampleRate = 44100;
    int channels = 1;
    int bitsPerSample = 16;      // 8 or 16
    std::size_t dataOffset = 0;  // of the first sample byte, from the start of the file
    std::size_t dataBytes = 0;   // a whole number of frames

    /// Sample values (frames times channels).
    std::size_t sampleCount() const {
        return bitsPerSample >= 8 ? dataBytes / static_cast<std::size_t>(bitsPerSample / 8) : 0;
    }
    std::size_t frameCount() const {
        return channels > 0 ? sampleCount() / static_cast<std::size_t>(channels) : 0;
    }
};

/// Outcome of a layout check: `layout` is set on success; otherwise `error` says what is wrong.
struct WavLayoutResult {
    std::optional<WavLayout> layout;
    std::string error;

    bool ok() const { return layout.has_value(); }
    explicit operator bool() const { return ok(); }
};

/// Checks a complete WAV file held in memory as `DecodeWav` does, with the same errors, reading
/// only the chunk headers and the format: the sample bytes are not touched.
[[nodiscard]] WavLayoutResult ReadWavLayout(std::span<const std::uint8_t> bytes);

/// Converts sample bytes of the given size (8: unsigned, 16: signed little-endian) into -1..1,
/// as many as both `bytes` and `out` hold.
void ConvertWavSamples(std::span<const std::uint8_t> bytes, int bitsPerSample,
                       std::span<float> out);

/// Decodes a complete WAV file held in memory. Keeps no reference to `bytes`.
[[nodiscard]] WavReadResult DecodeWav(std::span<const std::uint8_t> bytes);

/// Reads and decodes the file at `path`; the error names the file.
[[nodiscard]] WavReadResult ReadWavFile(const std::string& path);

/// A WAV file checked now and decoded later. `Open` checks the whole file as `ReadWavFile` does,
/// with the same errors, but reads only its chunk headers; the file stays open until the object
/// goes, so the samples read later are those of the file that was checked, even when another
/// file has since been put in its place or its name removed. Not copyable; one thread at a time.
class WavFile {
  public:
    /// The checked file, or nullptr with `error` set (naming the file).
    static std::unique_ptr<WavFile> Open(const std::string& path, std::string& error);
    ~WavFile();
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    const WavLayout& layout() const { return layout_; }
    const std::string& path() const { return path_; }
    /// Reads and converts every sample into `out` (`layout().sampleCount()` values) and returns
    /// an empty string; when the file was cut short since it was opened, or cannot be read,
    /// returns the error (naming the file) and leaves `out` empty. When `stop` is given and
    /// becomes true (from any thread), the read ends within one 64 KiB piece with an error
    /// saying so and `out` left empty.
    [[nodiscard]] std::string ReadSamples(std::vector<float>& out,
                                          const std::atomic<bool>* stop = nullptr) const;

  private:
    WavFile(int fd, std::string path, const WavLayout& layout);
    int fd_ = -1;
    std::string path_;
    WavLayout layout_;
};

/// Encodes `wav` as a 16-bit PCM WAV file into `out` (replacing its contents). Samples are clamped
/// to -1..1; NaN becomes 0. Returns an empty string on success, otherwise the error (channels not 1
/// or 2, sample rate out of range, a sample count that is not a whole number of frames, or data too
/// large for a RIFF file); `out` is left empty on error.
[[nodiscard]] std::string EncodeWav(const WavData& wav, std::vector<std::uint8_t>& out);

/// Encodes `wav` like `EncodeWav` and writes it to `path`, replacing any existing file. Returns an
/// empty string on success, otherwise the error, which names the file.
[[nodiscard]] std::string WriteWavFile(const std::string& path, const WavData& wav);

}  // namespace eng
