// A numbered brick of the board.
//
// `BrickController` sits on the brick template. The board instantiates the template for a new
// row and calls `Init` with the number of hits the brick takes. Every begin-contact with an
// object tagged "Ball" counts one hit, adds one to the score and the combo counter and plays the
// hit sound; the hit that reaches the maximum breaks the brick: a burst of particles in the
// brick's colour, the break sound, and removal of the brick's object at the end of the frame.
// Hits that arrive after the breaking one in the same frame still count and break it again.
//
// Hit feedback (board/hit_feedback.h): a hit the brick survives flashes it towards white and
// back within the feedback's flash duration of game time, a new hit restarting the flash once a
// third of a second has passed since the last one began (three flashes a second at most); the
// break asks for the feedback's shake. The break effects go under the feedback's object.
//
// Colour: the brick shows palette entry (`originalColorId` + hits left) mod palette size, so
// every hit steps one entry back through the palette; the entry is taken from the colour-safe
// palette while the player's colour-safe choice is on (`BlockConfig::Colour`), and
// `RefreshColour` shows a changed choice at once. Without a number label neither the label
// nor the colour changes. An empty or missing palette leaves the sprite colour as it is; an
// empty effect list makes the break silent to the eye.
//
// Reduced motion (the player's choice, ui/data_save_manager.h): no hit flash (a running one
// ends at `RefreshColour`), and a break plays `HitFeedback::reducedParticleShare` of each break
// effect's particles.
#pragma once

#include <vector>

#include "board/brick_generate_config.h"
#include "effects/scale_animation.h"
#include "engine/assets/data.h"
#include "engine/audio/audio.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/render/render.h"

class BrickController : public eng::Behaviour {
  public:
    // Designer fields (the brick template).
    eng::Ref<eng::SpriteRenderer> spriteRenderer;
    eng::Ref<eng::TextMesh> numberText;
    std::vector<eng::TemplateRef> explosionEffectTemplates;
    BlockConfig* brickConfig = nullptr;
    eng::AudioClip* sfxBroken = nullptr;
    eng::AudioClip* sfxCollisionBrick = nullptr;
    eng::Ref<ScaleAnimation> scaleAnim;

    /// Sets the hit maximum, starts the pop-in after `animaDelayTime` seconds of game time,
    /// draws the palette offset and shows the full number (a maximum of 0 breaks at once).
    void Init(int collisionMax, float animaDelayTime);

    int CollisionCounter() const { return collisionCounter; }
    /// Stores the hits taken and updates the label and colour, or breaks the brick when the
    /// count has reached the maximum.
    void SetCollisionCounter(int value);
    /// The brick's own colour, without a flash: its palette entry, or the sprite's colour as it
    /// was at `Init` when there is no palette (white when the brick has no sprite).
    eng::Color CurColor() const;
    /// Starts or restarts the hit flash: the sprite shows `strength` of the way from the
    /// brick's colour to white, falling linearly to none over `duration` s of game time. A
    /// brick flashes at most three times a second (flash safety): within a third of a second
    /// of the last start the call changes nothing and the running flash goes on.
    void Flash(float duration, float strength);
    bool Flashing() const { return flashLeft > 0; }
    int CollisionMax() const { return collisionMax; }
    int OriginalColorId() const { return originalColorId; }
    /// The palette and the entry the brick shows now (-1 before its first colour, or without a
    /// palette).
    const BlockConfig* Palette() const { return brickConfig; }
    int PaletteEntry() const { return colorId; }
    /// Shows the brick's entry of the palette the colour-safe choice names now, and ends a flash
    /// under reduced motion.
    void RefreshColour();

    void OnCollisionEnter2D(const eng::Collision2D& collision) override;
    /// Advances the flash.
    void Update() override;

  private:
    void SetColor(int number);
    /// Writes the brick's colour, blended with white while a flash runs, to the sprite.
    void ShowColor();
    void PlayExplosionEffect();

    int collisionCounter = 0;
    int originalColorId = 0;
    int collisionMax = 0;
    int colorId = -1;
    eng::Color restColor = eng::Color::white();
    float flashLeft = 0;
    float flashDuration = 0;
    float flashStrength = 0;
    /// Game time of the last flash's start; long ago before the first.
    double flashStartedAt = -1e9;
};
