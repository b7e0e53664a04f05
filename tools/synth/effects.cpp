/*
 * Each effect is a sum of enveloped wavetable partials and filtered noise bursts in one growing
 * mono buffer. The clip functions call AddTone and AddNoise, which lengthen the buffer as needed
 * and add to what it already holds, so layers can overlap and a clip is as long as its
 * latest-ending layer. RenderEffects calls the clip functions in sequence with one shared random
 * generator, then fades the tail of each result. Because the generator is shared, adding, removing
 * or lengthening a noise burst changes the random values drawn after it.
 */
#include "tools/synth/effects.h"

#include <algorithm>
#include <cmath>

#include "tools/synth/dsp.h"

namespace synth {

namespace {

// A pitched partial: exponential glide from `freq` towards `freqEnd`, raised-cosine attack,
// exponential decay, and a raised-cosine fade over the last `fade` seconds of `length`.
// Optional phase modulation (FM) gives bell and tine colours.
struct Tone {
    // Times are in seconds from the start of the clip and frequencies in hertz.
    double start = 0.0;
    double freq = 440.0;
    double freqEnd = 0.0;  // 0: no glide
    // After one `glideTau` about 37% of the gap to `freqEnd` is left: 720 Hz gliding to 560 Hz
    // with 0.02 has reached about 619 Hz after 20 ms.
    double glideTau = 0.02;
    double amp = 1.0;
    double attack = 0.002;
    // The level falls to about 37% after each `tau`. With tau 0.035 and length 0.14 the decay
    // alone still leaves about 2% at the end, which is why a fade is needed as well.
    double tau = 0.1;
    double length = 0.2;
    // Counted inside `length`, not added to it, so it should not exceed `length`.
    double fade = 0.02;
    // Modulator frequency as a multiple of the carrier's; 0 turns modulation off.
    double fmRatio = 0.0;
    // Modulation depth in radians at the start. It decays with `fmTau`, so the tone opens bright
    // and turns purer.
    double fmIndex = 0.0;
    double fmTau = 0.05;
    // Not owned; null selects the sine table.
    const Wavetable* wave = nullptr;
};

// Mixes one tone into `out`. Decay, glide and modulation depth are exponentials, so each is a
// running value multiplied by a constant factor per sample, which avoids calling exp inside the
// loop.
void AddTone(std::vector<float>& out, const Tone& tone) {
    const Wavetable& wave = tone.wave ? *tone.wave : SineTable();
    const Wavetable& sine = SineTable();
    const auto first = static_cast<std::size_t>(std::lround(tone.start * kRate));
    const auto count = static_cast<std::size_t>(std::lround(tone.length * kRate));
    // Grows the buffer with silence but does not shrink it, so a short layer added after a long
    // one leaves the long tail in place.
    if (out.size() < first + count) out.resize(first + count, 0.0f);
    const double decay = std::exp(-1.0 / (tone.tau * kRate));
    const double fmDecay = std::exp(-1.0 / (tone.fmTau * kRate));
    const double glide = std::exp(-1.0 / (tone.glideTau * kRate));
    // Without a `freqEnd` the target equals `freq`; the offset is then zero and the pitch stays
    // fixed with no separate branch.
    const double target = tone.freqEnd > 0.0 ? tone.freqEnd : tone.freq;
    double level = 1.0;
    double index = tone.fmIndex;
    double offset = tone.freq - target;
    double phase = 0.0;
    double modPhase = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double f = target + offset;
        const double env =
            Rise(t, tone.attack) * level * Fall(t, tone.length - tone.fade, tone.fade);
        // Dividing by 2 pi turns radians into cycles, the unit of `phase`: an index of 0.6 shifts
        // the carrier by at most about 0.095 of a cycle.
        const double mod = tone.fmRatio > 0.0 ? index * sine.At(modPhase) / (2.0 * kPi) : 0.0;
        out[first + i] += static_cast<float>(tone.amp * env * wave.At(phase + mod));
        // The phase is accumulated because f * t would give the wrong pitch while f is gliding.
        phase += f / kRate;
        // The modulator follows the gliding frequency, so its ratio to the carrier holds
        // throughout.
        modPhase += f * tone.fmRatio / kRate;
        level *= decay;
        index *= fmDecay;
        offset *= glide;
    }
}

// Band-passed noise whose centre glides from `centre` to `centreEnd`.
struct Noise {
    double start = 0.0;
    double amp = 1.0;
    double attack = 0.001;
    double tau = 0.02;
    double length = 0.1;
    double fade = 0.02;
    double centre = 2000.0;
    double centreEnd = 0.0;  // 0: fixed centre
    double centreTau = 0.1;
    double q = 1.0;
};

// Works like AddTone, with filtered noise as the source. It draws one random value per sample, so
// `length` also decides how far the generator advances.
void AddNoise(std::vector<float>& out, const Noise& noise, Rng& rng) {
    const auto first = static_cast<std::size_t>(std::lround(noise.start * kRate));
    const auto count = static_cast<std::size_t>(std::lround(noise.length * kRate));
    if (out.size() < first + count) out.resize(first + count, 0.0f);
    // A new filter for each burst, so no ringing carries over from an earlier one.
    BandPass filter(noise.q);
    const double decay = std::exp(-1.0 / (noise.tau * kRate));
    const double glide = std::exp(-1.0 / (noise.centreTau * kRate));
    const double target = noise.centreEnd > 0.0 ? noise.centreEnd : noise.centre;
    double offset = noise.centre - target;
    double level = 1.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double env =
            Rise(t, noise.attack) * level * Fall(t, noise.length - noise.fade, noise.fade);
        // The centre is passed with every sample because it may be gliding.
        const float x = filter.Process(static_cast<float>(rng.Noise()), target + offset);
        out[first + i] += static_cast<float>(noise.amp * env) * x;
        level *= decay;
        offset *= glide;
    }
}

