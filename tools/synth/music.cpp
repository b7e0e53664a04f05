/*
 * Each track is composed from a seed as lists of timed notes, then rendered instrument by
 * instrument and mixed to interleaved stereo. Compose turns the chord progressions into voicings,
 * melody, bass, arpeggio and drum hits, all measured in beats. Render converts beats to frames,
 * plays each list into its own bus and hands the bus to Mixer, which needs the lead first because
 * the other levels are set against it. Notes that ring past the last frame wrap to the beginning,
 * so the track loops. Composition and rendering use separate generators, and the result of each
 * depends on the order of its draws.
 */
#include "tools/synth/music.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tools/synth/dsp.h"

namespace synth {

namespace {

// ---------------------------------------------------------------------------------------------
// Harmony

using Mode = std::array<int, 7>;
// Semitones above the tonic for the seven scale degrees. Against Ionian, Mixolydian lowers the
// seventh (10 for 11) and Lydian raises the fourth (6 for 5).
constexpr Mode kIonian{0, 2, 4, 5, 7, 9, 11};
constexpr Mode kMixolydian{0, 2, 4, 5, 7, 9, 10};
constexpr Mode kLydian{0, 2, 4, 6, 7, 9, 11};

enum class Extension { Triad, Seventh, Add9 };

struct ChordSpec {
    int degree;  // 0-based scale degree of the root
    Extension ext;
};

enum class LeadVoice { Flute, Bell };

// The data that tells one track from another. `melodyBase` must have the pitch class `tonicPc`,
// because melody and chords apply the mode to them separately: 62 and 2 are both D. If they
// differed, the melody would no longer fit the chords.
struct TrackSpec {
    const char* name;
    std::uint64_t seed;
    int tonicPc;  // pitch class of the tonic, 0 = C
    Mode mode;
    double bpm;
    std::array<ChordSpec, 4> progA;
    std::array<ChordSpec, 4> progB;
    LeadVoice lead;
    int melodyBase;    // MIDI note of melody degree 0 (a tonic)
    int melodyCentre;  // melody degree the line gravitates to
};

constexpr int kBeatsPerBar = 4;
// Sixteen bars of four beats make 64 beats, about 45.7 s at 84 bpm. Compose has section and
// cadence bars written for this length, so changing it alone is not enough.
constexpr int kBars = 16;

// Rounds down for negative `a`, where plain division rounds towards zero: FloorDiv(-1, 7) is -1,
// not 0. `b` must be positive.
int FloorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Semitone offset from the tonic of scale degree `degree` (any integer, across octaves).
int DegreeOffset(const Mode& mode, int degree) {
    // Flooring keeps the table index between 0 and 6 below the tonic as well. In Ionian, degree -1
    // gives octave -1 and index 6, so -12 + 11 = -1 semitone.
    const int octave = FloorDiv(degree, 7);
    return 12 * octave + mode[static_cast<std::size_t>(degree - 7 * octave)];
}

// Pitch classes lie in 0 to 11 and carry no octave; Voice chooses the octaves.
struct Chord {
    int rootPc = 0;
    std::vector<int> pcs;  // root first, then stacked thirds

