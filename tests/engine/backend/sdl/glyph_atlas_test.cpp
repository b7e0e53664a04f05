// The drawer's glyph atlas: a glyph is rendered when it is first drawn, never for measuring.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/backend/sdl/sdl_draw.h"
#include "engine/backend/sdl/soft_raster.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_text_layout.h"
#include "support/engine_fixture.h"
#include "support/offscreen_picture.h"

namespace {

class GlyphAtlasTest : public testsupport::EngineTest {
  protected:
    GlyphAtlasTest() {
        RestartWithScreen(540, 960);
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_ABGR8888);
        if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
    }
    ~GlyphAtlasTest() override {
        eng::TextMetrics::ResetFontMetrics();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
    }
    // A centred label on a canvas of its own.
    eng::Text* Label(const char* text) {
        eng::GameObject* canvas = scene().CreateGameObject("Canvas", nullptr, true);
        canvas->AddComponent<eng::Canvas>();
        eng::GameObject* go = scene().CreateGameObject("Label", canvas->transform(), true);
        auto* label = go->AddComponent<eng::Text>();
        label->text = text;
        label->fontSize = 80;
        go->rectTransform()->SetSizeDelta({1000, 200});
        return label;
    }
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

TEST_F(GlyphAtlasTest, OnlyTheGlyphsAFrameDrawsAreRendered) {
    ASSERT_NE(renderer_, nullptr) << SDL_GetError();
    eng::Text* shown = Label("ABBA");
    eng::Text* hidden = Label("XYZ");
    hidden->gameObject()->SetActive(false);
    Step(1);
    eng::sdl::SceneDrawer drawer(renderer_);
    if (!drawer.fontLoaded()) GTEST_SKIP() << "no font installed";
    drawer.InstallFontMetrics();
    // Layouts measure text, the hidden label's and text never shown among it.
    for (char32_t cp : {U'X', U'Y', U'Z', U'Q'})
        EXPECT_GT(eng::TextMetrics::Advance(cp, 40, false), 0);
    EXPECT_EQ(drawer.renderedGlyphs(), 0);

    drawer.Draw(540, 960);
    EXPECT_EQ(drawer.renderedGlyphs(), 2);  // A and B
    // The label is drawn: some pixels of its middle row are lit.
    int lit = 0;
    const auto* row = static_cast<const uint8_t*>(surface_->pixels) + 480 * surface_->pitch;
    for (int x = 0; x < 540; ++x) lit += row[x * 4] > 200;
    EXPECT_GT(lit, 10);

    shown->text = "AX";
    drawer.Draw(540, 960);
    EXPECT_EQ(drawer.renderedGlyphs(), 3);  // X joins; A is drawn from the atlas again
}

// The label's pixels (the middle band of the picture), to compare two frames.
std::vector<uint32_t> Band(const SDL_Surface* s) {
    std::vector<uint32_t> px;
    for (int y = 400; y < 560; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                            y * s->pitch);
        px.insert(px.end(), row, row + s->w);
    }
    return px;
}

TEST_F(GlyphAtlasTest, AFullAtlasGrowsKeepingItsGlyphs) {
    ASSERT_NE(renderer_, nullptr) << SDL_GetError();
    eng::Text* label = Label("AgQ");
    Step(1);
    eng::sdl::SceneDrawer drawer(renderer_);
    if (!drawer.fontLoaded()) GTEST_SKIP() << "no font installed";
    drawer.Draw(540, 960);
    const std::vector<uint32_t> before = Band(surface_);
    const int first = drawer.glyphAtlasSize();
    EXPECT_LT(first, 2048);

    // Many more glyphs than the first atlas holds, drawn in one frame.
    std::string many;
    for (char c = '!'; c <= '~'; ++c) many += c;
    for (char32_t cp = 0xC0; cp <= 0xFF; ++cp) {
        many += static_cast<char>(0xC0 | (cp >> 6));
        many += static_cast<char>(0x80 | (cp & 0x3F));
    }
    label->text = many;
    drawer.Draw(540, 960);
    EXPECT_GT(drawer.glyphAtlasSize(), first);
    EXPECT_EQ(drawer.renderedGlyphs(), 94 + 64);

    label->text = "AgQ";
    drawer.Draw(540, 960);
    EXPECT_EQ(Band(surface_), before);  // the first glyphs moved with the atlas, unchanged
}

// ---- A grow in the middle of a frame ----

// Where a drawer draws: the engine's rasteriser (off-screen pictures, and the window on a
// display drawn on the CPU) or an SDL renderer (the window with a GPU; here SDL's software
// renderer, which queues its draws as the GL one does).
enum class Target { Rasteriser, SdlRenderer };

