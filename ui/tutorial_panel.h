// The aiming hint shown when the board starts.
//
// `TutorialPanel` is the scene's one hint overlay (a component singleton). It starts hidden:
// its `Init` deactivates its object. While it is the registered panel it installs its `Show`
// as the board's tutorial hook (ui/board_panel_hooks.h), which the board calls once before
// its first frame, so the hint appears at every load of the game scene and never on a
// restart; nothing is stored about it having been seen. The hook is removed when the panel is
// destroyed, unless something else has replaced it meanwhile; a hook that someone else
// installed before the panel registered is left alone.
//
// `Show` activates the panel, shows the label of the aiming in use (drag or tap) and runs
// `CoShowTutorial` on game time: a linear fade-in over `fadeDuration`, `duration` seconds at full
// opacity, the fade-out over `fadeDuration`, then the panel hides itself. With the defaults it is
// visible for about 3 s. At time scale 0 (the pause panel open) it stands still and carries on
// afterwards. The hint is meant to let presses through to the board: the scene gives it no ray-cast
// targets. Main thread only.
#pragma once

#include "core/singleton.h"
#include "engine/core/coroutine.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

class TutorialPanel : public SingletonMono<TutorialPanel> {
  public:
    // Designer fields (scene data); the panel expects the group to be set.
    eng::Ref<eng::CanvasGroup> canvasGroup;
    /// Length of the fade-in and of the fade-out, in game seconds.
    float fadeDuration = 0.5f;
    /// Time at full opacity between the fades, in game seconds.
    float duration = 2.0f;
    /// Optional, both or neither: the hint's label for drag aiming and the one for tap aiming;
    /// `Show` shows the one of the stored "AimMode" and hides the other.
    eng::Ref<eng::GameObject> dragHint;
    eng::Ref<eng::GameObject> tapHint;

    /// Runs the base set-up, hides the panel and installs the board's tutorial hook.
    void Init() override;
    /// Activates the panel and starts `CoShowTutorial`, abandoning a showing in progress.
    void Show();
    /// Fade in, hold, fade out, hide (see the header comment).
    eng::Coroutine CoShowTutorial();

    void OnDestroy() override;

  private:
    void SetAlpha(float a);
    bool activating_ = false;
};