    bool Has(int midi) const {
        // The second modulo brings a negative remainder back into 0 to 11.
        const int pc = ((midi % 12) + 12) % 12;
        return std::find(pcs.begin(), pcs.end(), pc) != pcs.end();
    }
};

// Stacks every other scale degree on the root. For degree 4 in C Ionian the degrees 4, 6 and 8 lie
// 7, 11 and 14 semitones above C, giving pitch classes 7, 11 and 2. The chord stays in the mode,
// so its quality follows from the degree.
Chord MakeChord(const TrackSpec& ts, ChordSpec c) {
    std::vector<int> degrees = {c.degree, c.degree + 2, c.degree + 4};
    if (c.ext == Extension::Seventh) degrees.push_back(c.degree + 6);
    if (c.ext == Extension::Add9) degrees.push_back(c.degree + 8);
    Chord chord;
    for (int d : degrees) chord.pcs.push_back((ts.tonicPc + DegreeOffset(ts.mode, d)) % 12);
    chord.rootPc = chord.pcs.front();
    return chord;
}

// Close-position voicing whose lowest note lies in [53, 65), chosen to move as little as possible
// from the previous voicing (smooth voice leading) while staying near the middle register.
std::vector<int> Voice(const Chord& chord, const std::vector<int>& previous) {
    // Tries each chord note as the lowest, scores the resulting voicings and keeps the cheapest.
    std::vector<int> best;
    double bestScore = 1e9;
    const std::size_t n = chord.pcs.size();
    for (std::size_t inversion = 0; inversion < n; ++inversion) {
        for (int low = 53; low < 65; ++low) {
            // The twelve values of `low` contain each pitch class once, so every inversion yields
            // exactly one candidate.
            if (low % 12 != chord.pcs[inversion]) continue;
            std::vector<int> v = {low};
            for (std::size_t k = 1; k < n; ++k) {
                // Starting one semitone above the last note keeps the voicing strictly ascending,
                // and the search ends within twelve steps.
                int note = v.back() + 1;
                while (note % 12 != chord.pcs[(inversion + k) % n]) ++note;
                v.push_back(note);
            }
            double score = 0.0;
            double centre = 0.0;
            for (int x : v) centre += x;
            centre /= static_cast<double>(n);
            // Half a point per semitone between the average pitch and 62. This is weaker than the
            // movement cost below, so it mainly settles the first chord and otherwise stops a slow
            // drift in register.
            score += 0.5 * std::fabs(centre - 62.0);
            if (!previous.empty()) {
                for (int x : v) {
                    // Each new note costs its distance to the closest previous note, so a shared
                    // note costs nothing. Chords of different sizes can be compared, since notes
                    // are not paired one to one.
                    int nearest = 1000;
                    for (int p : previous) nearest = std::min(nearest, std::abs(x - p));
                    score += nearest;
                }
            }
            // The strict comparison keeps the earlier inversion on a tie. For pitch classes 0, 4,
            // 7, 2 as the first chord, 60 64 67 74 and 55 62 72 76 both average 66.25 and score
            // 2.125, so the root position wins.
            if (score < bestScore) {
                bestScore = score;
                best = v;
            }
        }
    }
    return best;
}

// ---------------------------------------------------------------------------------------------
// Composition

struct Note {
    // Times are in beats, so composing does not depend on tempo; Render turns them into frames.
    double beat;   // start, in beats from the start of the track
    double beats;  // written length
    int midi;
    float velocity;
};

struct Pattern {
    std::vector<int> eighths;  // note lengths in eighth notes; negative = rest
    double weight;
};

// The absolute lengths in each pattern add up to 8 eighths, one full bar, and a new pattern must
// do so too or its notes would overlap or leave a gap at the next bar. The weights are relative
// and need not sum to 1.
const std::vector<Pattern>& FlowRhythms() {
    static const std::vector<Pattern> p = {
        {{2, 2, 2, 2}, 3.0}, {{3, 1, 2, 2}, 2.0},    {{2, 2, 4}, 3.0}, {{4, 2, 2}, 2.0},
        {{3, 3, 2}, 1.5},    {{2, 1, 1, 2, 2}, 1.0}, {{4, 4}, 2.0},    {{-2, 2, 2, 2}, 1.5},
        {{2, 2, 3, 1}, 1.0}, {{6, 2}, 1.0},
    };
    return p;
}

// Also 8 eighths each, but every pattern ends on a note of at least half a bar, so a phrase comes
// to rest.
const std::vector<Pattern>& CadenceRhythms() {
    static const std::vector<Pattern> p = {
        {{8}, 2.0},        {{2, 2, 4}, 2.0}, {{4, 4}, 2.0},
        {{-2, 2, 4}, 2.0}, {{2, 6}, 2.0},    {{3, 1, 4}, 1.5},
    };
    return p;
}

// The reference stays valid because both pattern tables are static.
const Pattern& Pick(const std::vector<Pattern>& patterns, Rng& rng) {
    std::vector<double> w;
    for (const Pattern& p : patterns) w.push_back(p.weight);
    return patterns[static_cast<std::size_t>(rng.Weighted(w))];
}

// Writes a melody bar by bar as a mostly stepwise walk over the scale: leaps are rare and are
// followed by a step back, strong beats and long notes land on chord tones, and the line is pulled
// back towards its centre when it wanders. Copyable, so a phrase can be re-ended from a snapshot.
class MelodyWriter {
  public:
    // Keeps pointers to the spec and generator, so both must outlive the writer. Copies duplicate
    // the melodic position but share the generator: two copies of one snapshot start from the same
    // note and still continue differently.
    MelodyWriter(const TrackSpec& ts, Rng& rng) : spec_(&ts), rng_(&rng) {
        centre_ = ts.melodyCentre;
    }

    void SetCentre(int centre) { centre_ = centre; }

    // Writes one bar. The rhythm is drawn first, then a pitch and a velocity for each note, so a
    // pattern with more notes also shifts all later draws.
    void Bar(const Chord& chord, double barBeat, bool cadence, bool endOnRoot,
             std::vector<Note>& out) {
        const Pattern& rhythm = Pick(cadence ? CadenceRhythms() : FlowRhythms(), *rng_);
        // Finds the last sounding note in advance, because the cadence rule applies to that note
        // and a pattern may contain rests.
        int lastNoteIndex = -1;
        for (std::size_t i = 0; i < rhythm.eighths.size(); ++i) {
            if (rhythm.eighths[i] > 0) lastNoteIndex = static_cast<int>(i);
        }
        int pos = 0;
        for (std::size_t i = 0; i < rhythm.eighths.size(); ++i) {
            const int len = rhythm.eighths[i];
            if (len < 0) {
                // `len` is negative for a rest, so subtracting it moves the position forward.
                pos -= len;
                continue;
            }
            // Positions 0 and 4 are beats one and three. In the pattern 3, 1, 2, 2 the notes start
            // at 0, 3, 4 and 6, so the first and third are strong.
            const bool strong = pos % 4 == 0 || len >= 3;
            const bool closing = cadence && static_cast<int>(i) == lastNoteIndex;
            const int degree = NextDegree(chord, strong || closing, closing && endOnRoot);
            const float velocity =
                static_cast<float>((strong ? 0.95 : 0.8) + rng_->Range(-0.05, 0.05));
            out.push_back({barBeat + pos / 2.0, len / 2.0, Midi(degree), velocity});
            pos += len;
        }
    }

  private:
    int Midi(int degree) const { return spec_->melodyBase + DegreeOffset(spec_->mode, degree); }

    // Searches outwards one scale degree at a time, trying `direction` first at each distance so
    // that a snapped note tends to keep the line's movement. Seven distances cover every degree of
    // the scale, so a chord built from the same mode is found.
    int NearestChordTone(int degree, const Chord& chord, int direction) const {
        const int dir = direction >= 0 ? 1 : -1;
        for (int d = 0; d < 7; ++d) {
            if (chord.Has(Midi(degree + dir * d))) return degree + dir * d;
            if (chord.Has(Midi(degree - dir * d))) return degree - dir * d;
        }
        return degree;
    }

