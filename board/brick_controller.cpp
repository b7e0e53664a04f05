/*
 * Turns ball contacts into a brick's count, number, colour and break. A contact raises the hit
 * counter through `SetCollisionCounter`, which either breaks the brick or rewrites the label and
 * picks the next palette entry. Colour is kept in two layers: `restColor` holds the brick's own
 * colour, and `ShowColor` alone writes the sprite, mixing in white while `flashLeft` is above 0.
 * `Init` must run before the first hit, since the maximum and the palette offset come from it.
 */
#include "board/brick_controller.h"

#include <charconv>

#include "audio/music_player.h"
#include "board/board_log.h"
#include "board/hit_feedback.h"
#include "board/tag_types.h"
#include "effects/flash_safety.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/physics/physics2d.h"
#include "ui/data_save_manager.h"
#include "ui/haptics.h"
#include "ui/score_panel_controller.h"

namespace {
int PaletteSize(const BlockConfig* c) {
    return c ? static_cast<int>(c->colorList.size()) : 0;
}
}  // namespace

void BrickController::Init(int collisionMax_, float animaDelayTime) {
    collisionMax = collisionMax_;
    flashLeft = 0;
    flashStartedAt = -1e9;
    colorId = -1;
    // Read before the first `SetColor`, so a brick without a palette keeps the template's colour
    // as its resting one.
    if (const eng::SpriteRenderer* sprite = spriteRenderer.get()) restColor = sprite->color;
    if (ScaleAnimation* anim = scaleAnim.get()) anim->StartScaleAnimation(animaDelayTime, nullptr);
    int size = PaletteSize(brickConfig);
    originalColorId = size > 0 ? eng::Random::Range(0, size) : 0;
    board_log::Number("originalColorId: ", originalColorId);
    // Has to come last: it reads `collisionMax` and `originalColorId` set above.
    SetCollisionCounter(0);
}

void BrickController::SetCollisionCounter(int value) {
    collisionCounter = value;
    if (collisionCounter >= collisionMax) {
        PlayExplosionEffect();
        if (sfxBroken) MusicPlayer::PlaySfx(sfxBroken, transform()->position());
        eng::Destroy(gameObject());
        // Leaves label and colour at their last state, so the number never shows 0.
        return;
    }
    if (eng::TextMesh* label = numberText.get()) {
        int left = collisionMax - collisionCounter;
        char digits[16];
        auto res = std::to_chars(digits, digits + sizeof digits, left);
        label->text.assign(digits, res.ptr);
        // With 5 palette entries and an offset of 3, 4 hits left give 7 % 5 = entry 2, and the
        // next hit gives 6 % 5 = entry 1.
        SetColor(originalColorId + left);
    }
}

eng::Color BrickController::CurColor() const {
    return spriteRenderer ? restColor : eng::Color::white();
}

void BrickController::Flash(float duration, float strength) {
    // Written as a negation so that NaN is refused too; `ShowColor` later divides by this
    // duration.
    if (!(duration > 0) || DataSaveManager::IsReducedMotion()) return;
    const double now = eng::Time::timeAsDouble();
    // A refused call leaves `flashStartedAt` alone, so a rapid stream of hits cannot put off the
    // next flash for ever.
    if (now - flashStartedAt < static_cast<double>(flash_safety::kMinFlashSpacing)) return;
    flashStartedAt = now;
    flashDuration = duration;
    flashStrength = strength;
    flashLeft = duration;
    ShowColor();
}

void BrickController::Update() {
    if (flashLeft <= 0) return;
    flashLeft -= eng::Time::deltaTime();
    // Also runs on the step that takes `flashLeft` to 0 or below, which is what puts the resting
    // colour back.
    ShowColor();
}

void BrickController::ShowColor() {
    eng::SpriteRenderer* s = spriteRenderer.get();
    if (!s) return;
    if (flashLeft <= 0) {
        flashLeft = 0;
        s->color = restColor;
        return;
    }
    eng::Color white(1, 1, 1, restColor.a);
    // With strength 0.6 and half of the duration left, the sprite is 0.3 of the way to white.
    s->color = eng::Color::Lerp(restColor, white, flashStrength * flashLeft / flashDuration);
}

void BrickController::SetColor(int number) {
    int size = PaletteSize(brickConfig);
    if (size <= 0) return;
    int id = number % size;
    // The remainder of a negative number is negative in C++, so it is shifted back into the index
    // range.
    if (id < 0) id += size;
    board_log::Number("SetColor() colorId: ", id);
    colorId = id;
    restColor = brickConfig->Colour(static_cast<size_t>(id), DataSaveManager::IsColourSafe());
    ShowColor();
}

void BrickController::RefreshColour() {
    if (DataSaveManager::IsReducedMotion()) flashLeft = 0;
    // An entry of -1 means no colour was chosen yet; `restColor` then stays as it is.
    if (brickConfig && colorId >= 0 && colorId < PaletteSize(brickConfig))
        restColor =
            brickConfig->Colour(static_cast<size_t>(colorId), DataSaveManager::IsColourSafe());
    ShowColor();
}

void BrickController::PlayExplosionEffect() {
    if (explosionEffectTemplates.empty()) return;
    // Purely visual: the Effects stream, so the board's draws stay the same.
    auto& effects = eng::Random::Of(eng::Random::Stream::Effects);
    int index = effects.Range(0, static_cast<int>(explosionEffectTemplates.size()));
    eng::TemplateRef t = explosionEffectTemplates[static_cast<size_t>(index)];
    if (!t) return;
    eng::Vector3 p = transform()->position();
    eng::GameObject* effect = eng::Instantiate(
        t, eng::Vector3(p.x, p.y, -1.0f), eng::Quaternion::identity(), HitFeedback::EffectParent());
    if (!effect) return;
    std::vector<eng::ParticleSystem*> systems;
    effect->GetComponentsInChildren<eng::ParticleSystem>(systems, true);
    // The resting colour, so a break in the middle of a flash does not whiten the particles.
    eng::Color c = CurColor();
    const float share = HitFeedback::ParticleShare();
    for (eng::ParticleSystem* ps : systems) {
        ps->main.startColor = c;
        ps->burstCount = HitFeedback::FewerParticles(ps->burstCount, share);
    }
}

void BrickController::OnCollisionEnter2D(const eng::Collision2D& collision) {
    if (!collision.gameObject || !collision.gameObject->CompareTag(TagTypes::Ball)) return;
    SetCollisionCounter(CollisionCounter() + 1);
    // The destroy request made inside `SetCollisionCounter` is how this method learns that the hit
    // broke the brick.
    if (gameObject()->IsDestroyRequested()) {
        HitFeedback::BrickBroken();
        Haptics::BrickBroken();
    } else if (HitFeedback* feedback = HitFeedback::Active()) {
        Flash(feedback->flashDuration, feedback->flashStrength);
    }
    ScorePanelController::SetCurScore(ScorePanelController::CurScore() + 1);
    ScorePanelController::SetComboCounter(ScorePanelController::ComboCounter() + 1);
    if (sfxCollisionBrick) MusicPlayer::PlaySfx(sfxCollisionBrick, transform()->position());
}
