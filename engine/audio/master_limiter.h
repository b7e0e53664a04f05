// The master bus's peak limiter: the last stage of every mix, which keeps the stereo sum under a
// ceiling just below full scale however many voices add up.
//
// The gain computer attacks at once: a frame whose peak passes the threshold gets the gain that
// maps that peak onto a soft knee, which rises from the threshold towards the ceiling without
// ever reaching it, so a rising wave is rounded rather than flattened at the ceiling. The gain
// is then held for a short time and released exponentially towards 1, so what follows a loud
// peak is turned down as a whole rather than bent. Both channels share one gain, so the stereo
// image never shifts. A signal that stays at or below the threshold while the gain is 1 (one
// hit, the music) comes out bit for bit as it went in, and no sample ever passes the ceiling.
// Non-finite input is harmless: NaN reads as silence and infinities as a very loud sample.
//
// `Process` allocates nothing, takes no lock and keeps its state in the object, so it may run on
// a device thread; the caller keeps one thread on one limiter at a time.
#pragma once

namespace eng {

class MasterLimiter {
  public:
    /// -1 dBFS: no magnitude that leaves `Process` passes it.
    static constexpr float kCeiling = 0.89125094f;
    /// -6 dBFS: peaks up to this level pass at gain 1; above it the soft knee begins.
    static constexpr float kThreshold = 0.5f;
    /// How long a lowered gain stays before it starts to recover.
    static constexpr float kHoldSeconds = 0.02f;
    /// Time constant of the recovery towards gain 1 (about 63% of the way per constant).
    static constexpr float kReleaseSeconds = 0.12f;

    /// Limits `frames` interleaved stereo frames of `rate` Hz in place. Every sample that leaves
    /// lies within [-kCeiling, kCeiling] and is finite. Does nothing for a null buffer or a
    /// non-positive count or rate.
    void Process(float* interleaved, int frames, int rate);
    /// The gain applied to the last frame (1 when nothing has been limited lately).
    float gain() const { return 1.0f - cut_; }
    /// Forgets any lowered gain: the next frame starts at gain 1.
    void Reset();

  private:
    float cut_ = 0.0f;  // 1 - gain
    int holdLeft_ = 0;
    int rate_ = 0;
    int holdFrames_ = 0;
    float releaseKeep_ = 0.0f;  // the share of (1 - gain) kept per frame while releasing
};

}  // namespace eng
