#include "engine/backend/sdl/sdl_text_metrics.h"

#include <SDL.h>

#include "engine/backend/sdl/sdl_draw.h"
#include "engine/ui/ui_text_layout.h"

namespace eng::sdl {

// The metrics read glyphs through a drawer, which needs a renderer; a tiny software one does.
struct ScopedFontMetrics::Impl {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<SceneDrawer> drawer;
    bool installed = false;
};

ScopedFontMetrics::ScopedFontMetrics() : impl_(std::make_unique<Impl>()) {
    impl_->surface = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ABGR8888);
    if (!impl_->surface) return;
    impl_->renderer = SDL_CreateSoftwareRenderer(impl_->surface);
    if (!impl_->renderer) return;
    impl_->drawer = std::make_unique<SceneDrawer>(impl_->renderer);
    if (!impl_->drawer->fontLoaded()) return;
    impl_->drawer->InstallFontMetrics();
    impl_->installed = true;
}

ScopedFontMetrics::~ScopedFontMetrics() {
    // The installed advances refer to the drawer: put the model back before it goes.
    if (impl_->installed) TextMetrics::ResetFontMetrics();
    impl_->drawer.reset();
    if (impl_->renderer) SDL_DestroyRenderer(impl_->renderer);
    if (impl_->surface) SDL_FreeSurface(impl_->surface);
}

bool ScopedFontMetrics::ok() const {
    return impl_->installed;
}

}  // namespace eng::sdl
