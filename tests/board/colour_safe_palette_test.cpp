// The colour-blind-safe brick palette: its colours stay apart under simulated protanopia,
// deuteranopia and tritanopia (and for normal sight), entry for entry with the normal palette,
// and a palette file whose two lists differ in length is refused naming the file and field.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board/brick_generate_config.h"
#include "engine/assets/data.h"
#include "support/engine_fixture.h"

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;
struct Lab {
    double l, a, b;
};

// Machado, Oliveira and Fernandes (2009), severity 1, on linear sRGB.
constexpr Matrix kProtanopia = {{{0.152286, 1.052583, -0.204868},
                                 {0.114503, 0.786281, 0.099216},
                                 {-0.003882, -0.048116, 1.051998}}};
constexpr Matrix kDeuteranopia = {{{0.367322, 0.860646, -0.227968},
                                   {0.280085, 0.672501, 0.047413},
                                   {-0.011820, 0.042940, 0.968881}}};
constexpr Matrix kTritanopia = {{{1.255528, -0.076749, -0.178779},
                                 {-0.078411, 0.930809, 0.147602},
                                 {0.004733, 0.691367, 0.303900}}};
constexpr Matrix kNormal = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

double Linear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

/// CIELAB (D65) of `c` as an eye of kind `m` sees it.
Lab Seen(const eng::Color& c, const Matrix& m) {
    const double in[3] = {Linear(c.r), Linear(c.g), Linear(c.b)};
    double rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = std::clamp(m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2], 0.0, 1.0);
    const double x = (0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2]) / 0.95047;
    const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
    const double z = (0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2]) / 1.08883;
    auto f = [](double t) {
        constexpr double d = 6.0 / 29.0;
        return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29.0;
    };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

/// The smallest CIE76 colour difference between two colours of `palette` as `m` sees them.
double SmallestDifference(const std::vector<eng::Color>& palette, const Matrix& m) {
    double smallest = 1e9;
    for (size_t i = 0; i < palette.size(); ++i)
        for (size_t j = i + 1; j < palette.size(); ++j) {
            const Lab p = Seen(palette[i], m), q = Seen(palette[j], m);
            smallest = std::min(smallest, std::hypot(p.l - q.l, p.a - q.a, p.b - q.b));
        }
    return smallest;
}

struct Sight {
    const char* name;
    const Matrix* m;
};
constexpr Sight kSights[] = {{"normal sight", &kNormal},
                             {"protanopia", &kProtanopia},
                             {"deuteranopia", &kDeuteranopia},
                             {"tritanopia", &kTritanopia}};

/// Colours this far apart in CIELAB read as different at a glance (a difference of about 2.3
/// is just noticeable side by side).
constexpr double kDistinct = 15.0;

using PaletteTest = testsupport::EngineTest;

TEST_F(PaletteTest, TheColourSafeBricksStayApartForTheCommonKindsOfColourBlindness) {
    const auto* palette = eng::DataLibrary::Get<BlockConfig>("BlockConfig");
    ASSERT_NE(palette, nullptr);
    ASSERT_EQ(palette->colourSafeList.size(), palette->colorList.size())
        << "entry for entry: a brick's colour is drawn over colorList's length";
    for (const Sight& s : kSights) {
        SCOPED_TRACE(s.name);
        EXPECT_GE(SmallestDifference(palette->colourSafeList, *s.m), kDistinct);
    }
    // The measure tells: the normal palette's blues and violets run together for a
    // deuteranope, which is why the choice exists.
    EXPECT_LT(SmallestDifference(palette->colorList, kDeuteranopia), kDistinct);
}

TEST_F(PaletteTest, APaletteWhoseColourSafeListHasAnotherLengthIsRefusedNamingTheField) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "assets");
    std::ofstream(dir.path() / "assets/ShortPalette.json")
        << R"({"type": "BlockConfig", "colorList": ["#FF0000", "#00FF00", "#0000FF"],)"
        << R"( "colourSafeList": ["#D55E00", "#56B4E9"]})";
    eng::Engine::Options o;
    o.headless = true;
    o.dataPath = dir.str();
    Restart(o);
    eng::DataLibrary::Clear();
    try {
        eng::DataLibrary::Get<BlockConfig>("ShortPalette");
        ADD_FAILURE() << "accepted";
    } catch (const eng::DataError& e) {
        EXPECT_EQ(e.file(), "assets/ShortPalette.json");
        EXPECT_EQ(e.path(), "colourSafeList");
        EXPECT_NE(std::string(e.what()).find("has 2 colours and colorList 3"), std::string::npos)
            << e.what();
    }
}

}  // namespace