// A short fade over the whole clip's last few milliseconds: a guarantee that it ends at zero.
void SealEnd(std::vector<float>& clip) {
    // At 44.1 kHz this is 220 samples, about 5 ms. A shorter clip is faded over its whole length;
    // an empty one gives n = 0 and the loop is skipped.
    const std::size_t n = std::min<std::size_t>(clip.size(), kRate / 200);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(n);
        // Runs backwards from the end: i = 0 is the last sample and its factor is exactly 0, and
        // the factor nears 1 as i approaches n.
        clip[clip.size() - 1 - i] *= static_cast<float>(0.5 - 0.5 * std::cos(kPi * t));
    }
}

// Built on first use and kept until the program ends, so a Tone can safely hold its address.
const Wavetable& SoftWave() {
    static const Wavetable wave({1.0, 0.2, 0.05});
    return wave;
}

std::vector<float> WallHit(Rng& rng) {
    std::vector<float> out;
    AddTone(out, {.freq = 720,
                  .freqEnd = 560,
                  .glideTau = 0.02,
                  .amp = 1.0,
                  .attack = 0.0015,
                  .tau = 0.035,
                  .length = 0.14,
                  .fade = 0.05});
    // The factor 2.72 is not a whole number, so this partial is inharmonic and reads as a knock
    // rather than a note.
    AddTone(out, {.freq = 720 * 2.72,
                  .amp = 0.22,
                  .attack = 0.001,
                  .tau = 0.012,
                  .length = 0.06,
                  .fade = 0.03});
    AddNoise(out,
             {.amp = 0.5,
              .attack = 0.001,
              .tau = 0.006,
              .length = 0.03,
              .fade = 0.015,
              .centre = 2500,
              .q = 1.5},
             rng);
    return out;
}

