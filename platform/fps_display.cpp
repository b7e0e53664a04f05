#include "platform/fps_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/assets/data.h"
#include "engine/core/application.h"
#include "engine/core/time.h"

namespace {

constexpr float kSmoothing = 0.1f;
// The readouts' range: 1 to 999 frames a second.
constexpr double kMinRate = 1, kMaxRate = 999;
// Room for the longest readout ("1000.0 ms(999 fps)" and "QualityLevel: " with a preset name).
constexpr size_t kTextCapacity = 48;

// `value` with `decimals` digits after the point, rounded half away from zero. Appends to `out`.
void AppendFixed(std::string& out, double value, int decimals) {
    const double scale = decimals == 0 ? 1.0 : std::pow(10.0, decimals);
    double r = std::round(value * scale) / scale;
    if (r == 0) r = 0;  // no "-0"
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, r);
    out += buf;
}

// The frame rate a smoothed frame time stands for, within the readouts' range. A time of 0 or
// less (nothing measured yet) or that is no number reads as the fastest rate.
double Rate(float deltaTime) {
    const double dt = static_cast<double>(deltaTime);
    if (!(dt > 0)) return kMaxRate;
    return std::clamp(1.0 / dt, kMinRate, kMaxRate);
}

}  // namespace

// ---- FPSDisplay ---------------------------------------------------------------------------

void FPSDisplay::Awake() {
    mStyle = eng::GUIStyle{};
    mStyle.alignment = eng::TextAnchor::UpperLeft;
    mStyle.normal.background.clear();
    mStyle.fontSize = kFontSize;
    mStyle.normal.textColor = eng::Color{0, 1, 0, 1};
    eng::Application::SetTargetFrameRate(targetFps);
    eng::QualitySettings::SetQualityLevel(qualityLevel);
    text_.reserve(kTextCapacity);
}

void FPSDisplay::Update() {
    // A zero step is game time standing still (time scale 0): nothing to average.
    const float step = eng::Time::deltaTime();
    if (step > 0) deltaTime += (step - deltaTime) * kSmoothing;
}

eng::Rect FPSDisplay::ReadoutRect(int width, int height) {
    return {0, 0, static_cast<float>(width),
            static_cast<float>(std::max(height * 2 / 100, kFontSize))};
}

void FPSDisplay::FormatReadout(std::string& out, float dt) {
    out.assign("  FPS: ");
    AppendFixed(out, Rate(dt), 0);
    out += ' ';
}

void FPSDisplay::OnGUI() {
    const int w = eng::Screen::width(), h = eng::Screen::height();
    FormatReadout(text_, deltaTime);
    eng::GUI::Label(ReadoutRect(w, h), text_, mStyle);
}

// ---- FpsDisplay ---------------------------------------------------------------------------

void FpsDisplay::Awake() {
    timing_.reserve(kTextCapacity);
    quality_.reserve(kTextCapacity);
}

void FpsDisplay::Update() {
    deltaTime += (eng::Time::unscaledDeltaTime() - deltaTime) * kSmoothing;
}

void FpsDisplay::FormatTiming(std::string& out, float dt) {
    out.clear();
    // The frame time the shown rate stands for, so the two figures agree at the range's ends.
    const double rate = Rate(dt);
    const double ms = dt > 0 ? static_cast<double>(dt) * 1000.0 : 0.0;
    AppendFixed(out, std::clamp(ms, 1000.0 / kMaxRate, 1000.0 / kMinRate), 1);
    out += " ms(";
    AppendFixed(out, rate, 0);
    out += " fps)";
}

void FpsDisplay::FormatQuality(std::string& out) {
    const auto& names = eng::QualitySettings::names();
    const int level = eng::QualitySettings::GetQualityLevel();
    out.assign("QualityLevel: ");
    if (level >= 0 && level < static_cast<int>(names.size())) out += names[level];
}

eng::Rect FpsDisplay::TimingRect(int width, int height) {
    const float top =
        FPSDisplay::ReadoutRect(width, height).yMax() + static_cast<float>(height / 100);
    return {0, top, static_cast<float>(width / 2), static_cast<float>(height / 40)};
}

eng::Rect FpsDisplay::QualityRect(int width, int height) {
    eng::Rect r = TimingRect(width, height);
    r.x = static_cast<float>(width / 2);
    r.width = static_cast<float>(width - width / 2);
    return r;
}

void FpsDisplay::OnGUI() {
    const int w = eng::Screen::width(), h = eng::Screen::height();
    eng::GUIStyle style;
    style.alignment = eng::TextAnchor::UpperLeft;
    style.fontSize = h / 50;
    style.normal.textColor = eng::Color{1, 1, 1, 1};
    FormatTiming(timing_, deltaTime);
    eng::GUI::Label(TimingRect(w, h), timing_, style);
    FormatQuality(quality_);
    eng::GUI::Label(QualityRect(w, h), quality_, style);
}

BB_REGISTER_TYPES(RegisterFpsDisplays) {
    eng::Registry::Component<FPSDisplay>("FPSDisplay")
        .Field("targetFps", &FPSDisplay::targetFps, eng::InRange(1, 1000))
        .Field("qualityLevel", &FPSDisplay::qualityLevel)
        .Field("deltaTime", &FPSDisplay::deltaTime);
    eng::Registry::Component<FpsDisplay>("FpsDisplay").Field("deltaTime", &FpsDisplay::deltaTime);
}
