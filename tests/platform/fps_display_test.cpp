// Frame-rate overlays over scripted frames: smoothing, readouts, label rectangles and styles.
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "engine/backend/sdl/sdl_host.h"
#include "engine/core/application.h"
#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_text_layout.h"
#include "platform/fps_display.h"
#include "platform/screen_shot.h"
#include "support/engine_fixture.h"
#include "support/offscreen_picture.h"

namespace {

class FpsOverlayTest : public testsupport::EngineTest {
  protected:
    template <class T>
    T* Make() {
        return scene().CreateGameObject("Overlay")->AddComponent<T>();
    }
    ~FpsOverlayTest() override { eng::Time::SetTimeScale(1); }
};

TEST(FpsFormatTest, ReadoutsRoundHalfAwayFromZeroAndStayBetween1And999Fps) {
    std::string s;
    struct Case {
        float dt;
        const char* fps;
        const char* timing;
    } cases[] = {
        {1.0f / 30, "  FPS: 30 ", "33.3 ms(30 fps)"},
        {1.0f / 60, "  FPS: 60 ", "16.7 ms(60 fps)"},
        {1.0f / 32, "  FPS: 32 ", "31.3 ms(32 fps)"},  // 31.25 ms -> 31.3
        {1.0f / 999, "  FPS: 999 ", "1.0 ms(999 fps)"},
        {1.0f, "  FPS: 1 ", "1000.0 ms(1 fps)"},
        // Outside 1 to 999 frames a second the readouts hold at the nearer end.
        {2.0f, "  FPS: 1 ", "1000.0 ms(1 fps)"},  // 0.5 fps
        {1e9f, "  FPS: 1 ", "1000.0 ms(1 fps)"},
        {1.0f / 5000, "  FPS: 999 ", "1.0 ms(999 fps)"},
        {0.0f, "  FPS: 999 ", "1.0 ms(999 fps)"},  // no frame measured yet
        {-1.0f, "  FPS: 999 ", "1.0 ms(999 fps)"},
        {std::numeric_limits<float>::infinity(), "  FPS: 1 ", "1000.0 ms(1 fps)"},
        {std::numeric_limits<float>::quiet_NaN(), "  FPS: 999 ", "1.0 ms(999 fps)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        FPSDisplay::FormatReadout(s, c.dt);
        EXPECT_EQ(s, c.fps);
        FpsDisplay::FormatTiming(s, c.dt);
        EXPECT_EQ(s, c.timing);
    }
}

TEST_F(FpsOverlayTest, CreationCapsTheFrameRateAndSelectsTheQualityPreset) {
    auto* d = Make<FPSDisplay>();
    EXPECT_EQ(eng::Application::targetFrameRate(), 30);
    EXPECT_EQ(eng::QualitySettings::GetQualityLevel(), 0);
    EXPECT_EQ(d->mStyle.alignment, eng::TextAnchor::UpperLeft);
    EXPECT_EQ(d->mStyle.fontSize, 25);
    EXPECT_TRUE(d->mStyle.normal.background.empty());
    EXPECT_EQ(d->mStyle.normal.textColor, (eng::Color{0, 1, 0, 1}));
}

TEST_F(FpsOverlayTest, ASteady30FpsDrivesTheReadoutTo30) {
    auto* d = Make<FPSDisplay>();
    // Average after n frames: dt * (1 - 0.9^n), so the readout is 30 / (1 - 0.9^n): 31 at
    // frame 30, 30 from frame 40 on.
    Step(30, 1.0f / 30);
    ASSERT_EQ(eng::GUI::Labels().size(), 1u);
    EXPECT_EQ(eng::GUI::Labels()[0].text, "  FPS: 31 ");
    Step(15, 1.0f / 30);
    EXPECT_EQ(eng::GUI::Labels()[0].text, "  FPS: 30 ");
    Step(60, 1.0f / 30);
    EXPECT_NEAR(d->deltaTime, 1.0f / 30, 1e-5f);
    const auto& l = eng::GUI::Labels()[0];
    EXPECT_EQ(l.text, "  FPS: 30 ");
    // 1080 x 1920 screen: full width, 1920 * 2 / 100 = 38 pixels high, at the top left.
    EXPECT_EQ(l.position, (eng::Rect{0, 0, 1080, 38}));
    EXPECT_EQ(l.style.fontSize, 25);
}

TEST_F(FpsOverlayTest, BothOverlaysHoldTheirFigureOverAPause) {
    auto* scaled = Make<FPSDisplay>();
    auto* unscaled = Make<FpsDisplay>();
    Step(100, 1.0f / 60);
    const float before = scaled->deltaTime;
    ASSERT_EQ(eng::GUI::Labels()[0].text, "  FPS: 60 ");
    // The pause panel sets the time scale to 0: game time stands still, the readout holds.
    eng::Time::SetTimeScale(0);
    for (int frame = 0; frame < 300; ++frame) {
        Step(1, 1.0f / 60);
        ASSERT_EQ(scaled->deltaTime, before) << "frame " << frame;
        ASSERT_EQ(eng::GUI::Labels()[0].text, "  FPS: 60 ") << "frame " << frame;
    }
    EXPECT_NEAR(unscaled->deltaTime, 1.0f / 60, 1e-5f);
    // Closing the panel goes on from the figure held, with no burst of nonsense.
    eng::Time::SetTimeScale(1);
    for (int frame = 0; frame < 30; ++frame) {
        Step(1, 1.0f / 60);
        ASSERT_EQ(eng::GUI::Labels()[0].text, "  FPS: 60 ") << "frame " << frame;
    }
    // A slowed game (time scale 0.5) still moves the average: it follows the game-time step.
    eng::Time::SetTimeScale(0.5f);
    Step(100, 1.0f / 60);
    EXPECT_EQ(eng::GUI::Labels()[0].text, "  FPS: 120 ");
}

TEST_F(FpsOverlayTest, TheUnscaledOverlayShowsTimingAndQualityInTwoLabels) {
    eng::Engine::Options o;
    o.screenWidth = 540;
    o.screenHeight = 960;
    Restart(o);
    eng::QualitySettings::SetQualityLevel(1);
    Make<FpsDisplay>();
    Step(120, 1.0f / 60);
    auto labels = eng::GUI::Labels();
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, "16.7 ms(60 fps)");
    // Under the FPSDisplay readout's band (25 pixels, its font) and a margin of 960 / 100,
    // 960 / 40 high, the two halves of the screen's width.
    EXPECT_EQ(labels[0].position, (eng::Rect{0, 34, 270, 24}));
    EXPECT_EQ(labels[1].text, "QualityLevel: " + eng::QualitySettings::names()[1]);
    EXPECT_EQ(labels[1].position, (eng::Rect{270, 34, 270, 24}));
    for (const auto& l : labels) {
        EXPECT_EQ(l.style.fontSize, 19);  // 960 / 50
        EXPECT_EQ(l.style.alignment, eng::TextAnchor::UpperLeft);
        EXPECT_EQ(l.style.normal.textColor, (eng::Color{1, 1, 1, 1}));
    }
}

bool Overlap(const eng::Rect& a, const eng::Rect& b) {
    return a.x < b.xMax() && b.x < a.xMax() && a.y < b.yMax() && b.y < a.yMax();
}

// Width of a one-line label in the default metric model, in pixels.
float TextWidth(const std::string& text, float fontSize) {
    float w = 0;
    for (char c : text)
        w += eng::TextMetrics::Advance(static_cast<unsigned char>(c), fontSize, false);
    return w;
}

TEST_F(FpsOverlayTest, TheOverlaysSitApartInsideTheScreenAtEverySize) {
    struct Size {
        int w, h;
    } sizes[] = {{540, 960}, {1080, 1920}, {1080, 2340}, {1080, 2400}, {720, 1280}, {1280, 720}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.w << " x " << size.h);
        eng::Engine::Options o;
        o.screenWidth = size.w;
        o.screenHeight = size.h;
        Restart(o);
        Make<FPSDisplay>();
        Make<FpsDisplay>();
        Step(3);
        const auto labels = eng::GUI::Labels();
        ASSERT_EQ(labels.size(), 3u);
        const std::vector<eng::Rect> rects{labels[0].position, labels[1].position,
                                           labels[2].position};
        for (size_t i = 0; i < rects.size(); ++i) {
            const eng::Rect& r = rects[i];
            EXPECT_GE(r.x, 0) << i;
            EXPECT_GE(r.y, 0) << i;
            EXPECT_LE(r.xMax(), size.w) << i;
            EXPECT_LE(r.yMax(), size.h) << i;
            // A line is its font size high: the text stays inside its rectangle.
            EXPECT_LE(labels[i].style.fontSize, r.height) << i;
            for (size_t j = i + 1; j < rects.size(); ++j)
                EXPECT_FALSE(Overlap(r, rects[j])) << i << j;
        }
        // The game's readout above, the toolkit's figures below it with a gap between.
        EXPECT_GT(rects[1].y, rects[0].yMax());
        // The longest texts fit their rectangles.
        std::string s;
        float fps = 0, timing = 0;
        for (float dt : {0.0f, 1.0f / 999, 0.1f, 1.0f / 60, 1.0f, 5.0f}) {
            FPSDisplay::FormatReadout(s, dt);
            fps = std::max(fps, TextWidth(s, labels[0].style.fontSize));
            FpsDisplay::FormatTiming(s, dt);
            timing = std::max(timing, TextWidth(s, labels[1].style.fontSize));
        }
        EXPECT_LE(fps, rects[0].width);
        EXPECT_LE(timing, rects[1].width);
        float quality = 0;
        for (const std::string& name : eng::QualitySettings::names())
            quality =
                std::max(quality, TextWidth("QualityLevel: " + name, labels[2].style.fontSize));
        EXPECT_LE(quality, rects[2].width);
    }
}