std::vector<float> BrickHit(Rng& rng) {
    const double f = MidiToHz(84);  // C6
    std::vector<float> out;
    // A modulator at 3.5 times the carrier gives inharmonic sidebands; with `fmTau` at 0.02 they
    // fade well before the note does.
    AddTone(out, {.freq = f,
                  .amp = 1.0,
                  .attack = 0.0015,
                  .tau = 0.07,
                  .length = 0.26,
                  .fade = 0.08,
                  .fmRatio = 3.5,
                  .fmIndex = 0.6,
                  .fmTau = 0.02});
    AddTone(
        out,
        {.freq = 2 * f, .amp = 0.22, .attack = 0.0015, .tau = 0.035, .length = 0.15, .fade = 0.06});
    AddTone(
        out,
        {.freq = f / 2, .amp = 0.3, .attack = 0.002, .tau = 0.04, .length = 0.16, .fade = 0.06});
    AddNoise(out,
             {.amp = 0.25,
              .attack = 0.001,
              .tau = 0.004,
              .length = 0.02,
              .fade = 0.01,
              .centre = 5000,
              .q = 1.2},
             rng);
    return out;
}

std::vector<float> BrickBreak(Rng& rng) {
    std::vector<float> out;
    AddNoise(out,
             {.amp = 1.6,
              .attack = 0.002,
              .tau = 0.09,
              .length = 0.5,
              .fade = 0.2,
              .centre = 3500,
              .centreEnd = 500,
              .centreTau = 0.12,
              .q = 0.9},
             rng);
    AddTone(out, {.freq = 160,
                  .freqEnd = 55,
                  .glideTau = 0.04,
                  .amp = 0.8,
                  .attack = 0.002,
                  .tau = 0.07,
                  .length = 0.3,
                  .fade = 0.1});
    // Glassy shards on a descending pentatonic line; the seed picks which notes.
    const int pentatonic[] = {84, 86, 88, 91, 93, 96};
    // `upper` is an exclusive bound, so the first pick is index 3, 4 or 5. Each pick becomes the
    // next bound: after 4, the next comes from 1 to 3. The line therefore falls until it reaches
    // index 0, which can then repeat because the bound is kept at 1 or more.
    int upper = 6;
    double at = 0.0;
    for (int i = 0; i < 4; ++i) {
        const int pick = rng.Int(std::max(0, upper - 3), upper);
        upper = std::max(1, pick);
        AddTone(out, {.start = at,
                      .freq = MidiToHz(pentatonic[pick]),
                      .amp = 0.35 - 0.05 * i,
                      .attack = 0.0015,
                      .tau = 0.08,
                      .length = 0.3,
                      .fade = 0.12,
                      .fmRatio = 2.0,
                      .fmIndex = 0.4,
                      .fmTau = 0.03});
        // The last shard starts by 0.135 s at the latest and ends by 0.435 s, inside the 0.5 s
        // noise burst, so the clip length does not depend on the seed.
        at += rng.Range(0.025, 0.045);
    }
    return out;
}

std::vector<float> BonusPickup(Rng&) {
    std::vector<float> out;
    const int notes[] = {84, 88, 91, 96};  // C6 E6 G6 C7
    for (int i = 0; i < 4; ++i) {
        const double start = 0.055 * i;
        const double f = MidiToHz(notes[i]);
        // Subtracting the start makes all four notes end together at 0.62 s; the last one starts
        // at 0.165 s and lasts 0.455 s.
        AddTone(out, {.start = start,
                      .freq = f,
                      .amp = 0.6,
                      .attack = 0.002,
                      .tau = 0.18,
                      .length = 0.62 - start,
                      .fade = 0.2,
                      .fmRatio = 2.0,
                      .fmIndex = 0.5,
                      .fmTau = 0.05});
        AddTone(out, {.start = start,
                      .freq = 2 * f,
                      .amp = 0.12,
                      .attack = 0.002,
                      .tau = 0.06,
                      .length = 0.25,
                      .fade = 0.1});
    }
    return out;
}

