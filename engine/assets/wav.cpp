/*
 * Reads and writes 8 or 16 bit PCM WAV data as float samples, reporting failures as message
 * strings. ReadWavLayout is the one parser: it checks the chunks and yields the format and the
 * place of the samples, which ConvertWavSamples turns into floats. DecodeWav and ReadWavFile do
 * both steps on bytes in memory. WavFile splits them: Open keeps the layout and a descriptor, and
 * ReadSamples later reads the samples piece by piece. EncodeWav builds a 16 bit file image, and
 * WriteWavFile puts it on disk.
 */
#include "engine/assets/wav.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace eng {

namespace {

constexpr std::uint16_t kFormatPcm = 0x0001;
// With this tag the real format stands further on in the chunk, in the subformat GUID.
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

// Builds the value from single bytes, low byte first, so neither the host's byte order nor
// alignment matters: 44 AC (hex) gives 0xAC44, or 44100. Nothing is bounds-checked; the caller
// must know that the bytes exist.
std::uint16_t ReadU16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// Each byte is widened to unsigned before its shift, because a byte of 0x80 or more shifted by 24
// as an int would reach the sign bit.
std::uint32_t ReadU32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// The array type admits only literals of four characters plus the terminator, which is not
// compared. The caller makes sure that four bytes are present at `at`.
bool TagIs(std::span<const std::uint8_t> b, std::size_t at, const char (&tag)[5]) {
    for (std::size_t i = 0; i < 4; ++i) {
        if (b[at + i] != static_cast<std::uint8_t>(tag[i])) return false;
    }
    return true;
}

WavReadResult Fail(std::string message) {
    WavReadResult r;
    r.error = std::move(message);
    return r;
}

// Filled by ParseFormat only after every check has passed, so it never holds a half-checked
// format.
struct Format {
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
};

// Validates a "fmt " chunk body; returns an error message or an empty string.
std::string ParseFormat(std::span<const std::uint8_t> body, Format& fmt) {
    if (body.size() < 16) {
        return "WAV fmt chunk is " + std::to_string(body.size()) + " bytes, expected at least 16";
    }
    std::uint16_t tag = ReadU16(body, 0);
    const std::uint16_t channels = ReadU16(body, 2);
    const std::uint32_t rate = ReadU32(body, 4);
    // The byte rate at offset 8 is skipped and not checked; the later code has no use for it.
    const std::uint16_t blockAlign = ReadU16(body, 12);
    const std::uint16_t bits = ReadU16(body, 14);
    if (tag == kFormatExtensible) {
        // cbSize(2) validBits(2) channelMask(4) subFormat GUID(16), whose first two bytes are the
        // plain format tag.
        if (body.size() < 40) return "WAV extensible fmt chunk is too short";
        // The GUID starts at 16 + 2 + 2 + 4 = 24 and ends at 40, hence the length check above. The
        // valid bit count is not looked at; the container size in `bits` decides.
        tag = ReadU16(body, 24);
    }
    if (tag != kFormatPcm) {
        return "unsupported WAV format " + std::to_string(tag) + " (only integer PCM is read)";
    }
    if (channels != 1 && channels != 2) {
        return "unsupported WAV channel count " + std::to_string(channels) +
               " (mono or stereo only)";
    }
    if (bits != 8 && bits != 16) {
        return "unsupported WAV sample size of " + std::to_string(bits) + " bits (8 or 16 only)";
    }
    if (rate == 0 || rate > static_cast<std::uint32_t>(kWavMaxSampleRate)) {
        return "WAV sample rate " + std::to_string(rate) + " is out of range";
    }
    // A frame must be packed without padding, as the frame arithmetic assumes: 16 bit stereo needs
    // 2 * 2 = 4.
    if (blockAlign != channels * (bits / 8)) {
        return "WAV block align " + std::to_string(blockAlign) + " does not match " +
               std::to_string(channels) + " channel(s) of " + std::to_string(bits) + " bits";
    }
    fmt.channels = channels;
    fmt.sampleRate = static_cast<int>(rate);
    fmt.bitsPerSample = bits;
    return {};
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

void PutTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

// Finds the format and the sample bytes without converting anything. The offset in the result
// counts from the start of `bytes`, so it also serves as a file offset when `bytes` is a whole
// file.
WavLayoutResult ReadWavLayout(std::span<const std::uint8_t> bytes) {
    auto fail = [](std::string message) {
        WavLayoutResult r;
        r.error = std::move(message);
        return r;
    };
    if (bytes.size() > kWavMaxBytes) {
        return fail("WAV data of " + std::to_string(bytes.size()) + " bytes exceeds the limit of " +
                    std::to_string(kWavMaxBytes));
    }
    // Twelve bytes hold the RIFF tag, the size field and the WAVE tag; the first chunk follows
    // them.
    if (bytes.size() < 12) return fail("not a WAV file: shorter than a RIFF header");
    if (!TagIs(bytes, 0, "RIFF") || !TagIs(bytes, 8, "WAVE")) {
        return fail("not a WAV file: missing RIFF/WAVE header");
    }
    // The RIFF size field is not trusted (streaming writers leave it 0 or wrong); chunks are
    // walked within the bytes actually present, and each chunk must fit in them. Only chunk
    // headers and the fmt body are read, so a mapped file is touched at a few pages only.
    Format fmt;
    bool haveFmt = false;
    bool haveData = false;
    std::size_t dataAt = 0, dataSize = 0;
    std::size_t at = 12;
    // `at` can end one past the size when the last pad byte is missing: 3 data bytes at offset 44
    // of a 47-byte file lead to 48. The test therefore has to be "less than", which also keeps the
    // subtraction below from wrapping.
    while (at < bytes.size()) {
        if (bytes.size() - at < 8) return fail("truncated WAV file: incomplete chunk header");
        const std::size_t size = ReadU32(bytes, at + 4);
        const std::size_t bodyAt = at + 8;
        // Compared with the bytes that remain instead of adding to `bodyAt`, so a huge declared
        // size cannot overflow the sum.
        if (size > bytes.size() - bodyAt) {
            return fail("truncated WAV file: chunk '" +
                        std::string(reinterpret_cast<const char*>(bytes.data() + at), 4) +
                        "' declares " + std::to_string(size) + " bytes but only " +
                        std::to_string(bytes.size() - bodyAt) + " remain");
        }
        // The first chunk of each kind counts; repeats and unknown chunks are stepped over. The
        // data chunk may come before fmt, which is why the frame check waits until after the loop.
        if (TagIs(bytes, at, "fmt ") && !haveFmt) {
            if (std::string err = ParseFormat(bytes.subspan(bodyAt, size), fmt); !err.empty())
                return fail(err);
            haveFmt = true;
        } else if (TagIs(bytes, at, "data") && !haveData) {
            haveData = true;
            dataAt = bodyAt;
            dataSize = size;
        }
        // Chunks are padded to an even size; a missing final pad byte is tolerated.
        at = bodyAt + size + (size & 1);
    }
    if (!haveFmt) return fail("invalid WAV file: no fmt chunk");
    if (!haveData) return fail("invalid WAV file: no data chunk");

    // ParseFormat has limited both factors, so a frame is 1, 2 or 4 bytes and the division below
    // never sees zero. An empty data chunk passes and gives a clip without samples.
    const std::size_t bytesPerSample = static_cast<std::size_t>(fmt.bitsPerSample / 8);
    const std::size_t frameBytes = bytesPerSample * static_cast<std::size_t>(fmt.channels);
    if (dataSize % frameBytes != 0) {
        return fail("invalid WAV file: data size " + std::to_string(dataSize) +
                    " is not a whole number of " + std::to_string(frameBytes) + "-byte frames");
    }
    WavLayout layout;
    layout.sampleRate = fmt.sampleRate;
    layout.channels = fmt.channels;
    layout.bitsPerSample = fmt.bitsPerSample;
    layout.dataOffset = dataAt;
    layout.dataBytes = dataSize;
    WavLayoutResult r;
    r.layout = layout;
    return r;
}

// Converts as many whole samples as both spans have room for; a sample size other than 8 or 16
// writes nothing. 8 bit samples are unsigned around 128, so 0 gives -1, 128 gives 0 and 255 gives
// about 0.992.
void ConvertWavSamples(std::span<const std::uint8_t> bytes, int bitsPerSample,
                       std::span<float> out) {
    if (bitsPerSample == 8) {
        const std::size_t count = std::min(bytes.size(), out.size());
        for (std::size_t i = 0; i < count; ++i)
            out[i] = (static_cast<float>(bytes[i]) - 128.0f) / 128.0f;
    } else if (bitsPerSample == 16) {
        const std::size_t count = std::min(bytes.size() / 2, out.size());
        for (std::size_t i = 0; i < count; ++i) {
            // The cast to a signed type restores negative values: FF FF is -1, not 65535. Dividing
            // by 32768 maps the lowest value to exactly -1 and the highest to just under 1.
            const auto v = static_cast<std::int16_t>(ReadU16(bytes, 2 * i));
            out[i] = static_cast<float>(v) / 32768.0f;
        }
    }
}

WavReadResult DecodeWav(std::span<const std::uint8_t> bytes) {
    WavLayoutResult layout = ReadWavLayout(bytes);
    if (!layout) return Fail(std::move(layout.error));
    const WavLayout& l = *layout.layout;
    WavData wav;
    wav.sampleRate = l.sampleRate;
    wav.channels = l.channels;
    wav.samples.resize(l.sampleCount());
    // The subspan is in range because the layout was checked against these same bytes.
    ConvertWavSamples(bytes.subspan(l.dataOffset, l.dataBytes), l.bitsPerSample, wav.samples);
    WavReadResult r;
    r.wav = std::move(wav);
    return r;
}

WavReadResult ReadWavFile(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return Fail("cannot read WAV file '" + path + "': " + ec.message());
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > kWavMaxBytes) {
        return Fail("WAV file '" + path + "' is " + std::to_string(size) +
                    " bytes, more than the limit of " + std::to_string(kWavMaxBytes));
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail("cannot open WAV file '" + path + "'");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Catches a file that shrank after its size was taken.
    if (static_cast<std::size_t>(in.gcount()) != bytes.size()) {
        return Fail("cannot read WAV file '" + path + "': short read");
    }
    WavReadResult r = DecodeWav(bytes);
    if (!r) r.error = "WAV file '" + path + "': " + r.error;
    return r;
}

// Takes over the descriptor, which the destructor closes.
WavFile::WavFile(int fd, std::string path, const WavLayout& layout)
    : fd_(fd), path_(std::move(path)), layout_(layout) {}

WavFile::~WavFile() {
    if (fd_ >= 0) ::close(fd_);
}

// Returns null with `error` set, or a file with `error` empty. Until the WavFile exists nothing
// owns the descriptor, so each failure after the open has to close it by hand.
std::unique_ptr<WavFile> WavFile::Open(const std::string& path, std::string& error) {
    error.clear();
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        error = "cannot read WAV file '" + path + "': " + ec.message();
        return nullptr;
    }
    if (size > kWavMaxBytes) {
        error = "WAV file '" + path + "' is " + std::to_string(size) +
                " bytes, more than the limit of " + std::to_string(kWavMaxBytes);
        return nullptr;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open WAV file '" + path + "'";
        return nullptr;
    }
    // The chunk walk reads a few pages of a mapping: the samples are not read here.
    WavLayoutResult r;
    // mmap refuses a length of zero, so an empty file goes to the parser as an empty span and gets
    // its usual "shorter than a RIFF header" message.
    if (size == 0) {
        r = ReadWavLayout({});
    } else {
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map == MAP_FAILED) {
            ::close(fd);
            error = "cannot read WAV file '" + path + "': " + std::strerror(errno);
            return nullptr;
        }
        // The result holds offsets and message text, no pointers into the mapping, so the mapping
        // can go right after the parse.
        r = ReadWavLayout(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(map),
                                                        static_cast<std::size_t>(size)));
        ::munmap(map, size);
    }
    if (!r) {
        ::close(fd);
        error = "WAV file '" + path + "': " + r.error;
        return nullptr;
    }
    return std::unique_ptr<WavFile>(new WavFile(fd, path, *r.layout));
}

