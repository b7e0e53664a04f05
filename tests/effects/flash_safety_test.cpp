// What the effects scene and a busy shot of the game show, measured picture by picture against
// the flash-safety rule of docs/data.md: no flash under way at any moment over more than a
// quarter of the screen. The pictures are drawn off-screen at a quarter of the game's window
// (the shares of the screen are the same); set BB_SCREENSHOT_DIR to keep the busiest one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/balls_in_flight.h"
#include "effects/effects_showcase.h"
#include "effects/twinkle_effects.h"
#include "engine/assets/data.h"
#include "engine/backend/sdl/sdl_host.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui.h"
#include "support/engine_fixture.h"
#include "support/flash_meter.h"
#include "support/offscreen_picture.h"

namespace {

constexpr int kW = 270, kH = 480;
constexpr float kFrame = 1.0f / 60;

class FlashSafetyTest : public testsupport::EngineTest {
  protected:
    FlashSafetyTest() {
        RestartWithScreen(kW, kH);
        eng::DataLibrary::Clear();  // materials and the volume profile start as authored
    }
    ~FlashSafetyTest() override { eng::DataLibrary::Clear(); }

    /// Draws `seconds` of frames and measures them; keeps the last picture. `beforeFrame` runs
    /// before each frame with the frame's number.
    testsupport::FlashMeter::Result Measure(float seconds, const std::string& name,
                                            const std::function<void(int)>& beforeFrame = {}) {
        eng::sdl::OffscreenRenderer picture(kW, kH);
        EXPECT_TRUE(picture.ok());
        testsupport::FlashMeter meter(kW, kH);
        const int frames = static_cast<int>(seconds / kFrame);
        for (int f = 0; f < frames; ++f) {
            if (beforeFrame) beforeFrame(f);
            Step(1, kFrame);
            picture.Render();
            meter.Add(picture, f * static_cast<double>(kFrame));
        }
        const testsupport::FlashMeter::Result r = meter.Finish();
        testsupport::SaveScreenshot(picture, name);
        return r;
    }
};

TEST_F(FlashSafetyTest, TheEffectsSceneNeverFlashesOverAQuarterOfTheScreen) {
    engine().LoadSceneNow("effects");
    const auto r = Measure(6.0f, "flash_effects");
    EXPECT_LE(r.area, 0.25) << "at " << r.at << " s";
}

// A tap on the vignette's name at its peak, where starting the swell again at once would drop
// the whole screen back to its rest half a second after it rose.
TEST_F(FlashSafetyTest, ATapOnTheVignetteAtItsPeakFlashesNothing) {
    engine().LoadSceneNow("effects");
    eng::GameObject* label = scene().Find("VignetteLabel");
    ASSERT_NE(label, nullptr);
    const eng::Vector2 at = eng::RectTransformUtility::ScreenRect(label->rectTransform()).center();
    const int tapFrame = 120;  // 2 s: the swell rose until 1.5 s and rests at its peak
    const auto r = Measure(5.0f, "flash_vignette_tap", [&](int f) {
        if (f == tapFrame) Press(at.x, at.y);
        if (f == tapFrame + 1) Release(at.x, at.y);
    });
    EXPECT_LE(r.area, 0.25) << "at " << r.at << " s";
}

// Taps on the names of the flash and the alpha twinkle ten times a second: each still starts
// at most three times in any second.
TEST_F(FlashSafetyTest, TapsInQuickSuccessionStartAFlashOrTwinkleAtMostThreeTimesASecond) {
    engine().LoadSceneNow("effects");
    auto* showcase = scene().FindObjectOfType<EffectsShowcase>();
    auto* flash = scene().FindObjectOfType<ColorTwinkle>(true);
    auto* alpha = scene().FindObjectOfType<AlphaTwinkle>();
    ASSERT_TRUE(showcase && flash && alpha);
    std::vector<float> flashStarts, twinkleStarts;
    float lastFlash = 1e9f, lastTwinkle = 1e9f;
    for (int frame = 0; frame < 150; ++frame) {
        if (frame % 6 == 0) {
            showcase->RestartFlash();
            showcase->RestartAlpha();
        }
        Step(1, kFrame);
        const float t = static_cast<float>(frame) * kFrame;
        // A start puts the effect's timer back to its beginning.
        if (flash->enabled() && flash->timer < lastFlash) flashStarts.push_back(t);
        if (alpha->timer < lastTwinkle) twinkleStarts.push_back(t);
        lastFlash = flash->enabled() ? flash->timer : 1e9f;
        lastTwinkle = alpha->timer;
    }
    for (const auto* starts : {&flashStarts, &twinkleStarts}) {
        ASSERT_GE(starts->size(), 5u) << "taps still start the effect";
        for (size_t i = 0; i + 3 < starts->size(); ++i)
            EXPECT_GE((*starts)[i + 3] - (*starts)[i], 1.0f - 1e-3f)
                << "four starts within a second at " << (*starts)[i] << " s";
    }
}

TEST_F(FlashSafetyTest, ABusyShotNeverFlashesOverAQuarterOfTheScreen) {
    // Forty-two bricks that never break under 150 balls: every brick flashes at its hits.
    ASSERT_TRUE(benchsupport::BallsInFlight(engine(), 150, kFrame));
    const auto r = Measure(4.0f, "flash_busy_shot");
    EXPECT_LE(r.area, 0.25) << "at " << r.at << " s";
}

// A full-screen pulse of a scene file is checked when the scene loads: one that turns and moves
// on within a second is refused, naming the file and its curve; a swell that rests at its turns
// and a slow one pass.
class FlashDataTest : public testsupport::EngineTest {
  protected:
    ~FlashDataTest() override {
        eng::DataLibrary::Clear();
        eng::Application::SetDataPath(BB_DEFAULT_DATA_DIR);
    }
};

TEST_F(FlashDataTest, APulseThatTurnsWithoutRestingIsRefusedAtLoad) {
    struct Case {
        const char* name;
        const char* curve;
        float interval;
        bool loop;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {"the showcase's old pulse", "[[0, 0, 0, 0], [0.5, 1, 0, 0], [1, 0, 0, 0]]", 1.2f, true,
         "turns 0.60 s into its 1.20 s pass"},
        {"one pass of it", "[[0, 0, 0, 0], [0.5, 1, 0, 0], [1, 0, 0, 0]]", 1.2f, false,
         "turns 0.60 s into its 1.20 s pass"},
        {"a rest at the peak only", "[[0, 0, 0, 0], [0.3, 1, 0, 0], [0.7, 1, 0, 0], [1, 0, 0, 0]]",
         5, true, "turns 0.00 s into its 5.00 s pass"},
        {"the showcase's swell",
         "[[0, 0, 0, 0], [0.3, 1, 0, 0], [0.5, 1, 0, 0], [0.8, 0, 0, 0], [1, 0, 0, 0]]", 5, true,
         nullptr},
        {"a slow swell", "[[0, 0, 0, 0], [0.5, 1, 0, 0], [1, 0, 0, 0]]", 20, true, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        testsupport::TempDir dir;
        std::filesystem::create_directories(dir.path() / "scenes");
        std::ofstream(dir.path() / "scenes/pulse.json")
            << R"({"objects": [{"name": "PostVolume", "components": [{"type": "BloodAnimEffect", )"
            << R"("intensity": 0.6, "interval": )" << k.interval << R"(, "isLoop": )"
            << (k.loop ? "true" : "false") << R"(, "animCurve": {"keys": )" << k.curve << "}}]}]}";
        eng::Engine::Options o;
        o.dataPath = dir.str();
        Restart(o);
        eng::DataLibrary::Clear();
        try {
            engine().LoadSceneNow("pulse");
            EXPECT_EQ(k.error, nullptr) << "accepted";
        } catch (const eng::DataError& e) {
            ASSERT_NE(k.error, nullptr) << e.what();
            EXPECT_EQ(e.file(), "scenes/pulse.json");
            EXPECT_EQ(e.path(), "objects[0].components[0].animCurve");
            EXPECT_NE(std::string(e.what()).find(k.error), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("flash safety"), std::string::npos);
        }
    }
}

// The showcase starts a flash, a twinkle or a glow switch every period: periods that would
// repeat them more than three times a second are refused at load.
TEST_F(FlashDataTest, ShowcasePeriodsThatFlashMoreThanThreeTimesASecondAreRefused) {
    struct Case {
        const char* field;
        const char* value;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {"flashPeriod", "0.3", "is out of range: must be at least 0.34"},
        {"flashPeriod", "0.34", nullptr},
        {"twinklePeriod", "0.25", "is out of range: must be at least 0.34"},
        // A glow flashes once in two periods: it goes on, then off.
        {"gatePeriod", "0.1", "is out of range: must be at least 0.17"},
        {"gatePeriod", "0.17", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.field) + " " + k.value);
        testsupport::TempDir dir;
        std::filesystem::create_directories(dir.path() / "scenes");
        std::ofstream(dir.path() / "scenes/showcase.json")
            << R"({"objects": [{"name": "Showcase", "components": [{"type": "EffectsShowcase", ")"
            << k.field << "\": " << k.value << "}]}]}";
        eng::Engine::Options o;
        o.dataPath = dir.str();
        Restart(o);
        eng::DataLibrary::Clear();
        try {
            engine().LoadSceneNow("showcase");
            EXPECT_EQ(k.error, nullptr) << "accepted";
        } catch (const eng::DataError& e) {
            ASSERT_NE(k.error, nullptr) << e.what();
            EXPECT_EQ(e.path(), std::string("objects[0].components[0].") + k.field);
            EXPECT_NE(std::string(e.what()).find(k.error), std::string::npos) << e.what();
        }
    }
}

}  // namespace
