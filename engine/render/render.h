// World rendering components, held as data that the renderer draws.
//
// Renderers are behaviours: `enabled` is the "rendered" switch. Draw order: `sortingOrder`
// (ascending), then depth (larger z drawn first, so smaller z is in front), then creation
// order. Sizes are in world units. The SDL renderer draws them; in headless mode they are
// data only (tests read them), except particles and trails, whose simulation runs in both so
// that their timing (a burst ends, a trail fades) is the same everywhere.
//
// Data names (BB_REGISTER_TYPES in render.cpp): "SpriteRenderer", "TextMesh", "TrailRenderer",
// "LineRenderer", "ParticleSystem" (its main module flattened: "startColor", "duration", ...),
// "ScaleCurveAnimation". Every renderer also reads "sortingOrder".
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/assets/data.h"
#include "engine/core/component.h"
#include "engine/core/curve.h"
#include "engine/core/math.h"

namespace eng {

/// What a renderer draws, so a drawer can dispatch without a chain of casts.
enum class RenderKind : uint8_t { Sprite, Text, Trail, Line, Particles };

class Renderer : public Behaviour {
  public:
    int sortingOrder = 0;
    RenderKind kind() const { return kind_; }
    /// Every live renderer, in creation order (the renderer's draw list).
    static const std::vector<Renderer*>& All();
    /// The renderers to draw this frame (active and enabled), back to front: ascending
    /// `sortingOrder`, then larger z first, then creation order. `out` is cleared first.
    static void CollectDrawList(std::vector<Renderer*>& out);

  protected:
    explicit Renderer(RenderKind kind);
    ~Renderer() override;

  private:
    RenderKind kind_;
};

enum class SpriteShape { Square = 0, RoundedSquare = 1, Circle = 2, Ring = 3, Picture = 4 };

class SpriteRenderer : public Renderer {
  public:
    SpriteRenderer() : Renderer(RenderKind::Sprite) {}
    SpriteShape shape = SpriteShape::Square;
    /// Picture name under data/pictures (when shape is Picture).
    std::string sprite;
    Color color = Color::white();
    /// Size in world units before the transform's scale.
    Vector2 size{1, 1};
    /// Ring thickness as a fraction of the radius; corner radius of rounded squares.
    float thickness = 0.18f;
};

enum class TextAlignment { Left = 0, Center = 1, Right = 2 };

/// A text label in the world (the number on a brick, the ball counter).
class TextMesh : public Renderer {
  public:
    TextMesh() : Renderer(RenderKind::Text) {}
    std::string text;
    Color color = Color::white();
    /// Height of a line in world units.
    float fontSize = 0.5f;
    TextAlignment alignment = TextAlignment::Center;
    bool bold = true;
    /// Widest the text may be drawn, in world units (0: no limit). Longer text is drawn
    /// smaller, keeping its centre line and alignment point, so it stays inside its box.
    float maxWidth = 0;
};

/// A ribbon behind a moving object: points are recorded as the object moves and fade out
/// over `time` seconds of game time from `startColor` to `endColor`.
///
/// Every trail records in one pass over all of them at the end of each LateUpdate phase (a
/// `Scene::AddLatePass` of this module), not by a LateUpdate of its own: a trail records when
/// its LateUpdate would run (started, enabled, on an active object of the scene that steps),
/// from its object's position after every LateUpdate of the phase. Points expire from the front
/// of the buffer by an index, without moving the others, and the first `kInlinePoints` live in
/// the trail itself (a ball's trail holds three or four), so the pass reads no other memory.
class TrailRenderer : public Renderer {
  public:
    TrailRenderer();
    ~TrailRenderer() override;
    float time = 0.15f;
    float startWidth = 0.2f;
    float endWidth = 0.0f;
    Color startColor = Color::white();
    Color endColor{1, 1, 1, 0};
    bool emitting = true;
    float minVertexDistance = 0.05f;

    struct Point {
        Vector3 position;
        float birth;  // game time
    };
    /// Recorded points, oldest first. A point is recorded when the object has moved at least
    /// `minVertexDistance` from the last one (or there is none) while `emitting`, and dropped
    /// once it is more than `time` seconds of game time old, so the trail stands still while
    /// the time scale is 0.
    std::span<const Point> points() const { return {data_ + first_, size_ - first_}; }
    void Clear() { first_ = size_ = 0; }
    static constexpr size_t kInlinePoints = 6;
    /// Colour and width at a point of the given age, fading from start to end over `time`.
    Color ColorAt(float age) const;
    float WidthAt(float age) const;
    void OnEnable() override { Clear(); }
    /// Records the trails of `scene` (the late pass).
    static void RecordAll(Scene& scene);

