#include "platform/fps_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/assets/data.h"
#include "engine/core/application.h"
#include "engine/core/time.h"
#include "engine/ui/ui_text_layout.h"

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

// The widest text each overlay can show, for the shared row: every readout and timing has at
// most these digits.
constexpr std::string_view kWidestReadout = "  FPS: 999 ";
constexpr std::string_view kWidestTiming = "1000.0 ms(999 fps)";
constexpr std::string_view kQualityPrefix = "QualityLevel: ";

// Width of a one-line text at font size 1 in the current metric model.
float UnitWidth(std::string_view text) {
    float w = 0;
    for (size_t i = 0; i < text.size();) {
        int len = 1;
        w += eng::TextMetrics::Advance(eng::Utf8::DecodeAt(text, i, len), 1, false);
        i += static_cast<size_t>(len);
    }
    return w;
}

}  // namespace

// ---- OverlayRow ---------------------------------------------------------------------------

OverlayRow OverlayRow::In(const eng::Rect& band) {
    float widestName = 0;
    for (const std::string& name : eng::QualitySettings::names())
        widestName = std::max(widestName, UnitWidth(name));
    const float readout = UnitWidth(kWidestReadout), timing = UnitWidth(kWidestTiming),
                quality = UnitWidth(kQualityPrefix) + widestName;
    // Three spaces of at least half a line each: between the texts and after the last.
    constexpr float kMinSpace = 0.5f;
    const float fit = band.width / (readout + timing + quality + 3 * kMinSpace);
    OverlayRow row;
    row.fontSize = static_cast<int>(std::floor(std::min(band.height, fit)));
    if (row.fontSize <= 0) {
        row.fontSize = 0;
        return row;
    }
    // Whole pixels: each slot rounded up, so a text measured in another order still fits.
    const auto font = static_cast<float>(row.fontSize);
    const float wr = std::ceil(font * readout), wt = std::ceil(font * timing),
                wq = std::ceil(font * quality);
    const float space = std::floor((band.width - wr - wt - wq) / 3);
    const float y = band.y + std::floor((band.height - font) / 2);
    row.readout = {band.x, y, wr, font};
    row.timing = {row.readout.xMax() + space, y, wt, font};
    row.quality = {row.timing.xMax() + space, y, wq, font};
    return row;
}

bool OverlayRow::InArea(const eng::RectTransform* area, OverlayRow& row) {
    if (!area) return false;
    // The interface's rectangles have their origin at the bottom left, the labels at the top.
    eng::Rect r = eng::RectTransformUtility::ScreenRect(area);
    r.y = static_cast<float>(eng::Screen::height()) - r.yMax();
    row = In(r);
    return row.fontSize > 0;
}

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
    FormatReadout(text_, deltaTime);
    if (OverlayRow row; OverlayRow::InArea(area.get(), row)) {
        eng::GUIStyle style = mStyle;
        style.fontSize = row.fontSize;
        eng::GUI::Label(row.readout, text_, style);
        return;
    }
    eng::GUI::Label(ReadoutRect(eng::Screen::width(), eng::Screen::height()), text_, mStyle);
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
    eng::Rect timingRect = TimingRect(w, h), qualityRect = QualityRect(w, h);
    if (OverlayRow row; OverlayRow::InArea(area.get(), row)) {
        style.fontSize = row.fontSize;
        timingRect = row.timing;
        qualityRect = row.quality;
    }
    FormatTiming(timing_, deltaTime);
    eng::GUI::Label(timingRect, timing_, style);
    FormatQuality(quality_);
    eng::GUI::Label(qualityRect, quality_, style);
}

BB_REGISTER_TYPES(RegisterFpsDisplays) {
    eng::Registry::Component<FPSDisplay>("FPSDisplay")
        .Field("targetFps", &FPSDisplay::targetFps, eng::InRange(1, 1000))
        .Field("qualityLevel", &FPSDisplay::qualityLevel)
        .Field("deltaTime", &FPSDisplay::deltaTime)
        .Field("area", &FPSDisplay::area);
    eng::Registry::Component<FpsDisplay>("FpsDisplay")
        .Field("deltaTime", &FpsDisplay::deltaTime)
        .Field("area", &FpsDisplay::area);
}
