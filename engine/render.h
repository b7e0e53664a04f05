// World rendering components, held as data that the renderer draws.
//
// Renderers are behaviours: `enabled` is the "rendered" switch. Draw order: `sortingOrder`
// (ascending), then depth (larger z drawn first, so smaller z is in front), then creation
// order. Sizes are in world units. The SDL renderer draws them; in headless mode they are
// data only (tests read them), except particles and trails, whose simulation runs in both so
// that their timing (a burst ends, a trail fades) is the same everywhere.
#pragma once

#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/curve.h"
#include "engine/math.h"

namespace eng {

class Renderer : public Behaviour {
  public:
    int sortingOrder = 0;
    /// Every live renderer, in creation order (the renderer's draw list).
    static const std::vector<Renderer*>& All();

  protected:
    Renderer();
    ~Renderer() override;
};

enum class SpriteShape { Square = 0, RoundedSquare = 1, Circle = 2, Ring = 3, Picture = 4 };

class SpriteRenderer : public Renderer {
  public:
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
    std::string text;
    Color color = Color::white();
    /// Height of a line in world units.
    float fontSize = 0.5f;
    TextAlignment alignment = TextAlignment::Center;
    bool bold = true;
};

/// A ribbon behind a moving object: points are recorded as the object moves and fade out
/// over `time` seconds of game time from `startColor` to `endColor`.
class TrailRenderer : public Renderer {
  public:
    float time = 0.15f;
    float startWidth = 0.2f;
    float endWidth = 0.0f;
    Color startColor = Color::white();
    Color endColor{1, 1, 1, 0};
    bool emitting = true;
    float minVertexDistance = 0.05f;

    struct Point {
        Vector3 position;
        float birth;
    };
    const std::vector<Point>& points() const { return points_; }
    void Clear() { points_.clear(); }
    void OnEnable() override { Clear(); }
    void LateUpdate() override;

  private:
    std::vector<Point> points_;
};

/// A polyline with a width that goes from `startWidth` to `endWidth` along its length.
class LineRenderer : public Renderer {
  public:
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
class ParticleSystem : public Renderer {
  public:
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
    };
    MainModule main;
    bool playOnAwake = true;
    int burstCount = 20;
    float rateOverTime = 0.0f;
    SpriteShape particleShape = SpriteShape::Circle;

    void Play(bool withChildren = true);
    void Stop(bool withChildren = true,
              ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
    void Clear();
    /// Emitting (playing and not stopped).
    bool isPlaying() const { return playing_; }
    bool isStopped() const { return !playing_ && particles_.empty(); }
    /// Playing or still has live particles.
    bool IsAlive() const { return playing_ || !particles_.empty(); }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    void Emit(int count);

    struct Particle {
        Vector3 position, velocity;
        Color color;
        float size, age, lifetime;
    };
    const std::vector<Particle>& particles() const { return particles_; }

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    void OnStopped();
    std::vector<Particle> particles_;
    bool playing_ = false;
    bool wasAlive_ = false;
    float elapsed_ = 0;
    float emitAccumulator_ = 0;
};

/// Plays a designer curve on the object's uniform scale over `duration` seconds while enabled.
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

}  // namespace eng
