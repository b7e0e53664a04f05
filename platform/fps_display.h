// Frame-rate overlays drawn as immediate-mode labels in the upper left of the screen.
//
// Both keep `deltaTime`, an exponential moving average of the frame time with weight 0.1 on the
// newest frame. `FPSDisplay` averages the game-time step (so it decays towards 0 and its readout
// climbs without bound while the time scale is 0; an average of exactly 0 reads "∞") and, when
// created, caps the application's frame rate at `targetFps` and selects quality preset
// `qualityLevel`; note that creation happens even while the component is disabled, so a scene
// that keeps the overlay switched off should give it values that leave the game as it is.
// `FpsDisplay` averages the unscaled step and shows the frame time, the rate and the quality
// preset's name. Numbers are rounded half away from zero. A steady overlay allocates nothing per
// frame once its texts have reached their longest length.
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/ui/ui.h"

class FPSDisplay : public eng::Behaviour, public eng::IOnGUI {
  public:
    // Designer fields (scene data).
    int targetFps = 30;
    int qualityLevel = 0;
    float deltaTime = 0;
    /// Look of the readout, built when the component is created.
    eng::GUIStyle mStyle;

    void Awake() override;
    void Update() override;
    void OnGUI() override;

    /// The readout for a smoothed frame time: "  FPS: 60 " for 1/60 s.
    static void FormatReadout(std::string& out, float deltaTime);

  private:
    std::string text_;
};

class FpsDisplay : public eng::Behaviour, public eng::IOnGUI {
  public:
    float deltaTime = 0;

    void Update() override;
    void OnGUI() override;

    /// "16.7 ms(60 fps)" for 1/60 s.
    static void FormatTiming(std::string& out, float deltaTime);
    /// "QualityLevel: High" for the current preset.
    static void FormatQuality(std::string& out);

  private:
    std::string timing_, quality_;
};
