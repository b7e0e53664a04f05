/*
 * Decodes Ogg Vorbis through vorbisfile, reading either a file descriptor or a caller's bytes
 * through the same callbacks. Opening a file or a buffer fills an `Impl` with a size-limited input
 * and hands it to `Start`, which opens the decoder, checks the whole stream's format and length,
 * and only then builds the reader. Reading and seeking share the current frame and a failure flag:
 * once decoding fails, reads give nothing until a seek succeeds. `DecodeOgg` takes the same path
 * for a whole buffer at once.
 */
#include "engine/assets/ogg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace eng {

namespace {

// Takes a long because `ov_read_float` reports its errors in the value that otherwise counts
// frames. Codes without a phrase keep their number in the message.
std::string VorbisError(long code) {
    switch (code) {
        case OV_EREAD:
            return "a read of the data failed";
        case OV_ENOTVORBIS:
            return "not Ogg Vorbis data";
        case OV_EVERSION:
            return "an unsupported Vorbis version";
        case OV_EBADHEADER:
            return "damaged Vorbis headers";
        case OV_EFAULT:
            return "the decoder's state is damaged";
        case OV_HOLE:
            return "a gap in the data (pages missing or damaged)";
        case OV_EBADLINK:
            return "a damaged link of the stream";
        case OV_EINVAL:
            return "unusable data";
        case OV_ENOSEEK:
            return "data that cannot be searched";
        case OV_EBADPACKET:
            return "a damaged packet";
        case OV_EIMPL:
            return "a feature of Vorbis the decoder lacks";
        default:
            return "decoder error " + std::to_string(code);
    }
}

}  // namespace

/// The input the decoder reads through its callbacks: a file descriptor or bytes in memory.
struct OggReader::Impl {
    OggVorbis_File vf{};
    // Set only once `ov_open_callbacks` has succeeded, so the destructor clears only a decoder
    // that was really opened.
    bool open = false;
    // Owned, and closed by the destructor. A value below 0 makes the callbacks use `bytes`
    // instead.
    int fd = -1;
    // A view only: the caller's buffer must outlive the decoder.
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;  // memory input: the read position
    std::string what;    // "Ogg file 'PATH'" or "Ogg data", the errors' subject

    // The decoder gets no close callback, so closing the descriptor is left to this destructor,
    // after the decoder has let go of its input.
    ~Impl() {
        if (open) ov_clear(&vf);
        if (fd >= 0) ::close(fd);
    }

