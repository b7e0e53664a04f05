// Registers the board's component and asset types with their designer fields.
#include <string>
#include "board/bounce_ball_controller.h"
#include "board/brick_controller.h"
#include "board/brick_generate_config.h"
#include "board/brick_manager.h"
#include "board/circle_bonus_controller.h"
#include "board/draw_balls_in_line.h"
#include "board/hit_feedback.h"

#include "engine/assets/data.h"

// Each `Field` ties a name used in the data to a member. The string is separate from the C++
// identifier, so renaming a member leaves existing data readable only while its string stays as it
// is. The optional third argument limits the accepted values. Members that are pure run state,
// such as `poppedIn_`, are not listed.
BB_REGISTER_TYPES(RegisterBoardTypes) {
    using eng::Registry;
    Registry::Asset<BrickGenerateConfig>("BrickGenerateConfig")
        .Field("brickCountList", &BrickGenerateConfig::brickCountList, eng::InRange(0, 7))
        .Field("hasBigBrickList", &BrickGenerateConfig::hasBigBrickList)
        .Field("hasBonusList", &BrickGenerateConfig::hasBonusList);
    // The limits on single fields cannot compare two lists, so the rule that ties them together
    // sits in a `Check` on the whole asset.
    Registry::Asset<BlockConfig>("BlockConfig")
        .Field("colorList", &BlockConfig::colorList)
        .Field("colourSafeList", &BlockConfig::colourSafeList)
        .Check([](const BlockConfig& p, eng::LoadContext& c) {
            // An empty colour-safe list is accepted, so it is optional. With 8 entries in
            // `colorList`, 0 or 8 safe colours pass and 6 fail: a draw of index 6 or 7 would have
            // no safe colour to show. A longer list is refused too.
            if (p.colourSafeList.empty() || p.colourSafeList.size() == p.colorList.size()) return;
            // The scope adds the field's name to the place the error reports, so it has to be
            // alive when `Fail` is called.
            eng::LoadContext::Scope s(c, "colourSafeList");
            c.Fail("has " + std::to_string(p.colourSafeList.size()) + " colours and colorList " +
                   std::to_string(p.colorList.size()) +
                   ": a brick's colour is drawn over colorList's length, so both lists must be "
                   "as long");
        });

    // The two speed bounds are each held to 1 to 1000, so neither can be zero, while
    // `ballSpeedStep` and `brickStep` may be. `brickDownDuration` uses `Positive`, which refuses a
    // zero duration that `NonNegative` would let through.
    Registry::Component<BrickManager>("BrickManager")
        .Field("ballParent", &BrickManager::ballParent)
        .Field("ballTemplate", &BrickManager::ballTemplate)
        .Field("ballDelayDistance", &BrickManager::ballDelayDistance, eng::InRange(0, 10))
        .Field("ballSpeedMin", &BrickManager::ballSpeedMin, eng::InRange(1, 1000))
        .Field("ballSpeedMax", &BrickManager::ballSpeedMax, eng::InRange(1, 1000))
        .Field("ballSpeedStep", &BrickManager::ballSpeedStep, eng::NonNegative())
        .Field("drawBallsInLine", &BrickManager::drawBallsInLine)
        .Field("brickParent", &BrickManager::brickParent)
        .Field("brickTemplate", &BrickManager::brickTemplate)
        .Field("circleTemplate", &BrickManager::circleTemplate)
        .Field("brickDownDuration", &BrickManager::brickDownDuration, eng::Positive(10))
        .Field("fakeBallController", &BrickManager::fakeBallController)
        .Field("endPointBall", &BrickManager::endPointBall)
        .Field("addtiveBallDelayTime", &BrickManager::addtiveBallDelayTime, eng::InRange(0, 10))
        .Field("brickConfigList", &BrickManager::brickConfigList)
        .Field("brickStep", &BrickManager::brickStep, eng::NonNegative());

    Registry::Component<BrickController>("BrickController")
        .Field("spriteRenderer", &BrickController::spriteRenderer)
        .Field("numberText", &BrickController::numberText)
        .Field("explosionEffectTemplates", &BrickController::explosionEffectTemplates)
        .Field("brickConfig", &BrickController::brickConfig)
        .Field("sfxBroken", &BrickController::sfxBroken)
        .Field("sfxCollisionBrick", &BrickController::sfxCollisionBrick)
        .Field("scaleAnim", &BrickController::scaleAnim);

    // `distanceRate` is the one field here with a limit; zero is allowed.
    Registry::Component<BounceBallController>("BounceBallController")
        .Field("sfxHitWall", &BounceBallController::sfxHitWall)
        .Field("distanceRate", &BounceBallController::distanceRate, eng::NonNegative())
        .Field("trailRenderer", &BounceBallController::trailRenderer)
        .Field("spriteRenderers", &BounceBallController::spriteRenderers)
        .Field("trailEffect", &BounceBallController::trailEffect)
        .Field("defaultColor", &BounceBallController::defaultColor);

    // This type has no include under its own name; its declaration arrives through the board
    // headers above.
    Registry::Component<FakeBallController>("FakeBallController")
        .Field("text_ballNumber", &FakeBallController::text_ballNumber)
        .Field("fadeEffect", &FakeBallController::fadeEffect);

    // `scaleAnim` and `animator` may stay unset: `Init` then treats the circle as already popped
    // in, and `ApplyMotion` returns without doing anything.
    Registry::Component<CircleBonusController>("CircleBonusController")
        .Field("sfxEffect", &CircleBonusController::sfxEffect)
        .Field("scaleAnim", &CircleBonusController::scaleAnim)
        .Field("animator", &CircleBonusController::animator)
        .Field("additiveBallTemplate", &CircleBonusController::additiveBallTemplate);

    // The lower limit of 1 means that loaded data never reaches the zero-speed branch of
    // `CoMove2SpawnPoint`; only a value set from code can. At speed 1 a distance of 10 would take
    // 10 seconds, which is why the roll has its own time limit as well. `rigid2d` is left out
    // because `Awake` fills it.
    Registry::Component<AddtiveBallController>("AddtiveBallController")
        .Field("speedRate", &AddtiveBallController::speedRate, eng::InRange(1, 1000))
        .Field("sfxHitWall", &AddtiveBallController::sfxHitWall)
        .Field("sfxBonus", &AddtiveBallController::sfxBonus);

    // `flashStrength` and `reducedParticleShare` are fractions, hence 0 to 1. A share of 0 plays
    // no particles under reduced motion and 1 leaves each burst whole, so the setting can never
    // enlarge a burst.
    Registry::Component<HitFeedback>("HitFeedback")
        .Field("enabled", &HitFeedback::enabled)
        .Field("flashDuration", &HitFeedback::flashDuration, eng::Positive(1))
        .Field("flashStrength", &HitFeedback::flashStrength, eng::InRange(0, 1))
        .Field("shake", &HitFeedback::shake)
        .Field("shakeIntensity", &HitFeedback::shakeIntensity, eng::InRange(0, 0.5f))
        .Field("shakeDuration", &HitFeedback::shakeDuration, eng::Positive(1))
        .Field("popTemplate", &HitFeedback::popTemplate)
        .Field("reducedParticleShare", &HitFeedback::reducedParticleShare, eng::InRange(0, 1));

    // Both dot limits bound the number of objects the line creates: the Bounce draw tops up the
    // same pool, so it never needs more than 500 dots. With the default length 10 and 20 dots the
    // spacing is 0.5, and a `bounceLength` of 2 has room for about 4 dots. `BallMax` may be 0, so
    // code that divides by it must allow for that.
    Registry::Component<DrawBallsInLine>("DrawBallsInLine")
        .Field("ballSprite", &DrawBallsInLine::ballSprite)
        .Field("lineLenght", &DrawBallsInLine::lineLenght, eng::NonNegative())
        .Field("BallMax", &DrawBallsInLine::BallMax, eng::InRange(0, 500))
        .Field("bounceLength", &DrawBallsInLine::bounceLength, eng::InRange(0, 100))
        .Field("bounceDotMax", &DrawBallsInLine::bounceDotMax, eng::InRange(0, 500));
}