// What the executable's --overlays does to a scene.
void EnableOverlays(eng::Scene& scene) {
    scene.FindObjectOfType<FPSDisplay>(true)->SetEnabled(true);
    scene.FindObjectOfType<FpsDisplay>(true)->SetEnabled(true);
    scene.FindObjectOfType<ScreenShot>(true)->SetEnabled(true);
}

bool IsOverlayText(const std::string& text) {
    return text.find("FPS") != std::string::npos || text.find("fps)") != std::string::npos ||
           text.starts_with("QualityLevel");
}

// A screen rectangle (origin bottom left) in the immediate-mode labels' coordinates (origin
// top left) of a screen `height` pixels high.
eng::Rect FromTop(const eng::Rect& r, int height) {
    return {r.x, static_cast<float>(height) - r.yMax(), r.width, r.height};
}

// Where the game scene can show a label, in the labels' coordinates: the rectangle of every
// interface text the screen shows whole (a panel's captions as well as the score bar's, shown
// or not: the combo and the shot buttons come and go), and the board, from its walls down to
// the world labels below its line (the bricks' numbers and the ball counter move inside it).
std::vector<eng::Rect> GameLabelRects(eng::Scene& scene, int width, int height) {
    std::vector<eng::Rect> out;
    const eng::Rect screen{0, 0, static_cast<float>(width), static_cast<float>(height)};
    for (eng::GameObject* root : scene.roots()) {
        std::vector<eng::Text*> texts;
        root->GetComponentsInChildren<eng::Text>(texts, true);
        for (eng::Text* t : texts) {
            const eng::Rect r = FromTop(
                eng::RectTransformUtility::ScreenRect(t->gameObject()->rectTransform()), height);
            if (r.x >= screen.x && r.y >= screen.y && r.xMax() <= screen.xMax() &&
                r.yMax() <= screen.yMax())
                out.push_back(r);
        }
    }
    const eng::Camera* cam = eng::Camera::main();
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    auto take = [&](eng::Vector3 world) {
        const eng::Vector3 p = cam->WorldToScreenPoint(world);
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, static_cast<float>(height) - p.y);
        bottom = std::max(bottom, static_cast<float>(height) - p.y);
    };
    for (eng::Renderer* r : eng::Renderer::All()) {
        const eng::Vector3 p = r->transform()->position();
        if (auto* s = dynamic_cast<eng::SpriteRenderer*>(r); s && r->CompareTag("Wall")) {
            const eng::Vector3 half{s->size.x * s->transform()->lossyScale().x / 2,
                                    s->size.y * s->transform()->lossyScale().y / 2, 0};
            take(p - half);
            take(p + half);
        } else if (auto* t = dynamic_cast<eng::TextMesh*>(r)) {
            // Centred on its position, a line high and as wide as its characters.
            const float half = TextWidth(t->text, t->fontSize) / 2;
            take({p.x - half, p.y - t->fontSize / 2, p.z});
            take({p.x + half, p.y + t->fontSize / 2, p.z});
        }
    }
    out.push_back({left, top, right - left, bottom - top});
    return out;
}