  private:
    void Record(float now);
    bool FarEnough(Vector3 last, Vector3 p) const;
    void Push(const Point& p);
    // The points are data_[first_ .. size_), in inline_ or, past kInlinePoints, in heap_ (whose
    // size is the capacity).
    Point* data_ = inline_;
    size_t first_ = 0, size_ = 0, capacity_ = kInlinePoints;
    Point inline_[kInlinePoints];
    std::vector<Point> heap_;
    size_t index_ = 0;  // in the list of every trail
};

/// A polyline with a width that goes from `startWidth` to `endWidth` along its length.
class LineRenderer : public Renderer {
  public:
    LineRenderer() : Renderer(RenderKind::Line) {}
    std::vector<Vector3> positions;
    float startWidth = 0.1f;
    float endWidth = 0.1f;
    Color startColor = Color::white();
    Color endColor = Color::white();
    bool useWorldSpace = true;
    int positionCount() const { return static_cast<int>(positions.size()); }
    void SetPositionCount(int n) { positions.resize(n < 0 ? 0 : static_cast<size_t>(n)); }
    void SetPosition(int i, Vector3 p) {
        if (i >= 0 && i < positionCount()) positions[static_cast<size_t>(i)] = p;
    }
};

enum class ParticleSystemStopAction { None = 0, Disable = 1, Destroy = 2, Callback = 3 };
enum class ParticleSystemStopBehavior { StopEmittingAndClear = 0, StopEmitting = 1 };

/// A particle emitter with a simple simulation: a burst at start and/or a constant rate,
/// particles flying out at `startSpeed` in random directions, slowing down and fading. When the
/// system stops and its last particle dies, `stopAction` is applied: Callback sends
/// OnParticleSystemStopped to every behaviour of the object; Disable deactivates the object;
/// Destroy requests its destruction.
///
/// Timing. The simulation runs in Update on game time (real time with `useUnscaledTime`), so a
/// paused game freezes its effects. `Play` arms the system: the burst of `burstCount` particles
/// is emitted by the next simulation step, so code that instantiates an effect and then sets
/// `main.startColor` (the brick's break effect) colours the burst. Emission ends after
/// `duration` seconds unless `loop` (each loop cycle bursts again). The stop action runs in
/// the first step in which a system that was playing has neither emission nor live particles;
/// it runs once per play. `playOnAwake` plays the system each time it becomes enabled and
/// active (its first enable included); disabling or deactivating clears it without a stop
/// action. Particles use the system's own random stream, never the game's `Random`, so
/// effects do not change a seeded game.
class ParticleSystem : public Renderer {
  public:
    ParticleSystem() : Renderer(RenderKind::Particles) {}
    struct MainModule {
        Color startColor = Color::white();
        float duration = 1.0f;
        bool loop = false;
        float startLifetime = 0.6f;
        float startSpeed = 4.0f;
        float startSize = 0.18f;
        float gravityModifier = 0.0f;
        ParticleSystemStopAction stopAction = ParticleSystemStopAction::None;
        bool useUnscaledTime = false;
        /// Emission beyond this many live particles is dropped.
        int maxParticles = 1000;
    };
    MainModule main;
    bool playOnAwake = true;
    int burstCount = 20;
    float rateOverTime = 0.0f;
    SpriteShape particleShape = SpriteShape::Circle;

    /// Starts emission (no effect on a system that is emitting). With `withChildren`, every
    /// particle system on active objects below is played too.
    void Play(bool withChildren = true);
    /// Ends emission; StopEmittingAndClear also removes live particles. With `withChildren`,
    /// applies to every particle system on active objects below.
    void Stop(bool withChildren = true,
              ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
    /// Removes live particles (emission goes on).
    void Clear();
    /// Seconds since the current play (or loop cycle) began.
    float time() const { return elapsed_; }
    /// Emitting (playing and not stopped).
    bool isPlaying() const { return playing_; }
    bool isStopped() const { return !playing_ && particles_.empty(); }
    /// Playing or still has live particles.
    bool IsAlive() const { return playing_ || !particles_.empty(); }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    /// Emits `count` particles now, at the object's position.
    void Emit(int count);

    /// A live particle; `color` fades from `startColor` to transparent over its lifetime.
    struct Particle {
        Vector3 position, velocity;
        Color color;
        float size, age, lifetime;
        Color startColor;
    };
    const std::vector<Particle>& particles() const { return particles_; }

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    void Simulate(float dt);
    void OnStopped();
    float NextRandom();  // uniform in [0, 1)
    std::vector<Particle> particles_;
    bool playing_ = false;
    bool wasAlive_ = false;
    bool burstDue_ = false;
    float elapsed_ = 0;
    float emitAccumulator_ = 0;
    uint32_t rng_ = 0;
};

/// Plays a designer curve on the object's uniform scale over `duration` seconds of game time
/// while enabled: every Update writes (1, 1, 1) x curve(t / duration), t restarting at 0 on each
/// enable; with `loop` t wraps, otherwise the last value (curve at 1) is held.
class ScaleCurveAnimation : public Behaviour {
  public:
    AnimationCurve curve = AnimationCurve::Constant(0, 1, 1);
    float duration = 1.0f;
    bool loop = true;
    void OnEnable() override { elapsed_ = 0; }
    void Update() override;

  private:
    float elapsed_ = 0;
};

/// Pixel sizes of named pictures (Image::SetNativeSize, sprite aspect).
namespace Pictures {
/// Fills `size` and returns true when the picture is known.
using SizeProvider = std::function<bool(const std::string& name, Vector2& size)>;
/// Replaces the provider; an empty one restores the default, which reads the PNG header of
/// data/pictures/<name>.png (or data/pictures/<name> when the name has an extension).
void SetSizeProvider(SizeProvider provider);
bool GetSize(const std::string& name, Vector2& size);
}  // namespace Pictures

// Data names of the enums (defined in render.cpp; declared here so that every field of these
// types reads names).
template <>
struct EnumNames<SpriteShape> {
    static const std::vector<std::pair<const char*, int>>& names();
};
template <>
struct EnumNames<TextAlignment> {
    static const std::vector<std::pair<const char*, int>>& names();
};
template <>
struct EnumNames<ParticleSystemStopAction> {
    static const std::vector<std::pair<const char*, int>>& names();
};
template <>
struct EnumNames<ParticleSystemStopBehavior> {
    static const std::vector<std::pair<const char*, int>>& names();
};

}  // namespace eng
