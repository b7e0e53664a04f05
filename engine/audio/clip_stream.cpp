/*
 * Keeps a ring of decoded frames topped up for playback, a bounded amount per call. A restart
 * empties the window and only notes where to decode from; the next fill seeks there, decodes in
 * contiguous runs and publishes each run by moving the window's end. After a seek or read error
 * the stream keeps its pace with silence.
 */
#include "engine/audio/clip_stream.h"

#include <algorithm>

namespace eng::audio_detail {

// `reader_` is declared first, so it is set before the other members read it. At 44100 Hz a step
// is 5512 frames.
ClipStream::ClipStream(std::unique_ptr<OggReader> reader)
    : reader_(std::move(reader)),
      channels_(reader_->info().channels),
      frames_(reader_->info().frames),
      stepFrames_(std::max<std::int64_t>(
          256, static_cast<std::int64_t>(reader_->info().sampleRate * kStepSeconds))) {}

ClipStream::~ClipStream() = default;

void ClipStream::Restart(std::int64_t frame) {
    frame = std::clamp<std::int64_t>(frame, 0, frames_);
    begin_.store(frame, std::memory_order_release);
    end_.store(frame, std::memory_order_release);
    clipFrame_ = frame;
    seekPending_ = true;
}

std::string ClipStream::Fill(std::int64_t limit, bool loopToo) {
    std::string warning;
    // With zero frames a looping fill would get runs of length 0 and never end.
    if (frames_ <= 0) return warning;
    if (!ring_) ring_ = std::make_unique<float[]>(static_cast<std::size_t>(kCapacity * channels_));
    const std::int64_t start = end_.load(std::memory_order_relaxed);
    std::int64_t e = start;
    const std::int64_t stop = std::min(limit, start + stepFrames_);
    while (e < stop) {
        if (clipFrame_ >= frames_) {
            if (!loopToo) break;
            clipFrame_ = 0;  // the loop goes on into the clip's start
            seekPending_ = true;
        }
        if (seekPending_ && !broken_) {
            std::string error;
            if (!reader_->Seek(clipFrame_, error)) {
                broken_ = true;
                if (warning.empty()) warning = error;
            }
        }
        seekPending_ = false;
        // One contiguous run of slots, within the clip.
        const std::int64_t slot = e & (kCapacity - 1);
        // From slot 65000 a step of 5512 frames is cut to 536, and the next run starts at slot 0.
        const std::int64_t n = std::min({stop - e, kCapacity - slot, frames_ - clipFrame_});
        float* out = ring_.get() + slot * channels_;
        // The slots about to be written leave the window first.
        begin_.store(std::max(begin_.load(std::memory_order_relaxed), e + n - kCapacity),
                     std::memory_order_release);
        std::size_t got = 0;
        if (!broken_) {
            std::string error;
            got = reader_->Read(out, static_cast<std::size_t>(n), error);
            if (!error.empty()) {
                broken_ = true;
                if (warning.empty()) warning = error;
            }
        }
        // A short read is padded with silence, because both counters advance by `n` whatever was
        // decoded.
        std::fill(out + static_cast<std::int64_t>(got) * channels_, out + n * channels_, 0.0f);
        e += n;
        clipFrame_ += n;
        end_.store(e, std::memory_order_release);
    }
    return warning;
}

}  // namespace eng::audio_detail
