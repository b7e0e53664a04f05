// Frame-rate overlays drawn as immediate-mode labels in the upper left of the screen.
//
// Both keep `deltaTime`, an exponential moving average of the frame time with weight 0.1 on the
// newest frame. `FPSDisplay` averages the game-time step and takes no step of 0: while the time
// scale is 0 (the pause panel) it holds the figure it had, and after the pause it goes on from
// there. When created it caps the application's frame rate at `targetFps` and selects quality
// preset `qualityLevel`; creation happens even while the component is disabled, so a scene
// that keeps the overlay switched off should give it values that leave the game as it is.
// `FpsDisplay` averages the unscaled step and shows the frame time, the rate and the quality
// preset's name.
//
// Readouts stay between 1 and 999 frames a second (1.0 to 1000.0 ms), so no figure is ever
// absurd: an average beyond either end reads as that end, and one of 0 (nothing measured yet),
// below 0 or not a number reads as 999. Numbers are rounded half away from zero.
//
// Placement, in screen pixels from the top left. A scene that shows labels of its own gives
// both overlays the same `area`, a rectangle of its interface that it keeps clear of them (the
// game: the score bar's top margin); the overlays then share one row inside that rectangle's
// screen rectangle, the readout on the left, the timing in the middle and the quality on the
// right, in one font as large as lets the longest text of each fit its slot within the row's
// width and height (`OverlayRow`), so they cover nothing outside the area at any screen size.
// Without an area: the `FPSDisplay` readout fills the top band (screen height x 2 / 100 high,
// at least its font size); `FpsDisplay` draws one row below it after a margin of screen
// height / 100, the timing on the left half and the quality on the right half, each screen
// height / 40 high. Either way the two overlays never overlap and both stay inside the screen
// at every size. A steady overlay allocates nothing per frame: its texts are bounded, their
// storage is reserved when it is created, and the interface's label slots they are copied into
// stop growing once they have held the longest.
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

/// The overlays' shared row inside a band of the screen (pixels from the top left): one font
/// size and the rectangle of each of the three texts, each as wide as its longest text and a
/// line high, with equal spaces after each, centred on the band's height. The font is the
/// largest whole size (at most the band's height) at which the texts and spaces of at least
/// half a line fit the band's width; 0 (and empty rectangles) when the band has no room.
struct OverlayRow {
    int fontSize = 0;
    eng::Rect readout, timing, quality;
    static OverlayRow In(const eng::Rect& band);
    /// The row inside `area`'s screen rectangle; false when there is no area to lay it out in.
    static bool InArea(const eng::RectTransform* area, OverlayRow& row);
};

class FPSDisplay : public eng::Behaviour, public eng::IOnGUI {
  public:
    // Designer fields (scene data).
    int targetFps = 30;
    int qualityLevel = 0;
    float deltaTime = 0;
    /// The interface rectangle the overlays share; unset: the top band of the screen.
    eng::Ref<eng::RectTransform> area;
    /// Look of the readout, built when the component is created.
    eng::GUIStyle mStyle;

    void Awake() override;
    void Update() override;
    void OnGUI() override;

    /// The readout for a smoothed frame time: "  FPS: 60 " for 1/60 s.
    static void FormatReadout(std::string& out, float deltaTime);
    /// The readout's band on a screen of `width` x `height` pixels.
    static eng::Rect ReadoutRect(int width, int height);
    static constexpr int kFontSize = 25;

  private:
    std::string text_;
};

class FpsDisplay : public eng::Behaviour, public eng::IOnGUI {
  public:
    float deltaTime = 0;
    /// The interface rectangle the overlays share; unset: the row under the readout's band.
    eng::Ref<eng::RectTransform> area;

    void Awake() override;
    void Update() override;
    void OnGUI() override;

    /// "16.7 ms(60 fps)" for 1/60 s.
    static void FormatTiming(std::string& out, float deltaTime);
    /// "QualityLevel: High" for the current preset.
    static void FormatQuality(std::string& out);
    /// The timing's and the quality's rectangles on a screen of `width` x `height` pixels.
    static eng::Rect TimingRect(int width, int height);
    static eng::Rect QualityRect(int width, int height);

  private:
    std::string timing_, quality_;
};
