// The window of decoded frames that a long clip plays from (an Ogg Vorbis clip of more than
// `ClipStream::kCapacity` frames): the clip never sits whole in memory, only the last
// `kCapacity` frames its decoder gave.
//
// Frames are numbered in the stream's own count ("virtual" frames): the frames of the clip from
// where the window last started, continuing past the clip's end into its start again while its
// voice loops. Frame `v` lives in slot `v % kCapacity` of a ring; the window [begin, end) is
// what the ring holds. Since a streamed clip is longer than the ring, a clip frame stands for
// at most one virtual frame of the window.
//
// Threads: the main thread alone decodes (in the mixer's audio step, `Fill`, outside the
// mixer's lock) and moves the window (`Restart`, under the lock); the device's `Mix` reads the
// frames of [begin, end) (under the lock). `end` is published with a release store after the
// frames below it are written, and read with an acquire load. A fill writes only slots of
// frames below the lowest frame that any voice of the clip may still read, as the main thread
// found it under the lock just before (voices only move forward while the lock is not held by
// the main thread), so the device never reads a slot being written.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/assets/ogg.h"

namespace eng::audio_detail {

class ClipStream {
  public:
    /// Frames the ring holds: 1.5 s of 44.1 kHz, 3 s of 22.05 kHz (512 KiB in stereo).
    static constexpr std::int64_t kCapacity = std::int64_t{1} << 16;
    /// Seconds of the clip one audio step decodes at most: the start of a clip, or the frames
    /// after a jump, fill the ring over a few dozen frames instead of in one long step (on a
    /// phone, decoding takes a few milliseconds per second of music); any frame rate above 8
    /// per second decodes more than the device plays.
    static constexpr double kStepSeconds = 0.125;

    explicit ClipStream(std::unique_ptr<OggReader> reader);
    ~ClipStream();
    ClipStream(const ClipStream&) = delete;
    ClipStream& operator=(const ClipStream&) = delete;

    int channels() const { return channels_; }
    std::int64_t frames() const { return frames_; }

    /// Any thread: the window.
    std::int64_t begin() const { return begin_.load(std::memory_order_acquire); }
    std::int64_t end() const { return end_.load(std::memory_order_acquire); }
    /// The virtual frame of the window's numbering that clip frame `frame` (0 .. frames()-1)
    /// stands for: the first at or after `windowBegin`, for a looping voice; the frame itself
    /// for one that plays once.
    std::int64_t Virtual(std::int64_t frame, std::int64_t windowBegin, bool loop) const {
        if (!loop || frame >= windowBegin) return frame;
        const std::int64_t laps = (windowBegin - frame + frames_ - 1) / frames_;
        return frame + laps * frames_;
    }
    /// The samples of virtual frame `v`, which the window holds.
    const float* Frame(std::int64_t v) const {
        return ring_.get() + (v & (kCapacity - 1)) * channels_;
    }

    /// Main thread, under the mixer's lock: an empty window starting at clip frame `frame`,
    /// which the next `Fill` decodes from.
    void Restart(std::int64_t frame);
    /// Main thread, outside the mixer's lock: decodes up to `kStepSeconds` of frames after the
    /// window's end, stopping before virtual frame `limit` (the lowest frame a voice may read,
    /// plus the ring's size) and at the clip's end unless `loop`. Returns the warning of data
    /// that cannot be decoded (once per clip; the rest of the clip is then silence), else "".
    std::string Fill(std::int64_t limit, bool loop);

    // The mixer's scratch for its audio step (main thread only, under the lock).
    bool seen = false;
    bool loop = false;
    std::uint64_t leaderSerial = 0;
    std::int64_t leaderFrame = 0;
    std::int64_t need = 0;

  private:
    std::unique_ptr<OggReader> reader_;  // main thread
    int channels_ = 1;
    std::int64_t frames_ = 0;
    std::int64_t stepFrames_ = 0;
    std::unique_ptr<float[]> ring_;  // made by the first fill
    std::atomic<std::int64_t> begin_{0};
    std::atomic<std::int64_t> end_{0};
    std::int64_t clipFrame_ = 0;  // main thread: the clip frame of virtual frame end_
    bool seekPending_ = true;     // main thread: the reader is not at clipFrame_
    bool broken_ = false;         // main thread: the data stopped decoding; silence since
};

}  // namespace eng::audio_detail