// A 540 x 960 picture with a drawer of its own.
struct Picture {
    explicit Picture(Target target) {
        surface = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_ABGR8888);
        if (!surface) return;
        if (target == Target::Rasteriser) {
            raster =
                std::make_unique<eng::sdl::SoftRaster>(surface->pixels, 540, 960, surface->pitch);
            drawer = std::make_unique<eng::sdl::SceneDrawer>(raster.get());
        } else if ((renderer = SDL_CreateSoftwareRenderer(surface))) {
            drawer = std::make_unique<eng::sdl::SceneDrawer>(renderer);
        }
    }
    ~Picture() {
        drawer.reset();
        if (renderer) SDL_DestroyRenderer(renderer);
        raster.reset();
        if (surface) SDL_FreeSurface(surface);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    // The pixels of rows y0 .. y1 - 1.
    std::vector<uint32_t> Rows(int y0, int y1) const {
        std::vector<uint32_t> px;
        for (int y = y0; y < y1; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(
                static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
            px.insert(px.end(), row, row + surface->w);
        }
        return px;
    }
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<eng::sdl::SoftRaster> raster;
    std::unique_ptr<eng::sdl::SceneDrawer> drawer;
};

class AtlasGrowthInAFrameTest : public testsupport::EngineTest,
                                public ::testing::WithParamInterface<Target> {
  protected:
    AtlasGrowthInAFrameTest() { RestartWithScreen(540, 960); }
    // A label on the canvas, centred at `y` canvas units above the middle.
    eng::Text* Label(eng::GameObject* canvas, std::string text, float y, float height,
                     float fontSize) {
        eng::GameObject* go = scene().CreateGameObject("Label", canvas->transform(), true);
        auto* label = go->AddComponent<eng::Text>();
        label->text = std::move(text);
        label->fontSize = fontSize;
        go->rectTransform()->SetSizeDelta({1000, height});
        go->rectTransform()->SetAnchoredPosition({0, y});
        return label;
    }
};

// A panel that opens with more new glyphs than the atlas holds makes the atlas grow while the
// frame is being drawn: what the frame drew before with the smaller atlas (here a score line
// of Chinese and Latin glyphs, 80..180 pixels from the top) still comes out exactly as it does
// in a frame without the panel.
TEST_P(AtlasGrowthInAFrameTest, GlyphsDrawnBeforeTheAtlasGrowsKeepTheirPixels) {
    eng::GameObject* canvas = scene().CreateGameObject("Canvas", nullptr, true);
    canvas->AddComponent<eng::Canvas>();
    Label(canvas, "得分 Score 128", 700, 200, 80);
    std::string many;  // 160 distinct ideographs from U+4E00, in UTF-8
    for (char32_t cp = 0x4E00; cp < 0x4E00 + 160; ++cp) {
        many += static_cast<char>(0xE0 | (cp >> 12));
        many += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        many += static_cast<char>(0x80 | (cp & 0x3F));
    }
    eng::Text* panel = Label(canvas, many, -200, 1200, 48);
    panel->gameObject()->SetActive(false);
    Step(1);

    Picture reference(GetParam());
    ASSERT_NE(reference.drawer, nullptr) << SDL_GetError();
    if (!reference.drawer->fontLoaded()) GTEST_SKIP() << "no font installed";
    reference.drawer->Draw(540, 960);
    const int firstAtlas = reference.drawer->glyphAtlasSize();

    panel->gameObject()->SetActive(true);
    Step(1);
    Picture withPanel(GetParam());
    withPanel.drawer->Draw(540, 960);
    const std::string name = GetParam() == Target::Rasteriser ? "rasteriser" : "sdl_renderer";
    testsupport::SaveScreenshot(reference.surface, "atlas_grows_in_frame_" + name + "_reference");
    testsupport::SaveScreenshot(withPanel.surface, "atlas_grows_in_frame_" + name);
    EXPECT_GT(withPanel.drawer->glyphAtlasSize(), firstAtlas);
    EXPECT_EQ(withPanel.drawer->renderedGlyphs(), reference.drawer->renderedGlyphs() + 160);
    EXPECT_TRUE(withPanel.Rows(60, 200) == reference.Rows(60, 200))
        << "the score line drawn before the atlas grew changed";
    int lit = 0;  // the panel's glyphs are drawn too
    for (uint32_t px : withPanel.Rows(300, 860)) lit += (px & 255) > 200;
    EXPECT_GT(lit, 5000);
}

INSTANTIATE_TEST_SUITE_P(BothDrawers, AtlasGrowthInAFrameTest,
                         ::testing::Values(Target::Rasteriser, Target::SdlRenderer),
                         [](const ::testing::TestParamInfo<Target>& info) {
                             return info.param == Target::Rasteriser ? std::string("Rasteriser")
                                                                     : std::string("SdlRenderer");
                         });

}  // namespace
