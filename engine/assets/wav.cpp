#include "engine/assets/wav.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace eng {

namespace {

constexpr std::uint16_t kFormatPcm = 0x0001;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

std::uint16_t ReadU16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t ReadU32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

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
    const std::uint16_t blockAlign = ReadU16(body, 12);
    const std::uint16_t bits = ReadU16(body, 14);
    if (tag == kFormatExtensible) {
        // cbSize(2) validBits(2) channelMask(4) subFormat GUID(16), whose first two bytes are the
        // plain format tag.
        if (body.size() < 40) return "WAV extensible fmt chunk is too short";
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
    out.insert(out.end(), tag, tag + 4);
}

}  // namespace

WavReadResult DecodeWav(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > kWavMaxBytes) {
        return Fail("WAV data of " + std::to_string(bytes.size()) + " bytes exceeds the limit of " +
                    std::to_string(kWavMaxBytes));
    }
    if (bytes.size() < 12) return Fail("not a WAV file: shorter than a RIFF header");
    if (!TagIs(bytes, 0, "RIFF") || !TagIs(bytes, 8, "WAVE")) {
        return Fail("not a WAV file: missing RIFF/WAVE header");
    }
    // The RIFF size field is not trusted (streaming writers leave it 0 or wrong); chunks are
    // walked within the bytes actually present, and each chunk must fit in them.
    Format fmt;
    bool haveFmt = false;
    std::optional<std::span<const std::uint8_t>> data;
    std::size_t at = 12;
    while (at < bytes.size()) {
        if (bytes.size() - at < 8) return Fail("truncated WAV file: incomplete chunk header");
        const std::size_t size = ReadU32(bytes, at + 4);
        const std::size_t bodyAt = at + 8;
        if (size > bytes.size() - bodyAt) {
            return Fail("truncated WAV file: chunk '" +
                        std::string(reinterpret_cast<const char*>(bytes.data() + at), 4) +
                        "' declares " + std::to_string(size) + " bytes but only " +
                        std::to_string(bytes.size() - bodyAt) + " remain");
        }
        const auto body = bytes.subspan(bodyAt, size);
        if (TagIs(bytes, at, "fmt ") && !haveFmt) {
            if (std::string err = ParseFormat(body, fmt); !err.empty()) return Fail(err);
            haveFmt = true;
        } else if (TagIs(bytes, at, "data") && !data) {
            data = body;
        }
        // Chunks are padded to an even size; a missing final pad byte is tolerated.
        at = bodyAt + size + (size & 1);
    }
    if (!haveFmt) return Fail("invalid WAV file: no fmt chunk");
    if (!data) return Fail("invalid WAV file: no data chunk");

    const std::size_t bytesPerSample = static_cast<std::size_t>(fmt.bitsPerSample / 8);
    const std::size_t frameBytes = bytesPerSample * static_cast<std::size_t>(fmt.channels);
    if (data->size() % frameBytes != 0) {
        return Fail("invalid WAV file: data size " + std::to_string(data->size()) +
                    " is not a whole number of " + std::to_string(frameBytes) + "-byte frames");
    }

    WavData wav;
    wav.sampleRate = fmt.sampleRate;
    wav.channels = fmt.channels;
    const std::size_t count = data->size() / bytesPerSample;
    wav.samples.resize(count);
    if (bytesPerSample == 1) {
        for (std::size_t i = 0; i < count; ++i) {
            wav.samples[i] = (static_cast<float>((*data)[i]) - 128.0f) / 128.0f;
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            const auto v = static_cast<std::int16_t>(ReadU16(*data, 2 * i));
            wav.samples[i] = static_cast<float>(v) / 32768.0f;
        }
    }
    WavReadResult r;
    r.wav = std::move(wav);
    return r;
}

WavReadResult ReadWavFile(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return Fail("cannot read WAV file '" + path + "': " + ec.message());
    if (size > kWavMaxBytes) {
        return Fail("WAV file '" + path + "' is " + std::to_string(size) +
                    " bytes, more than the limit of " + std::to_string(kWavMaxBytes));
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail("cannot open WAV file '" + path + "'");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::size_t>(in.gcount()) != bytes.size()) {
        return Fail("cannot read WAV file '" + path + "': short read");
    }
    WavReadResult r = DecodeWav(bytes);
    if (!r) r.error = "WAV file '" + path + "': " + r.error;
    return r;
}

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
    constexpr std::size_t kHeaderBytes = 44;
    if (wav.samples.size() > (std::size_t{0xFFFFFFFF} - kHeaderBytes) / 2) {
        return "cannot encode WAV: too much data for a RIFF file";
    }
    const auto dataBytes = static_cast<std::uint32_t>(wav.samples.size() * 2);
    const auto channels = static_cast<std::uint16_t>(wav.channels);
    const auto rate = static_cast<std::uint32_t>(wav.sampleRate);

    out.reserve(kHeaderBytes + dataBytes);
    PutTag(out, "RIFF");
    PutU32(out, static_cast<std::uint32_t>(kHeaderBytes - 8) + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, 16);
    PutU16(out, kFormatPcm);
    PutU16(out, channels);
    PutU32(out, rate);
    PutU32(out, rate * channels * 2);
    PutU16(out, static_cast<std::uint16_t>(channels * 2));
    PutU16(out, 16);
    PutTag(out, "data");
    PutU32(out, dataBytes);
    out.resize(kHeaderBytes + dataBytes);
    std::uint8_t* p = out.data() + kHeaderBytes;
    for (float s : wav.samples) {
        const float v = std::isnan(s) ? 0.0f : std::fmax(-1.0f, std::fmin(1.0f, s));
        // Same scale as the reader (32768 per unit), so a round trip is exact to half a step;
        // only +1.0 itself lands one step short, on 32767.
        const long scaled = std::clamp(std::lrint(v * 32768.0f), -32768L, 32767L);
        const auto q = static_cast<std::uint16_t>(static_cast<std::int16_t>(scaled));
        p[0] = static_cast<std::uint8_t>(q & 0xFF);
        p[1] = static_cast<std::uint8_t>(q >> 8);
        p += 2;
    }
    return {};
}

std::string WriteWavFile(const std::string& path, const WavData& wav) {
    std::vector<std::uint8_t> bytes;
    if (std::string err = EncodeWav(wav, bytes); !err.empty()) return err + " ('" + path + "')";
    // Written beside the target and renamed over it, so an interrupted write never leaves a
    // half-written clip under the final name.
    const std::string tmp = path + ".tmp";
    {
        std::ofstream outFile(tmp, std::ios::binary | std::ios::trunc);
        if (!outFile) return "cannot create WAV file '" + tmp + "'";
        outFile.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        outFile.close();
        if (!outFile) {
            std::remove(tmp.c_str());
            return "cannot write WAV file '" + tmp + "'";
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::remove(tmp.c_str());
        return "cannot replace WAV file '" + path + "': " + ec.message();
    }
    return {};
}

}  // namespace eng