std::vector<float> ExtraBall(Rng&) {
    std::vector<float> out;
    AddTone(out, {.freq = 260,
                  .freqEnd = 780,
                  .glideTau = 0.04,
                  .amp = 0.8,
                  .attack = 0.004,
                  .tau = 0.09,
                  .length = 0.25,
                  .fade = 0.1,
                  .wave = &SoftWave()});
    // This note and the next end together: 0.07 + 0.48 and 0.12 + 0.43 are both 0.55 s.
    AddTone(out, {.start = 0.07,
                  .freq = MidiToHz(91),
                  .amp = 0.35,
                  .attack = 0.002,
                  .tau = 0.2,
                  .length = 0.48,
                  .fade = 0.2,
                  .fmRatio = 2.0,
                  .fmIndex = 0.4,
                  .fmTau = 0.05});
    AddTone(out, {.start = 0.12,
                  .freq = MidiToHz(98),
                  .amp = 0.25,
                  .attack = 0.002,
                  .tau = 0.18,
                  .length = 0.43,
                  .fade = 0.2,
                  .fmRatio = 2.0,
                  .fmIndex = 0.4,
                  .fmTau = 0.05});
    return out;
}

std::vector<float> GameOver(Rng&) {
    std::vector<float> out;
    // A gentle falling phrase, G4 Eb4 C4, settling on a soft low C minor chord.
    const int phrase[] = {67, 63, 60};
    for (int i = 0; i < 3; ++i) {
        AddTone(out, {.start = 0.32 * i,
                      .freq = MidiToHz(phrase[i]),
                      .amp = 0.6,
                      .attack = 0.006,
                      .tau = 0.5,
                      .length = 1.0,
                      .fade = 0.4,
                      .fmRatio = 1.0,
                      .fmIndex = 0.8,
                      .fmTau = 0.2});
    }
    const int chord[] = {48, 55, 63};
    for (int note : chord) {
        // The chord enters while the last two phrase notes still sound, and its end at 2.4 s sets
        // the clip length.
        AddTone(out, {.start = 0.96,
                      .freq = MidiToHz(note),
                      .amp = 0.35,
                      .attack = 0.02,
                      .tau = 0.9,
                      .length = 1.44,
                      .fade = 0.6,
                      .fmRatio = 1.0,
                      .fmIndex = 0.5,
                      .fmTau = 0.3});
    }
    return out;
}

std::vector<float> ButtonClick(Rng&) {
    std::vector<float> out;
    // Two partials an octave apart; the lower one decays more slowly, so the click ends on the
    // duller pitch.
    AddTone(
        out,
        {.freq = 1500, .amp = 1.0, .attack = 0.001, .tau = 0.009, .length = 0.05, .fade = 0.02});
    AddTone(out,
            {.freq = 750, .amp = 0.5, .attack = 0.001, .tau = 0.015, .length = 0.07, .fade = 0.03});
    return out;
}

}  // namespace

std::vector<EffectClip> RenderEffects() {
    // The fixed seed and the order of the calls below together decide the noise in each clip.
    // Swapping two calls that draw random values changes both clips.
    Rng rng(0xB81C'B411'0000'0001ull);
    std::vector<EffectClip> clips;
    clips.push_back({"wall_hit", WallHit(rng)});
    clips.push_back({"brick_hit", BrickHit(rng)});
    clips.push_back({"brick_break", BrickBreak(rng)});
    clips.push_back({"bonus_pickup", BonusPickup(rng)});
    clips.push_back({"extra_ball", ExtraBall(rng)});
    clips.push_back({"game_over", GameOver(rng)});
    clips.push_back({"button_click", ButtonClick(rng)});
    // Runs after all layers are mixed, since a layer added later could make the end non-zero
    // again.
    for (EffectClip& c : clips) SealEnd(c.samples);
    return clips;
}

}  // namespace synth
