// Real font metrics for off-screen pictures.
//
// Off-screen renders lay interface text out with the deterministic metric model (see
// SceneDrawer::InstallFontMetrics), so glyphs drawn from the real font sit at model advances.
// A `ScopedFontMetrics` installs the real font's advances while it lives, so a picture meant
// for people to look at shows text spaced as the window shows it; it restores the
// deterministic model when it goes (every cached layout is refreshed then). Create it before
// the layouts that should use it and keep it until they are drawn. Main thread only; at most
// one at a time.
#pragma once

#include <memory>

namespace eng::sdl {

class ScopedFontMetrics {
  public:
    ScopedFontMetrics();
    ~ScopedFontMetrics();
    ScopedFontMetrics(const ScopedFontMetrics&) = delete;
    ScopedFontMetrics& operator=(const ScopedFontMetrics&) = delete;
    /// False when no font could be loaded (the model stays in force).
    bool ok() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace eng::sdl