TEST_F(FpsOverlayTest, InTheGameSceneTheOverlaysCoverNoLabelOfTheGameAtEverySize) {
    struct Size {
        int w, h;
    } sizes[] = {{540, 960}, {1080, 1920}, {1080, 2340}, {1080, 2400}, {720, 1280}, {1280, 720}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.w << " x " << size.h);
        eng::Engine::Options o;
        o.screenWidth = size.w;
        o.screenHeight = size.h;
        Restart(o);
        engine().LoadSceneNow("game");
        EnableOverlays(scene());
        Step(3);
        std::vector<eng::GUI::LabelCommand> overlays;
        for (const auto& l : eng::GUI::Labels())
            if (IsOverlayText(l.text)) overlays.push_back(l);
        ASSERT_EQ(overlays.size(), 3u);
        const std::vector<eng::Rect> game = GameLabelRects(scene(), size.w, size.h);
        ASSERT_GT(game.size(), 10u);
        for (const auto& l : overlays) {
            SCOPED_TRACE(l.text);
            const eng::Rect& r = l.position;
            EXPECT_GE(r.x, 0);
            EXPECT_GE(r.y, 0);
            EXPECT_LE(r.xMax(), size.w);
            EXPECT_LE(r.yMax(), size.h);
            EXPECT_LE(l.style.fontSize, r.height);
            EXPECT_GE(l.style.fontSize, 12) << "still readable";
            EXPECT_LE(TextWidth(l.text, static_cast<float>(l.style.fontSize)), r.width)
                << "the text stays inside its rectangle";
            for (const eng::Rect& g : game)
                EXPECT_FALSE(Overlap(r, g)) << "a game label at " << g.x << ", " << g.y << " ("
                                            << g.width << " x " << g.height << ")";
        }
        eng::sdl::OffscreenRenderer picture(size.w, size.h);
        ASSERT_TRUE(picture.ok());
        picture.Render();
        testsupport::SaveScreenshot(
            picture, "overlays_" + std::to_string(size.w) + "x" + std::to_string(size.h));
    }
}

