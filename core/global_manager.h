// Keeps the screen from dimming or locking while the game runs.
#pragma once

#include "core/singleton.h"

class GlobalManager : public SingletonMono<GlobalManager> {
  public:
    /// Sets the screen sleep timeout to "never sleep" (the platform value -1).
    void Init() override;
};
