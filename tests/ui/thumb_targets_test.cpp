// Every button a thumb presses is at least 44 CSS pixels (about 7 mm) in both directions on a
// 390 x 844 phone and in the 540 x 960 window, and never moves while it is shown.
//
// The canvas scales with the screen's width (engine/ui/ui.h), so a screen of 390 x 844 pixels
// shows each button at the size a 390 x 844 CSS-pixel phone shows it whatever its device pixel
// ratio: the rectangles below are CSS pixels. The table of every button (the hidden panels'
// too) prints with each run. Set BB_SCREENSHOT_DIR to keep the pictures of tap aiming (its
// line and Fire button) and of a long shot's buttons in both languages at both sizes.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/scene_extension.h"
#include "engine/backend/sdl/sdl_host.h"
#include "engine/ui/ui.h"
#include "localization/multi_language_manager.h"
#include "support/game_scene_fixture.h"
#include "support/offscreen_picture.h"
#include "ui/board_panel_hooks.h"
#include "ui/data_save_manager.h"
#include "ui/game_over_panel.h"
#include "ui/game_pause_panel.h"

namespace {

using eng::GameObject;
using eng::Rect;
using eng::Vector2;
using eng::Vector3;

constexpr float kThumb = 44.0f;  // CSS pixels

struct ScreenSize {
    int width, height;
};
constexpr ScreenSize kSizes[] = {{390, 844}, {540, 960}};

void CollectDeep(eng::Transform* t, std::vector<GameObject*>& out) {
    out.push_back(t->gameObject());
    for (eng::Transform* c : t->children()) CollectDeep(c, out);
}

class ThumbTargetsTest : public testsupport::GameSceneTest {
  protected:
    void TearDown() override {
        GameSceneTest::TearDown();
        BoardPanelHooks::showGameOverPanel = nullptr;
        BoardPanelHooks::showTutorialPanel = nullptr;
    }
    void OpenAt(ScreenSize s) {
        eng::Engine::Options o;
        o.screenWidth = s.width;
        o.screenHeight = s.height;
        Restart(o);
        LoadGame();
    }
    /// Every button and toggle of the canvas, shown or not.
    std::vector<eng::Selectable*> Pressables() {
        std::vector<GameObject*> all;
        CollectDeep(canvas->transform(), all);
        std::vector<eng::Selectable*> out;
        for (GameObject* go : all) {
            if (auto* b = go->GetComponent<eng::Button>()) out.push_back(b);
            if (auto* t = go->GetComponent<eng::Toggle>()) out.push_back(t);
        }
        return out;
    }
    static Rect ScreenRect(const eng::Selectable* s) {
        return eng::RectTransformUtility::ScreenRect(s->gameObject()->rectTransform());
    }
    void ArrangeLongShot(int balls) {
        SceneExtension::ClearChildren(board().brickParent.get());
        board().SetCurBallNumber(balls);
        Step(1);
    }
    void Picture(const std::string& name, ScreenSize s) {
        eng::sdl::OffscreenRenderer r(s.width, s.height);
        ASSERT_TRUE(r.ok());
        r.Render();
        testsupport::SaveScreenshot(r, name);
    }
};

TEST_F(ThumbTargetsTest, EveryButtonIsAtLeast44CssPixelsBothWaysOnAPhoneAndInTheWindow) {
    for (ScreenSize size : kSizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        OpenAt(size);
        const std::vector<eng::Selectable*> all = Pressables();
        ASSERT_GE(all.size(), 17u) << "every button of the scene is in the table";
        std::string table = "buttons at " + std::to_string(size.width) + " x " +
                            std::to_string(size.height) + " (CSS px):\n";
        for (const eng::Selectable* s : all) {
            const Rect r = ScreenRect(s);
            char line[160];
            std::snprintf(line, sizeof line, "  %-24s %6.1f x %6.1f at (%6.1f, %6.1f)\n",
                          s->gameObject()->name().c_str(), r.width, r.height, r.x, r.y);
            table += line;
            EXPECT_GE(r.width, kThumb) << s->gameObject()->name();
            EXPECT_GE(r.height, kThumb) << s->gameObject()->name();
            // On the screen (the board's left and right walls sit inside it).
            EXPECT_GE(r.x, 0) << s->gameObject()->name();
            EXPECT_LE(r.xMax(), static_cast<float>(size.width) + 0.01f) << s->gameObject()->name();
        }
        std::fputs(table.c_str(), stdout);
    }
}

// A whole scripted session with tap aiming: every button's rectangle in every frame it is shown
// is the one it first showed at.
TEST_F(ThumbTargetsTest, NoButtonMovesWhileItIsShown) {
    DataSaveManager::SetAimMode(AimMode::Tap);
    OpenAt(kSizes[0]);
    std::map<const eng::Selectable*, Rect> first;
    int frames = 0;
    auto watch = [&] {
        for (const eng::Selectable* s : Pressables()) {
            if (!s->gameObject()->activeInHierarchy()) continue;
            const Rect r = ScreenRect(s);
            auto [it, added] = first.emplace(s, r);
            if (!added) {
                EXPECT_EQ(it->second.x, r.x) << s->gameObject()->name() << " at frame " << frames;
                EXPECT_EQ(it->second.y, r.y) << s->gameObject()->name() << " at frame " << frames;
                EXPECT_EQ(it->second.width, r.width) << s->gameObject()->name();
                EXPECT_EQ(it->second.height, r.height) << s->gameObject()->name();
            }
        }
        ++frames;
    };
    auto run = [&](const std::function<bool()>& done, float seconds) {
        const double end = eng::Time::realtimeSinceStartupAsDouble() + seconds;
        while (!done() && eng::Time::realtimeSinceStartupAsDouble() < end) {
            Step(1);
            watch();
        }
        return done();
    };
    auto click = [&](const std::string& name) {
        const Vector2 p = ScreenPointOf(name);
        Press(p.x, p.y);
        Step(1);
        watch();
        Release(p.x, p.y);
        Step(1);
        watch();
    };
    ASSERT_TRUE(run([&] { return BoardOpen() && Shown("FireButton"); }, 2));
    // The hint, a tap, Fire; a long shot's >> and recall; the pause panel; the game over.
    click("HintButton");
    const Vector2 tap = Screen(LaunchPoint() + Vector3(3, 0.6f, 0));
    ArrangeLongShot(20);
    Click(tap.x, tap.y);
    click("FireButton");
    ASSERT_TRUE(run([&] { return Shown("HurryButton"); }, 5));
    click("HurryButton");
    ASSERT_TRUE(run([&] { return Shown("RecallButton"); }, 5));
    click("RecallButton");
    ASSERT_TRUE(run([&] { return BoardOpen(); }, 5));
    click("PauseButton");
    run([&] { return false; }, 0.7f);  // the panel's fade-in
    click("ResumeButton");
    ASSERT_TRUE(run([&] { return !GamePausePanel::Instance()->gameObject()->activeSelf(); }, 2));
    // A brick that the next move-down carries below the line.
    SceneExtension::ClearChildren(board().brickParent.get());
    auto* go = eng::Instantiate(board().brickTemplate, Vector3(3, -4, 0),
                                eng::Quaternion::identity(), board().brickParent.get());
    go->GetComponent<BrickController>()->Init(1000, 0);
    Step(1);
    click("FireButton");
    ASSERT_TRUE(run([&] { return GameOverPanel::Instance()->gameObject()->activeSelf(); }, 20));
    run([&] { return false; }, 1.0f);
    for (const char* name : {"FireButton", "HintButton", "HurryButton", "RecallButton",
                             "PauseButton", "ResumeButton", "GameOverRestartButton"}) {
        bool seen = false;
        for (const auto& [s, r] : first) seen = seen || s->gameObject()->name() == name;
        EXPECT_TRUE(seen) << name << " was shown in the session";
    }
}

TEST_F(ThumbTargetsTest, PicturesOfTapAimingAndALongShotInBothLanguages) {
    DataSaveManager::SetAimMode(AimMode::Tap);
    for (ScreenSize size : kSizes) {
        for (LanguageType lang : {LanguageType::EN, LanguageType::SC}) {
            const std::string tag = std::string(lang == LanguageType::SC ? "sc_" : "en_") +
                                    std::to_string(size.width) + "x" + std::to_string(size.height);
            SCOPED_TRACE(tag);
            OpenAt(size);
            MultiLanguageManager::SetCurLang(lang);
            ASSERT_TRUE(RunUntil([&] { return BoardOpen(); }, 2));
            const Vector2 tap = Screen(LaunchPoint() + Vector3(-1.5f, 4, 0));
            Click(tap.x, tap.y);
            ASSERT_TRUE(Shown("FireButton"));
            ASSERT_TRUE(Aiming());
            Picture("tap_aiming_" + tag, size);
            ArrangeLongShot(20);
            const Vector2 flat = Screen(LaunchPoint() + Vector3(3, 0.6f, 0));
            Click(flat.x, flat.y);
            ClickOn("FireButton");
            ASSERT_TRUE(RunUntil([&] { return Shown("HurryButton") && Shown("RecallButton"); }, 5));
            Picture("long_shot_" + tag, size);
        }
    }
}

}  // namespace