    int NextDegree(const Chord& chord, bool onChordTone, bool onRoot) {
        // Limits for the walk, ten degrees in all. For music_1 the centre 2 gives -2 to 7, MIDI 69
        // to 84. They apply before the snap to a chord tone or root, which may end slightly
        // outside.
        const int low = centre_ - 4;
        const int high = centre_ + 5;
        int degree;
        if (!started_) {
            degree = NearestChordTone(centre_ + rng_->Int(-1, 2), chord, 1);
            started_ = true;
        } else {
            // The weights add up to 11.4 and single steps hold 8 of that, so about 70% of the raw
            // choices are stepwise.
            static const std::vector<int> kSteps = {-3, -2, -1, 0, 1, 2, 3};
            static const std::vector<double> kWeights = {0.3, 1.0, 4.0, 0.8, 4.0, 1.0, 0.3};
            int step = kSteps[static_cast<std::size_t>(rng_->Weighted(kWeights))];
            // After a leap of two or more degrees, 70% of the time the line turns back by one
            // step. Leaps caused by snapping count too, since `lastStep_` is recorded at the end.
            if (std::abs(lastStep_) >= 2 && rng_->Uniform() < 0.7) step = lastStep_ > 0 ? -1 : 1;
            // Avoids choosing a third equal degree in a row.
            if (step == 0 && lastStep_ == 0) step = rng_->Uniform() < 0.5 ? -1 : 1;
            // Turns the step downwards if it would pass the upper limit, and half the time when
            // already more than two degrees above the centre. The random value is drawn only when
            // the earlier tests leave the question open, so the number of draws varies per note.
            if (last_ + step > high || (last_ > centre_ + 2 && step > 0 && rng_->Uniform() < 0.5)) {
                step = -std::max(1, std::abs(step));
            }
            if (last_ + step < low || (last_ < centre_ - 2 && step < 0 && rng_->Uniform() < 0.5)) {
                step = std::max(1, std::abs(step));
            }
            degree = last_ + step;
        }
        // The sign of the step sets the search direction, so a rising line prefers a chord tone
        // above.
        if (onChordTone) degree = NearestChordTone(degree, chord, degree - last_);
        if (onRoot) {
            // Looks for the closest root and prefers the lower one at equal distance. This runs
            // after the chord-tone snap and overrides it.
            for (int d = 0; d < 7; ++d) {
                if ((Midi(degree - d) % 12) == chord.rootPc) {
                    degree -= d;
                    break;
                }
                if ((Midi(degree + d) % 12) == chord.rootPc) {
                    degree += d;
                    break;
                }
            }
        }
        // Recorded after all corrections, so the next step is judged by the interval actually
        // written.
        lastStep_ = degree - last_;
        last_ = degree;
        return degree;
    }