    // Follows the contract of `fread`: the result counts whole items of `size` bytes, not bytes.
    // An empty request returns early, which also keeps the divisions by `size` below from dividing
    // by zero.
    static std::size_t Read(void* ptr, std::size_t size, std::size_t count, void* source) {
        auto* self = static_cast<Impl*>(source);
        const std::size_t want = size * count;
        if (want == 0) return 0;
        if (self->fd >= 0) {
            std::size_t got = 0;
            // One `read` may deliver less than asked, so the loop goes on until the request is
            // filled, the input ends or an error comes. An interrupted call is repeated; the last
            // two cases both return what was gathered so far.
            while (got < want) {
                const ssize_t n = ::read(self->fd, static_cast<char*>(ptr) + got, want - got);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            return got / size;
        }
        const std::size_t left = self->bytes.size() - self->at;
        // Rounds down to whole items: with 12 bytes wanted in items of 4 and 10 left, it copies 8
        // and reports 2 items.
        const std::size_t n = std::min(want, left) / size * size;
        if (n > 0) std::memcpy(ptr, self->bytes.data() + self->at, n);
        self->at += n;
        return n / size;
    }
    // Returns 0 or -1 as `fseek` does, not the new offset that `lseek` gives.
    static int Seek(void* source, ogg_int64_t offset, int whence) {
        auto* self = static_cast<Impl*>(source);
        if (self->fd >= 0) {
            return ::lseek(self->fd, static_cast<off_t>(offset), whence) < 0 ? -1 : 0;
        }
        const auto size = static_cast<ogg_int64_t>(self->bytes.size());
        ogg_int64_t to = offset;
        if (whence == SEEK_CUR) to += static_cast<ogg_int64_t>(self->at);
        if (whence == SEEK_END) to += size;
        // The position just past the last byte is allowed, since seeking to the end and asking for
        // the position is how a length is found. A refused seek leaves `at` unchanged.
        if (to < 0 || to > size) return -1;
        self->at = static_cast<std::size_t>(to);
        return 0;
    }
    static long Tell(void* source) {
        auto* self = static_cast<Impl*>(source);
        if (self->fd >= 0) return static_cast<long>(::lseek(self->fd, 0, SEEK_CUR));
        return static_cast<long>(self->at);
    }
};

OggReader::OggReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
OggReader::~OggReader() = default;

// Owns `impl` from here on, so each early return destroys it, clearing an opened decoder and
// closing the file. `in` remains valid after the move at the end because only the pointer moves.
// The decoder keeps that address as its data source, so the `Impl` must stay where it is.
std::unique_ptr<OggReader> OggReader::Start(std::unique_ptr<Impl> impl, std::string& error) {
    const ov_callbacks callbacks{&Impl::Read, &Impl::Seek, nullptr, &Impl::Tell};
    Impl& in = *impl;
    if (const int r = ov_open_callbacks(&in, &in.vf, nullptr, 0, callbacks); r != 0) {
        error = in.what + ": " + VorbisError(r);
        return nullptr;
    }
    in.open = true;
    if (!ov_seekable(&in.vf)) {
        error = in.what + ": " + VorbisError(OV_ENOSEEK);
        return nullptr;
    }
    const vorbis_info* first = ov_info(&in.vf, 0);
    if (!first) {
        error = in.what + ": " + VorbisError(OV_EBADHEADER);
        return nullptr;
    }
    OggInfo info;
    info.channels = first->channels;
    if (info.channels != 1 && info.channels != 2) {
        error = in.what + ": unsupported channel count " + std::to_string(info.channels) +
                " (mono or stereo only)";
        return nullptr;
    }
    // Checked while still a long, so the narrowing to int below cannot change the value.
    if (first->rate < 1 || first->rate > kWavMaxSampleRate) {
        error = in.what + ": sample rate " + std::to_string(first->rate) + " is out of range";
        return nullptr;
    }
    info.sampleRate = static_cast<int>(first->rate);
    const long links = ov_streams(&in.vf);
    // Link 0 sets the format that the others must match, because `Read` interleaves with one
    // channel count throughout. Messages count from 1, so index 1 is reported as link 2.
    for (long i = 1; i < links; ++i) {
        const vorbis_info* v = ov_info(&in.vf, static_cast<int>(i));
        if (!v || v->channels != info.channels || v->rate != first->rate) {
            error = in.what + ": link " + std::to_string(i + 1) +
                    " of the stream changes its rate or channels";
            return nullptr;
        }
    }
    // The index -1 asks for the total over all links.
    const ogg_int64_t total = ov_pcm_total(&in.vf, -1);
    if (total < 0) {
        error = in.what + ": " + VorbisError(static_cast<long>(total));
        return nullptr;
    }
    // Multiplied in 64 bits. At 44100 Hz the limit is 44100 * 3600 = 158760000 frames, and a
    // stream of exactly that length still opens.
    if (total > static_cast<ogg_int64_t>(info.sampleRate) * kOggMaxSeconds) {
        error = in.what + ": " + std::to_string(total) + " frames at " +
                std::to_string(info.sampleRate) + " Hz, longer than the limit of " +
                std::to_string(kOggMaxSeconds) + " s";
        return nullptr;
    }
    info.frames = total;
    // The constructor is private, so `std::make_unique` could not call it.
    auto reader = std::unique_ptr<OggReader>(new OggReader(std::move(impl)));
    reader->info_ = info;
    return reader;
}

std::unique_ptr<OggReader> OggReader::OpenFile(const std::string& path, std::string& error) {
    error.clear();
    auto impl = std::make_unique<Impl>();
    impl->what = "Ogg file '" + path + "'";
    // Stored in `impl` at once, so every return below closes it.
    impl->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (impl->fd < 0) {
        error = "cannot open " + impl->what + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    // Asks about the open descriptor rather than the path, so the file checked is the one that is
    // decoded even if the path is replaced meanwhile.
    if (::fstat(impl->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "cannot read " + impl->what + ": not a regular file";
        return nullptr;
    }
    if (static_cast<std::uint64_t>(st.st_size) > kOggMaxBytes) {
        error = impl->what + " is " + std::to_string(st.st_size) +
                " bytes, more than the limit of " + std::to_string(kOggMaxBytes);
        return nullptr;
    }
    return Start(std::move(impl), error);
}

std::unique_ptr<OggReader> OggReader::OpenMemory(std::span<const std::uint8_t> bytes,
                                                 std::string& error) {
    error.clear();
    auto impl = std::make_unique<Impl>();
    impl->what = "Ogg data";
    if (bytes.size() > kOggMaxBytes) {
        error = "Ogg data of " + std::to_string(bytes.size()) + " bytes exceeds the limit of " +
                std::to_string(kOggMaxBytes);
        return nullptr;
    }
    // `fd` stays -1, which is what sends the callbacks to these bytes.
    impl->bytes = bytes;
    return Start(std::move(impl), error);
}

std::size_t OggReader::Read(float* out, std::size_t frames, std::string& error) {
    error.clear();
    if (failed_ || !out) return 0;
    const int ch = info_.channels;
    std::size_t done = 0;
    while (done < frames && position_ < info_.frames) {
        // Bounded by the room left in `out`, by the frames the stream announced and by 4096, so it
        // fits an int. With 10000 frames requested, 8192 done and enough stream left, it is 1808.
        const auto want = static_cast<int>(std::min<std::int64_t>(
            {static_cast<std::int64_t>(frames - done), info_.frames - position_, 4096}));
        float** pcm = nullptr;
        int link = 0;
        // May give fewer frames than `want`, hence the outer loop. `pcm` points to the decoder's
        // own buffers, one per channel, which must be copied out before the next call.
        const long n = ov_read_float(&impl_->vf, &pcm, want, &link);
        // The loop condition says frames are still due, so an end of data here means the stream is
        // shorter than announced.
        if (n == 0) {
            error = impl_->what + ": the data ends at frame " + std::to_string(position_) +
                    " of the " + std::to_string(info_.frames) + " its last page announces";
            failed_ = true;
            break;
        }
        if (n < 0) {
            error = impl_->what + ": " + VorbisError(n) + " at frame " + std::to_string(position_);
            failed_ = true;
            break;
        }
        // The copy below indexes `pcm` by channel and writes `n` frames to `out`, so both counts
        // are checked for each block before it runs.
        const vorbis_info* v = ov_info(&impl_->vf, link);
        if (!v || v->channels != ch || n > want) {
            error = impl_->what + ": " + VorbisError(OV_EBADLINK) + " at frame " +
                    std::to_string(position_);
            failed_ = true;
            break;
        }
        for (long i = 0; i < n; ++i) {
            for (int c = 0; c < ch; ++c) {
                const float s = pcm[c][i];
                // Frame 4098 of the output, channel 1 in stereo, lands at 4098 * 2 + 1 = 8197.
                // Values outside -1 to 1 are clamped; a NaN fails both comparisons and becomes 0.
                out[(done + static_cast<std::size_t>(i)) * static_cast<std::size_t>(ch) +
                    static_cast<std::size_t>(c)] =
                    s >= -1.0f ? std::min(s, 1.0f) : (s < -1.0f ? -1.0f : 0.0f);
            }
        }
        done += static_cast<std::size_t>(n);
        position_ += n;
    }
    return done;
}

bool OggReader::Seek(std::int64_t frame, std::string& error) {
    error.clear();
    // The end itself is a valid target: the next `Read` then returns 0 without an error.
    frame = std::clamp<std::int64_t>(frame, 0, info_.frames);
    if (const int r = ov_pcm_seek(&impl_->vf, frame); r != 0) {
        error = impl_->what + ": " + VorbisError(r) + " seeking frame " + std::to_string(frame);
        // `position_` keeps its old value, which may no longer match the decoder, so reads stay
        // blocked until a seek succeeds.
        failed_ = true;
        return false;
    }
    position_ = frame;
    failed_ = false;
    return true;
}

WavReadResult DecodeOgg(std::span<const std::uint8_t> bytes, std::int64_t maxFrames) {
    WavReadResult r;
    std::unique_ptr<OggReader> reader = OggReader::OpenMemory(bytes, r.error);
    if (!reader) return r;
    const OggInfo& info = reader->info();
    // Comes before the resize, so the announced length cannot make the buffer larger than the
    // caller's limit.
    if (info.frames > maxFrames) {
        r.error = "Ogg data of " + std::to_string(info.frames) + " frames, more than the " +
                  std::to_string(maxFrames) + " decoded whole";
        return r;
    }
    WavData wav;
    wav.sampleRate = info.sampleRate;
    wav.channels = info.channels;
    wav.samples.resize(static_cast<std::size_t>(info.frames) *
                       static_cast<std::size_t>(info.channels));
    const std::size_t got =
        reader->Read(wav.samples.data(), static_cast<std::size_t>(info.frames), r.error);
    if (!r.error.empty()) return r;
    if (got != static_cast<std::size_t>(info.frames)) {
        r.error = "Ogg data: " + std::to_string(got) + " frames decoded of " +
                  std::to_string(info.frames);
        return r;
    }
    // Set only after every frame has been decoded, so a failed result carries an error and no
    // partial samples.
    r.wav = std::move(wav);
    return r;
}

}  // namespace eng