TEST_F(FpsOverlayTest, DisabledOverlaysDrawNothing) {
    auto* d = Make<FPSDisplay>();
    auto* f = Make<FpsDisplay>();
    d->SetEnabled(false);
    f->SetEnabled(false);
    Step(5);
    EXPECT_TRUE(eng::GUI::Labels().empty());
    EXPECT_EQ(d->deltaTime, 0.0f);
}

TEST_F(FpsOverlayTest, TheGameSceneKeepsTheOverlaysOffAndLeavesTheGameAsItIs) {
    engine().LoadSceneNow("game");
    auto* fps = scene().FindObjectOfType<FPSDisplay>(true);
    auto* timing = scene().FindObjectOfType<FpsDisplay>(true);
    auto* shot = scene().FindObjectOfType<ScreenShot>(true);
    ASSERT_TRUE(fps && timing && shot);
    EXPECT_FALSE(fps->enabled() || timing->enabled() || shot->enabled());
    // Its creation ran all the same, with values that keep the defaults of the application.
    EXPECT_EQ(eng::Application::targetFrameRate(), 60);
    EXPECT_EQ(eng::QualitySettings::GetQualityLevel(), 2);
    Step(3);
    for (const auto& l : eng::GUI::Labels()) EXPECT_EQ(l.text.find("FPS"), std::string::npos);
    // What the executable's --overlays does.
    fps->SetEnabled(true);
    timing->SetEnabled(true);
    shot->SetEnabled(true);
    Step(3);
    int overlayLabels = 0;
    for (const auto& l : eng::GUI::Labels())
        if (l.text.find("FPS") != std::string::npos || l.text.find("fps)") != std::string::npos ||
            l.text.starts_with("QualityLevel"))
            ++overlayLabels;
    EXPECT_EQ(overlayLabels, 3);
}

}  // namespace