    const TrackSpec* spec_;
    Rng* rng_;
    int centre_ = 0;
    int last_ = 0;
    int lastStep_ = 0;
    bool started_ = false;
};

// `chords` and `voicings` share the bar index. The note lists need not be in time order: `lead`
// holds section 2 after section 3.
struct Score {
    std::vector<Chord> chords;  // one per bar
    std::vector<std::vector<int>> voicings;
    std::vector<Note> lead, bass, arp;
    std::vector<Note> kick, hat, snare;  // midi unused
};

// Sections of four bars: 0 = A (sparse intro), 1 = A', 2 = B, 3 = A''.
int SectionOf(int bar) {
    return bar / 4;
}

Score Compose(const TrackSpec& ts) {
    // Melody, bass, arpeggio and drums draw from this one generator in that order. An extra draw
    // in the melody therefore changes all parts written after it.
    Rng rng(ts.seed);
    Score s;
    for (int bar = 0; bar < kBars; ++bar) {
        const auto& prog = SectionOf(bar) == 2 ? ts.progB : ts.progA;
        s.chords.push_back(MakeChord(ts, prog[static_cast<std::size_t>(bar % 4)]));
        // The previous bar's voicing is passed on so each chord moves smoothly from the last; the
        // first bar passes an empty one and is placed by register alone.
        s.voicings.push_back(
            Voice(s.chords.back(), s.voicings.empty() ? std::vector<int>{} : s.voicings.back()));
    }
    auto barBeat = [](int bar) { return static_cast<double>(bar * kBeatsPerBar); };

    // Melody: A, A with a new ending, B higher up, A with a final ending on the root.
    MelodyWriter writer(ts, rng);
    std::vector<Note> phraseA;
    for (int bar = 0; bar < 3; ++bar)
        writer.Bar(s.chords[bar], barBeat(bar), false, false, phraseA);
    // Taken after three bars and before the ending, so each repeat can resume here and write its
    // own fourth bar.
    const MelodyWriter snapshot = writer;
    writer.Bar(s.chords[3], barBeat(3), true, false, phraseA);
    // The first statement plays at 85% velocity to suit the sparse intro.
    for (const Note& n : phraseA) s.lead.push_back({n.beat, n.beats, n.midi, n.velocity * 0.85f});
    // Sections 1 and 3 use the same progression as section 0, so the copied notes still fit their
    // chords. The shift is 16 beats for section 1 and 48 for section 3.
    for (int copy : {1, 3}) {
        const double shift = barBeat(4 * copy);
        for (const Note& n : phraseA) {
            // Leaves out the original ending bar, which starts at beat 12, because a new one is
            // written below.
            if (n.beat < barBeat(3))
                s.lead.push_back({n.beat + shift, n.beats, n.midi, n.velocity});
        }
        MelodyWriter ending = snapshot;
        // Bar 7 ends on any chord tone; bar 15, the last of the track, ends on the root.
        ending.Bar(s.chords[static_cast<std::size_t>(4 * copy + 3)], barBeat(4 * copy + 3), true,
                   copy == 3, s.lead);
    }
    // Continues from the first ending with its centre two degrees higher, which raises both the
    // pull and the limits of the walk.
    MelodyWriter writerB = writer;
    writerB.SetCentre(ts.melodyCentre + 2);
    for (int bar = 8; bar < 12; ++bar)
        writerB.Bar(s.chords[bar], barBeat(bar), bar == 11, false, s.lead);

    // Bass: roots, with fifths and octaves as passing colour; whole notes in the intro.
    struct BassStep {
        int interval;  // semitones above the root
        int eighths;
    };
    const std::vector<std::vector<BassStep>> bassPatterns = {
        {{0, 8}},
        {{0, 4}, {0, 4}},
        {{0, 3}, {0, 1}, {7, 4}},
        {{0, 3}, {7, 1}, {12, 2}, {7, 2}},
        {{0, 2}, {0, 2}, {7, 2}, {0, 2}},
    };
    std::array<int, 4> sectionBass = {0, 0, 0, 0};
    // Picks pattern 2, 3 or 4 for each section after the intro, so the plain patterns stay out of
    // the random choice.
    for (int sec = 1; sec < 4; ++sec) sectionBass[static_cast<std::size_t>(sec)] = rng.Int(2, 5);
    for (int bar = 0; bar < kBars; ++bar) {
        const int sec = SectionOf(bar);
        int pattern = sectionBass[static_cast<std::size_t>(sec)];
        // The last bar of every section falls back to two half notes, which marks the phrase end,
        // in the intro too.
        if (bar % 4 == 3) pattern = 1;
        // 36 plus a pitch class of 0 to 11 places the root between MIDI 36 and 47.
        int root = 36 + s.chords[bar].rootPc;
        if (root >= 48) root -= 12;
        int pos = 0;
        for (const BassStep& b : bassPatterns[static_cast<std::size_t>(pattern)]) {
            // The first note of a bar gets full velocity and draws no random value.
            const float v = static_cast<float>(pos == 0 ? 1.0 : 0.8 + rng.Range(-0.05, 0.05));
            // Notes sound for 92% of their written length, leaving a small gap before the next: a
            // whole note is held for 3.68 beats.
            s.bass.push_back(
                {barBeat(bar) + pos / 2.0, b.eighths / 2.0 * 0.92, root + b.interval, v});
            pos += b.eighths;
        }
    }

    // Arpeggio: broken chords in eighths, an octave above the pad, from the second section on.
    const std::vector<std::array<int, 8>> arpPatterns = {
        {0, 1, 2, 1, 3, 1, 2, 1},
        {0, 2, 1, 3, 2, 1, 3, 2},
        {0, 1, 2, 3, 4, 3, 2, 1},
        {0, 2, 3, 1, 2, 4, 3, 2},
    };
    const int arpMain = rng.Int(0, 4);
    // Adds 1, 2 or 3 modulo 4, so section 2 always gets a different pattern from the other
    // sections.
    const int arpB = (arpMain + rng.Int(1, 4)) % 4;
    for (int bar = 4; bar < kBars; ++bar) {
        const auto& pattern =
            arpPatterns[static_cast<std::size_t>(SectionOf(bar) == 2 ? arpB : arpMain)];
        const auto& v = s.voicings[bar];
        for (int e = 0; e < 8; ++e) {
            const int idx = pattern[static_cast<std::size_t>(e)];
            const int n = static_cast<int>(v.size());
            // An index beyond the voicing wraps to its start one octave higher. Index 3 in a
            // three-note chord is the lowest note plus 24, while in a four-note chord it is the
            // top note plus 12.
            const int midi = v[static_cast<std::size_t>(idx % n)] + 12 * (1 + idx / n);
            const float vel = static_cast<float>((e % 2 == 0 ? 1.0 : 0.7) + rng.Range(-0.08, 0.08));
            // Notes start half a beat apart but last 0.9 beats, so neighbours overlap.
            s.arp.push_back({barBeat(bar) + e / 2.0, 0.9, midi, vel});
        }
    }

    // Drums: a soft pulse; the intro has only a downbeat kick and off-beat hats.
    for (int bar = 0; bar < kBars; ++bar) {
        const int sec = SectionOf(bar);
        const double b0 = barBeat(bar);
        s.kick.push_back({b0, 1, 0, sec == 0 ? 0.8f : 1.0f});
        if (sec > 0) {
            // Beat three, with a one in four chance of an extra softer kick half a beat later.
            s.kick.push_back({b0 + 2, 1, 0, 0.85f});
            if (rng.Uniform() < 0.25) s.kick.push_back({b0 + 2.5, 0.5, 0, 0.55f});
        }
        for (int e = 0; e < 8; ++e) {
            // Skipping the even eighths also keeps the earliest hat at beat 0.5. With a hat at
            // beat 0, the jitter could make its start negative, which the unsigned frame count
            // cannot hold.
            if (sec == 0 && e % 2 == 0) continue;
            const double jitter = rng.Range(-0.006, 0.006);
            const double vel = (e % 2 == 1 ? 0.8 : 0.45) + rng.Range(-0.1, 0.1);
            s.hat.push_back({b0 + e / 2.0 + jitter, 0.5, 0, static_cast<float>(vel)});
        }
        // Section 1 has the snare on beat four only, and softer; from section 2 on it plays beats
        // two and four.
        if (sec >= 2) s.snare.push_back({b0 + 1, 1, 0, 0.8f});
        if (sec >= 1) s.snare.push_back({b0 + 3, 1, 0, sec == 1 ? 0.6f : 0.8f});
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Instruments. Each renders one note into a bus, starting at `start` (frames), wrapping at the end.

std::size_t Frames(double seconds) {
    return static_cast<std::size_t>(std::lround(seconds * kRate));
}

// The weights fall roughly as 1/k squared. Function statics are initialised once even when several
// tracks render at the same time.
const Wavetable& PadWave() {
    static const Wavetable w({1.0, 0.25, 0.111, 0.0625, 0.04, 0.028, 0.02, 0.0156});
    return w;
}
const Wavetable& FluteWave() {
    static const Wavetable w({1.0, 0.18, 0.12, 0.04, 0.03});
    return w;
}
const Wavetable& BassWave() {
    static const Wavetable w({1.0, 0.3, 0.08});
    return w;
}

// Sums three copies of the note, 7 cents apart and spread from left to right, which beat slowly
// against each other and widen the sound.
void PadNote(Bus& bus, std::size_t start, double hold, int midi, float amp, Rng& rng) {
    constexpr double kAttack = 0.6;
    constexpr double kRelease = 1.2;
    const double base = MidiToHz(midi);
    const double cents[3] = {-7.0, 0.0, 7.0};
    const Pan pans[3] = {PanLaw(-0.6), PanLaw(0.0), PanLaw(0.6)};
    std::uint32_t phase[3];
    std::uint32_t inc[3];
    for (int v = 0; v < 3; ++v) {
        // Random start phases stop the three copies from beginning in step, which would make each
        // attack sound alike and peak higher.
        phase[v] = static_cast<std::uint32_t>(rng.Next() >> 32);
        inc[v] = Wavetable::Increment(base * std::pow(2.0, cents[v] / 1200.0));
    }
    const Wavetable& wave = PadWave();
    // `hold` includes the attack; the release follows it. Near the end of the track this tail
    // wraps round into the first bar.
    const std::size_t count = Frames(hold + kRelease);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const auto env = static_cast<float>(amp * Rise(t, kAttack) * Fall(t, hold, kRelease));
        float l = 0.0f;
        float r = 0.0f;
        for (int v = 0; v < 3; ++v) {
            const float x = wave.AtFixed(phase[v]) * env;
            l += x * pans[v].left;
            r += x * pans[v].right;
            // One cycle spans the 32-bit range, so unsigned overflow is the wrap to the next
            // cycle.
            phase[v] += inc[v];
        }
        bus.AddStereo(start + i, l, r);
    }
}

void BassNote(Bus& bus, std::size_t start, double hold, int midi, float amp) {
    constexpr double kRelease = 0.12;
    const std::uint32_t inc = Wavetable::Increment(MidiToHz(midi));
    const double decay = std::exp(-1.0 / (0.35 * kRate));
    const Wavetable& wave = BassWave();
    double level = 1.0;
    std::uint32_t phase = 0;
    const std::size_t count = Frames(hold + kRelease);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The level settles at 55% of its peak instead of dying away, so long bass notes keep
        // supporting the chord.
        const double env = Rise(t, 0.01) * (0.55 + 0.45 * level) * Fall(t, hold, kRelease);
        const float x = wave.AtFixed(phase) * static_cast<float>(amp * env);
        bus.AddStereo(start + i, x, x);
        phase += inc;
        level *= decay;
    }
}

// Two-operator FM: a soft electric piano (short index decay) or a bell (longer ring).
void FmNote(Bus& bus, std::size_t start, double hold, int midi, float amp, Pan pan, double ring,
            double index0, double indexTau) {
    constexpr double kRelease = 0.25;
    const std::uint32_t inc = Wavetable::Increment(MidiToHz(midi));
    const double decay = std::exp(-1.0 / (ring * kRate));
    const double indexDecay = std::exp(-1.0 / (indexTau * kRate));
    const Wavetable& sine = SineTable();
    double level = 1.0;
    double index = index0;
    std::uint32_t phase = 0;
    const std::size_t count = Frames(hold + kRelease);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double env = Rise(t, 0.003) * level * Fall(t, hold, kRelease);
        // Phase modulation of `index` radians, as a signed fixed-point fraction of a cycle
        // (|index| stays well below the 2^31 range).
        const double mod = (index + 0.1) * sine.AtFixed(phase) / (2.0 * kPi);
        // The signed value holds at most half a cycle either way, so `index` + 0.1 must stay below
        // pi. The largest index used here is 1.1, a shift of about 0.19 of a cycle. Converted to
        // unsigned, a negative shift still subtracts correctly through wrap-around.
        const auto offset =
            static_cast<std::uint32_t>(static_cast<std::int32_t>(mod * 4294967296.0));
        // Carrier and modulator share one phase, a 1:1 ratio, so the overtones stay harmonic.
        const float x = sine.AtFixed(phase + offset) * static_cast<float>(amp * env);
        bus.Add(start + i, x, pan);
        phase += inc;
        level *= decay;
        index *= indexDecay;
    }
}

void FluteNote(Bus& bus, std::size_t start, double hold, int midi, float amp, Pan pan) {
    constexpr double kRelease = 0.2;
    // Kept as a double so the tiny vibrato factor is applied before rounding to a whole increment.
    const double inc = static_cast<double>(Wavetable::Increment(MidiToHz(midi)));
    const double decay = std::exp(-1.0 / (0.3 * kRate));
    const Wavetable& wave = FluteWave();
    const Wavetable& sine = SineTable();
    const std::uint32_t vibInc = Wavetable::Increment(5.0);
    double level = 1.0;
    std::uint32_t phase = 0;
    std::uint32_t vibPhase = 0;
    const std::size_t count = Frames(hold + kRelease);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double env = Rise(t, 0.035) * (0.75 + 0.25 * level) * Fall(t, hold, kRelease);
        // The vibrato sets in after 0.15 s and takes half a second to reach 0.3%, about 5 cents,
        // so short notes stay almost straight.
        const double depth = 0.003 * Rise(t - 0.15, 0.5);
        const float x = wave.AtFixed(phase) * static_cast<float>(amp * env);
        bus.Add(start + i, x, pan);
        phase += static_cast<std::uint32_t>(inc * (1.0 + depth * sine.AtFixed(vibPhase)));
        vibPhase += vibInc;
        level *= decay;
    }
}

