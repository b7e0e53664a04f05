#include "platform/fps_display.h"

#include <cmath>
#include <cstdio>

#include "engine/assets/data.h"
#include "engine/core/application.h"
#include "engine/core/time.h"

namespace {

constexpr float kSmoothing = 0.1f;

// `value` with `decimals` digits after the point, rounded half away from zero; infinities
// read "∞" (or "-∞") and a NaN reads "NaN". Appends to `out`.
void AppendFixed(std::string& out, double value, int decimals) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "\u221E" : "-\u221E";
        return;
    }
    const double scale = decimals == 0 ? 1.0 : std::pow(10.0, decimals);
    double r = std::round(value * scale) / scale;
    if (r == 0) r = 0;  // no "-0"
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, r);
    out += buf;
}

double Rate(float deltaTime) {
    return 1.0 / static_cast<double>(deltaTime);
}

}  // namespace

// ---- FPSDisplay ---------------------------------------------------------------------------

void FPSDisplay::Awake() {
    mStyle = eng::GUIStyle{};
    mStyle.alignment = eng::TextAnchor::UpperLeft;
    mStyle.normal.background.clear();
    mStyle.fontSize = 25;
    mStyle.normal.textColor = eng::Color{0, 1, 0, 1};
    eng::Application::SetTargetFrameRate(targetFps);
    eng::QualitySettings::SetQualityLevel(qualityLevel);
}

void FPSDisplay::Update() {
    deltaTime += (eng::Time::deltaTime() - deltaTime) * kSmoothing;
}

void FPSDisplay::FormatReadout(std::string& out, float dt) {
    out.assign("  FPS: ");
    AppendFixed(out, Rate(dt), 0);
    out += ' ';
}

void FPSDisplay::OnGUI() {
    const int w = eng::Screen::width(), h = eng::Screen::height();
    FormatReadout(text_, deltaTime);
    eng::GUI::Label({0, 0, static_cast<float>(w), static_cast<float>(h * 2 / 100)}, text_, mStyle);
}

// ---- FpsDisplay ---------------------------------------------------------------------------

void FpsDisplay::Update() {
    deltaTime += (eng::Time::unscaledDeltaTime() - deltaTime) * kSmoothing;
}

void FpsDisplay::FormatTiming(std::string& out, float dt) {
    out.clear();
    AppendFixed(out, static_cast<double>(dt) * 1000.0, 1);
    out += " ms(";
    AppendFixed(out, Rate(dt), 0);
    out += " fps)";
}

void FpsDisplay::FormatQuality(std::string& out) {
    const auto& names = eng::QualitySettings::names();
    const int level = eng::QualitySettings::GetQualityLevel();
    out.assign("QualityLevel: ");
    if (level >= 0 && level < static_cast<int>(names.size())) out += names[level];
}

void FpsDisplay::OnGUI() {
    const int w = eng::Screen::width(), h = eng::Screen::height();
    eng::GUIStyle style;
    style.alignment = eng::TextAnchor::UpperLeft;
    style.fontSize = h / 50;
    style.normal.textColor = eng::Color{1, 1, 1, 1};
    const float width = static_cast<float>(w), height = static_cast<float>(h / 40);
    FormatTiming(timing_, deltaTime);
    eng::GUI::Label({0, 0, width, height}, timing_, style);
    FormatQuality(quality_);
    eng::GUI::Label({static_cast<float>(w / 2), 0, width, height}, quality_, style);
}

BB_REGISTER_TYPES(RegisterFpsDisplays) {
    eng::Registry::Component<FPSDisplay>("FPSDisplay")
        .Field("targetFps", &FPSDisplay::targetFps, eng::InRange(1, 1000))
        .Field("qualityLevel", &FPSDisplay::qualityLevel)
        .Field("deltaTime", &FPSDisplay::deltaTime);
    eng::Registry::Component<FpsDisplay>("FpsDisplay").Field("deltaTime", &FpsDisplay::deltaTime);
}
