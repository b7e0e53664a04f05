// The drawer's glyph atlas: a glyph is rendered when it is first drawn, never for measuring.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/backend/sdl/sdl_draw.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_text_layout.h"
#include "support/engine_fixture.h"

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

}  // namespace