// Returns an empty string on success. `out` is cleared first and filled only at the very end, so a
// stopped or failed read leaves it empty. pread takes its own offset, so the descriptor's file
// position is neither used nor moved.
std::string WavFile::ReadSamples(std::vector<float>& out, const std::atomic<bool>* stop) const {
    out.clear();
    const std::size_t bytesPerSample = static_cast<std::size_t>(layout_.bitsPerSample / 8);
    std::vector<float> samples(layout_.sampleCount());
    // Read in pieces of a whole number of samples, so no buffer grows with the file.
    constexpr std::size_t kPiece = std::size_t{64} << 10;
    std::vector<std::uint8_t> piece(std::min(kPiece, layout_.dataBytes));
    std::size_t done = 0;
    while (done < layout_.dataBytes) {
        // Tested once per piece. Relaxed order is enough because the flag announces no other data.
        if (stop && stop->load(std::memory_order_relaxed))
            return "reading WAV file '" + path_ + "' was stopped";
        const std::size_t want = std::min(piece.size(), layout_.dataBytes - done);
        const ssize_t got =
            ::pread(fd_, piece.data(), want, static_cast<off_t>(layout_.dataOffset + done));
        // A signal interrupted the call before any byte arrived; the same piece is asked for
        // again.
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file now ends before the size recorded at opening. A count that splits a
        // 16 bit sample is treated the same way, since `done` must stay on a sample boundary.
        if (got <= 0 || static_cast<std::size_t>(got) % bytesPerSample != 0) {
            if (got < 0) return "cannot read WAV file '" + path_ + "': " + std::strerror(errno);
            return "WAV file '" + path_ + "' was cut short after it was opened: only " +
                   std::to_string(done + (got > 0 ? static_cast<std::size_t>(got) : 0)) +
                   " of its " + std::to_string(layout_.dataBytes) + " sample bytes are left";
        }
        const auto n = static_cast<std::size_t>(got);
        // `done` counts bytes and the target counts samples: after one full piece of 65536 bytes,
        // 16 bit data goes on at sample 32768.
        ConvertWavSamples(std::span<const std::uint8_t>(piece.data(), n), layout_.bitsPerSample,
                          std::span<float>(samples).subspan(done / bytesPerSample));
        done += n;
    }
    out = std::move(samples);
    return {};
}