void Kick(Bus& bus, std::size_t start, float amp) {
    constexpr double kLength = 0.4;
    const double decay = std::exp(-1.0 / (0.13 * kRate));
    const double drop = std::exp(-1.0 / (0.03 * kRate));
    const Wavetable& sine = SineTable();
    double level = 1.0;
    // The pitch starts at 48 + 75 = 123 Hz and drops towards 48 Hz; after 30 ms it is near 76 Hz.
    double sweep = 75.0;
    double phase = 0.0;
    const std::size_t count = Frames(kLength);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double env = Rise(t, 0.001) * level * Fall(t, 0.3, 0.1);
        const auto x = static_cast<float>(amp * env * sine.At(phase));
        bus.AddStereo(start + i, x, x);
        phase += (48.0 + sweep) / kRate;
        level *= decay;
        sweep *= drop;
    }
}

void Hat(Bus& bus, std::size_t start, float amp, Rng& rng) {
    constexpr double kLength = 0.09;
    const double decay = std::exp(-1.0 / (0.022 * kRate));
    // Two one-pole filters in series cut the low end twice as steeply as one would. All three
    // start afresh on every hit.
    OnePoleHighPass hp1(7000);
    OnePoleHighPass hp2(7000);
    OnePoleLowPass soften(11000);  // takes the fizz off the top: a soft, closed hat
    const Pan pan = PanLaw(-0.25);
    double level = 1.0;
    const std::size_t count = Frames(kLength);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double env = Rise(t, 0.0005) * level * Fall(t, kLength - 0.04, 0.04);
        const float x = soften.Process(hp2.Process(hp1.Process(static_cast<float>(rng.Noise()))));
        bus.Add(start + i, x * static_cast<float>(amp * env), pan);
        level *= decay;
    }
}

