// How the board shows the panels laid over it.
//
// The game-over panel and the tutorial hint are interface objects that a scene may or may not
// hold. Each one, when it is created, installs its show call here; the board calls the game-over
// hook at the end of a game and the tutorial hook once before its first frame, and skips a hook
// that is not installed. A panel removes its hook when it goes. A test or tool may install its
// own hook to take over the step. Main thread only.
#pragma once

#include <functional>

struct BoardPanelHooks {
    static inline std::function<void()> showGameOverPanel;
    static inline std::function<void()> showTutorialPanel;
};