// Writes 16 bit PCM whatever the clip was read from. Returns an empty string on success; on an
// error `out` is left empty.
std::string EncodeWav(const WavData& wav, std::vector<std::uint8_t>& out) {
    out.clear();
    if (wav.channels != 1 && wav.channels != 2) {
        return "cannot encode WAV: channel count " + std::to_string(wav.channels) +
               " (mono or stereo only)";
    }
    if (wav.sampleRate <= 0 || wav.sampleRate > kWavMaxSampleRate) {
        return "cannot encode WAV: sample rate " + std::to_string(wav.sampleRate) +
               " is out of range";
    }
    if (wav.samples.size() % static_cast<std::size_t>(wav.channels) != 0) {
        return "cannot encode WAV: " + std::to_string(wav.samples.size()) +
               " samples is not a whole number of " + std::to_string(wav.channels) +
               "-channel frames";
    }
    // 12 bytes of RIFF header, 8 + 16 for the fmt chunk and 8 for the data chunk's header.
    constexpr std::size_t kHeaderBytes = 44;
    // Keeps the sizes below within their 32 bit fields. Dividing the limit avoids the overflow
    // that doubling the sample count could cause.
    if (wav.samples.size() > (std::size_t{0xFFFFFFFF} - kHeaderBytes) / 2) {
        return "cannot encode WAV: too much data for a RIFF file";
    }
    const auto dataBytes = static_cast<std::uint32_t>(wav.samples.size() * 2);
    const auto channels = static_cast<std::uint16_t>(wav.channels);
    const auto rate = static_cast<std::uint32_t>(wav.sampleRate);

    out.reserve(kHeaderBytes + dataBytes);
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field: two samples make 4 data bytes, a field
    // of 40 and a file of 48. The data size is always even, so no pad byte is needed.
    PutU32(out, static_cast<std::uint32_t>(kHeaderBytes - 8) + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, 16);
    PutU16(out, kFormatPcm);
    PutU16(out, channels);
    PutU32(out, rate);
    // Bytes per second, then bytes per frame: 48000 Hz stereo gives 192000 and 4.
    PutU32(out, rate * channels * 2);
    PutU16(out, static_cast<std::uint16_t>(channels * 2));
    PutU16(out, 16);
    PutTag(out, "data");
    PutU32(out, dataBytes);
    out.resize(kHeaderBytes + dataBytes);
    std::uint8_t* p = out.data() + kHeaderBytes;
    for (float s : wav.samples) {
        // NaN needs its own case: fmin and fmax return the other operand, so it would come out as
        // a full-scale 1. Infinities are clamped like any value out of range.
        const float v = std::isnan(s) ? 0.0f : std::fmax(-1.0f, std::fmin(1.0f, s));
        // Same scale as the reader (32768 per unit), so a round trip is exact to half a step;
        // only +1.0 itself lands one step short, on 32767.
        const long scaled = std::clamp(std::lrint(v * 32768.0f), -32768L, 32767L);
        // Going through int16_t gives the two's complement bit pattern: 0.5 becomes 16384 and is
        // stored as 00 40, while -1 becomes -32768 and is stored as 00 80.
        const auto q = static_cast<std::uint16_t>(static_cast<std::int16_t>(scaled));
        p[0] = static_cast<std::uint8_t>(q & 0xFF);
        p[1] = static_cast<std::uint8_t>(q >> 8);
        p += 2;
    }
    return {};
}

std::string WriteWavFile(const std::string& path, const WavData& wav) {
    std::vector<std::uint8_t> bytes;
    // Encoding comes first, so a clip that cannot be encoded touches no file.
    if (std::string err = EncodeWav(wav, bytes); !err.empty()) return err + " ('" + path + "')";
    // Written beside the target and renamed over it, so an interrupted write never leaves a
    // half-written clip under the final name.
    const std::string tmp = path + ".tmp";
    {
        std::ofstream outFile(tmp, std::ios::binary | std::ios::trunc);
        if (!outFile) return "cannot create WAV file '" + tmp + "'";
        outFile.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        // Closed explicitly because buffered bytes may reach the disk only now; the destructor
        // would hide a failure, such as a full disk, from the test below.
        outFile.close();
        if (!outFile) {
            std::remove(tmp.c_str());
            return "cannot write WAV file '" + tmp + "'";
        }
    }
    std::error_code ec;
    // The temporary file lies in the target's directory, so this is a rename within one directory,
    // not a copy. If it fails, the temporary file is removed and the error returned.
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::remove(tmp.c_str());
        return "cannot replace WAV file '" + path + "': " + ec.message();
    }
    return {};
}

}  // namespace eng