void Snare(Bus& bus, std::size_t start, float amp, Rng& rng) {
    constexpr double kLength = 0.3;
    const double decay = std::exp(-1.0 / (0.09 * kRate));
    const double toneDecay = std::exp(-1.0 / (0.04 * kRate));
    BandPass bp(0.7);
    const Pan pan = PanLaw(0.1);
    const Wavetable& sine = SineTable();
    double level = 1.0;
    double toneLevel = 1.0;
    double phase = 0.0;
    const std::size_t count = Frames(kLength);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double shape = Rise(t, 0.002) * Fall(t, kLength - 0.1, 0.1);
        const float noise = bp.Process(static_cast<float>(rng.Noise()), 2000.0);
        // Noise and the 190 Hz tone share attack and fade but decay separately; the tone goes
        // first, leaving the rattle.
        const double x = shape * (level * noise + 0.3 * toneLevel * sine.At(phase));
        bus.Add(start + i, static_cast<float>(amp * x), pan);
        phase += 190.0 / kRate;
        level *= decay;
        toneLevel *= toneDecay;
    }
}

// ---------------------------------------------------------------------------------------------
// Mixing

// Gentle one-pole low-pass over a whole stem (the same for every note, so it is applied once per
// stem rather than per note). Warmed up on the end of the loop, so the seam stays continuous.
void LowPass(Bus& bus, double cutoff) {
    OnePoleLowPass l(cutoff);
    OnePoleLowPass r(cutoff);
    const std::size_t n = bus.frames();
    // Limited to the bus length so that `n - warmUp` cannot go below zero.
    const std::size_t warmUp = std::min(n, Frames(0.05));
    for (std::size_t i = n - warmUp; i < n; ++i) {
        // The outputs are dropped; only the filter state matters. This must come before the next
        // loop, which overwrites the samples read here.
        l.Process(bus.left()[i]);
        r.Process(bus.right()[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
        bus.left()[i] = l.Process(bus.left()[i]);
        bus.right()[i] = r.Process(bus.right()[i]);
    }
}

// Sends are fractions of the stem after its level is set. Finish rescales the reverb and echo
// returns as a whole, so the sends mainly decide each stem's share of them.
struct Stem {
    const char* name;
    double levelDb;  // target RMS relative to the lead
    double reverbSend;
    double delaySend;
};

constexpr Stem kLeadStem{"lead", 0.0, 0.35, 0.35};
constexpr Stem kPadStem{"pad", -5.0, 0.5, 0.0};
constexpr Stem kArpStem{"arp", -10.0, 0.45, 0.15};
constexpr Stem kBassStem{"bass", -1.0, 0.0, 0.0};
constexpr Stem kKickStem{"kick", -8.0, 0.0, 0.0};
constexpr Stem kHatStem{"hat", -22.0, 0.15, 0.0};
constexpr Stem kSnareStem{"snare", -22.0, 0.3, 0.0};
constexpr double kReverbDb = -9.0;  // reverb return RMS relative to the dry mix
constexpr double kDelayDb = -15.0;  // echo return RMS relative to the dry mix

// Averages over both channels together; an empty bus gives 0 instead of dividing by zero.
double BusRms(const Bus& bus) {
    double sum = 0.0;
    for (std::size_t i = 0; i < bus.frames(); ++i) {
        sum += static_cast<double>(bus.left()[i]) * bus.left()[i];
        sum += static_cast<double>(bus.right()[i]) * bus.right()[i];
    }
    return bus.frames() ? std::sqrt(sum / (2.0 * static_cast<double>(bus.frames()))) : 0.0;
}

class Mixer {
  public:
    explicit Mixer(std::size_t frames, bool verbose)
        : dry_(frames), reverbSend_(frames), delaySend_(frames), verbose_(verbose) {}

    // Scales a rendered stem to its target level and adds it to the mix and the sends. The lead is
    // added first and sets the reference level.
    void Add(const Stem& stem, const Bus& bus) {
        const double rms = BusRms(bus);
        // A silent stem has no level to scale and would divide by zero; it is skipped and cannot
        // become the reference.
        if (rms <= 0.0) return;
        if (reference_ <= 0.0) reference_ = rms;
        // With a lead at RMS 0.10 and a pad at 0.05, the pad's -5 dB gives 0.10 * 0.562 / 0.05, a
        // gain of about 1.12. The lead's own gain is 1.
        const double gain = reference_ * FromDb(stem.levelDb) / rms;
        dry_.Mix(bus, static_cast<float>(gain));
        if (stem.reverbSend > 0.0) reverbSend_.Mix(bus, static_cast<float>(gain * stem.reverbSend));
        if (stem.delaySend > 0.0) delaySend_.Mix(bus, static_cast<float>(gain * stem.delaySend));
        if (verbose_) {
            std::fprintf(stderr, "  stem %-6s gain %.3f  peak %.3f\n", stem.name, gain,
                         gain * std::max(Peak(bus.left()), Peak(bus.right())));
        }
    }

    Bus Finish(double beatSeconds) {
        // Measured before any return is mixed in, so both returns are set against the dry sound
        // alone.
        const double dryRms = BusRms(dry_);
        Bus reverb = Reverb(reverbSend_, 0.8, 0.5);
        // Three quarters of a beat is a dotted eighth, about 0.54 s at 84 bpm, so the echoes stay
        // in time with the music.
        Bus delay = PingPongDelay(delaySend_, 0.75 * beatSeconds, 0.35, 3000.0);
        const double rRms = BusRms(reverb);
        const double dRms = BusRms(delay);
        if (rRms > 0.0) dry_.Mix(reverb, static_cast<float>(dryRms * FromDb(kReverbDb) / rRms));
        if (dRms > 0.0) dry_.Mix(delay, static_cast<float>(dryRms * FromDb(kDelayDb) / dRms));
        // Moves the dry bus out, so Finish can be called once and the mixer must not be used
        // afterwards.
        return std::move(dry_);
    }

  private:
    Bus dry_;
    Bus reverbSend_;
    Bus delaySend_;
    double reference_ = 0.0;
    bool verbose_;
};

std::string NoteName(int midi) {
    static const char* const kNames[] = {"C",  "C#", "D",  "Eb", "E",  "F",
                                         "F#", "G",  "Ab", "A",  "Bb", "B"};
    // MIDI 60 is named C4; the index needs a non-negative note number.
    return kNames[midi % 12] + std::to_string(midi / 12 - 1);
}

// Prints the chords, voicings and melody of a track (SYNTH_VERBOSE), for reviewing a composition.
void DumpScore(const TrackSpec& ts, const Score& score) {
    std::string text = std::string(ts.name) + "\n";
    for (int bar = 0; bar < kBars; ++bar) {
        text += "  bar " + std::to_string(bar + 1) + " [";
        for (int m : score.voicings[static_cast<std::size_t>(bar)]) text += " " + NoteName(m);
        text += " ] lead:";
        for (const Note& n : score.lead) {
            // Selects notes by start beat for every bar because the lead list is not sorted by
            // time.
            if (n.beat >= bar * kBeatsPerBar && n.beat < (bar + 1) * kBeatsPerBar) {
                char buf[32];
                std::snprintf(buf, sizeof buf, " %s/%.1f", NoteName(n.midi).c_str(), n.beats);
                text += buf;
            }
        }
        text += "\n";
    }
    // Written in one call so that text from tracks rendering in parallel is less likely to mix.
    std::fputs(text.c_str(), stderr);
}

MusicTrack Render(const TrackSpec& ts, bool verbose) {
    const Score score = Compose(ts);
    const double beatSec = 60.0 / ts.bpm;
    // The length is a whole number of bars, so the wrapped tails meet the first beat in time. At
    // 84 bpm this is 2,016,000 frames.
    const std::size_t frames = Frames(kBars * kBeatsPerBar * beatSec);
    // Converts from the start of the track each time, so rounding errors do not add up from note
    // to note.
    auto at = [&](double beat) { return Frames(beat * beatSec); };
    // A separate stream for phases and noise, so a change to an instrument leaves the composition
    // alone. The pad, hat and snare blocks draw from it in that order.
    Rng rng(ts.seed ^ 0xA5A5'5A5A'0F0F'F0F0ull);
    Mixer mixer(frames, verbose);
    if (verbose) DumpScore(ts, score);
    {
        // Each block has its own bus, freed before the next is allocated, so one stem at a time is
        // in memory beside the mixer's buses.
        Bus bus(frames);
        for (const Note& n : score.lead) {
            const double hold = n.beats * beatSec * 0.95;
            if (ts.lead == LeadVoice::Flute) {
                FluteNote(bus, at(n.beat), hold, n.midi, n.velocity, PanLaw(0.1));
            } else {
                FmNote(bus, at(n.beat), hold, n.midi, n.velocity, PanLaw(0.1), 0.9, 0.9, 0.35);
            }
        }
        LowPass(bus, 5000.0);
        mixer.Add(kLeadStem, bus);
    }
    {
        Bus bus(frames);
        for (int bar = 0; bar < kBars; ++bar) {
            const float amp = SectionOf(bar) == 0 ? 0.9f : 1.0f;
            for (int midi : score.voicings[static_cast<std::size_t>(bar)]) {
                // The extra 0.1 s and the long release overlap the slow attack of the next chord,
                // so the pad has no gaps.
                PadNote(bus, at(bar * kBeatsPerBar), kBeatsPerBar * beatSec + 0.1, midi, amp, rng);
            }
        }
        LowPass(bus, 2400.0);
        mixer.Add(kPadStem, bus);
    }
    {
        Bus bus(frames);
        int k = 0;
        for (const Note& n : score.arp) {
            // Successive notes alternate between left and right.
            const Pan pan = PanLaw(k++ % 2 == 0 ? -0.35 : 0.35);
            FmNote(bus, at(n.beat), n.beats * beatSec, n.midi, n.velocity, pan, 0.7, 1.1, 0.25);
        }
        LowPass(bus, 5000.0);
        mixer.Add(kArpStem, bus);
    }
    {
        Bus bus(frames);
        for (const Note& n : score.bass)
            BassNote(bus, at(n.beat), n.beats * beatSec, n.midi, n.velocity);
        mixer.Add(kBassStem, bus);
    }
    {
        Bus bus(frames);
        for (const Note& n : score.kick) Kick(bus, at(n.beat), n.velocity);
        mixer.Add(kKickStem, bus);
    }
    {
        Bus bus(frames);
        for (const Note& n : score.hat) Hat(bus, at(n.beat), n.velocity, rng);
        mixer.Add(kHatStem, bus);
    }
    {
        Bus bus(frames);
        for (const Note& n : score.snare) Snare(bus, at(n.beat), n.velocity, rng);
        mixer.Add(kSnareStem, bus);
    }
    Bus mix = mixer.Finish(beatSec);

    MusicTrack track;
    track.name = ts.name;
    track.channels = 2;
    // Frames are interleaved, left then right. Levels are left as mixed, because the caller
    // normalises them.
    track.samples.resize(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        track.samples[2 * i] = mix.left()[i];
        track.samples[2 * i + 1] = mix.right()[i];
    }
    return track;
}

const std::vector<TrackSpec>& Tracks() {
    using E = Extension;
    // Static, so Render can keep a reference to an entry while tracks are rendered on several
    // threads.
    static const std::vector<TrackSpec> tracks = {
        // C major: I - V - vi - IV, bridge IV - V - iii - vi.
        {"music_1",
         0x5EED'0001ull,
         0,
         kIonian,
         84.0,
         {{{0, E::Add9}, {4, E::Triad}, {5, E::Seventh}, {3, E::Seventh}}},
         {{{3, E::Seventh}, {4, E::Triad}, {2, E::Seventh}, {5, E::Seventh}}},
         LeadVoice::Flute,
         72,
         2},
        // D Mixolydian: I - bVII - IV - I, bridge vi - IV - bVII - I.
        {"music_2",
         0x5EED'0002ull,
         2,
         kMixolydian,
         76.0,
         {{{0, E::Add9}, {6, E::Triad}, {3, E::Seventh}, {0, E::Triad}}},
         {{{5, E::Seventh}, {3, E::Triad}, {6, E::Add9}, {0, E::Triad}}},
         LeadVoice::Bell,
         62,
         4},
        // F Lydian: Imaj7 - II - vii7 - iii7, bridge vi7 - II - Vadd9 - Imaj7.
        {"music_3",
         0x5EED'0003ull,
         5,
         kLydian,
         92.0,
         {{{0, E::Seventh}, {1, E::Triad}, {6, E::Seventh}, {2, E::Seventh}}},
         {{{5, E::Seventh}, {1, E::Triad}, {4, E::Add9}, {0, E::Seventh}}},
         LeadVoice::Flute,
         65,
         4},
    };
    return tracks;
}

}  // namespace

std::size_t MusicTrackCount() {
    return Tracks().size();
}

MusicTrack RenderMusicTrack(std::size_t index) {
    const bool verbose = std::getenv("SYNTH_VERBOSE") != nullptr;
    // `at` throws std::out_of_range for an index not below MusicTrackCount().
    return Render(Tracks().at(index), verbose);
}

}  // namespace synth
