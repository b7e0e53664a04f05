// The screenshot key and its file names, and the behaviour-free capture components.
#include "platform/screen_shot.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "engine/assets/data.h"
#include "engine/render/screenshot.h"
#include "platform/capture.h"
#include "support/engine_fixture.h"

namespace {

namespace fs = std::filesystem;
using eng::LogLevel;

// Builds a calendar time from ordinary numbers: std::tm counts years from 1900 and months from 0,
// so 2026 and 1 are stored as 126 and 0. The value-initialised struct leaves the weekday, day of
// the year and daylight-saving flag at zero.
std::tm At(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// Swaps the off-screen writer for one that puts "png " and the requested superSize into a text
// file, so a test can count captures and read back their scale without a renderer. The writer is
// set through a static call and outlives the fixture object, so the destructor replaces it with an
// empty one.
class ScreenShotTest : public testsupport::EngineTest {
  protected:
    ScreenShotTest() {
        eng::ScreenCapture::SetOffscreenWriter([](const eng::ScreenshotRequest& r) {
            std::ofstream(r.path) << "png " << r.superSize;
            return true;
        });
        shot = scene().CreateGameObject("ScreenShot")->AddComponent<ScreenShot>();
    }
    ~ScreenShotTest() override { eng::ScreenCapture::SetOffscreenWriter({}); }
    // Press and release each get their own frame, because the component acts on the release. With
    // the two steps, the picture is on disk when this returns.
    void TapP() {
        engine().input().KeyDown("f12");
        Step();
        engine().input().KeyUp("f12");
        Step();
    }
    fs::path Folder() const { return userDir_.path() / "ScreenShots"; }
    // A missing folder gives an empty list; without the exists check, directory_iterator would
    // throw. The order of the entries is unspecified.
    std::vector<fs::path> Files() const {
        std::vector<fs::path> out;
        if (fs::exists(Folder()))
            for (const auto& e : fs::directory_iterator(Folder())) out.push_back(e.path());
        return out;
    }
    ScreenShot* shot = nullptr;
};

TEST(ScreenShotNameTest, NamesFollowTheLocalDateAndTimeOnA24HourClock) {
    struct Case {
        std::tm t;
        const char* name;
    } cases[] = {
        {At(2026, 1, 31, 17, 30, 5), "Shot_260131_173005.png"},
        {At(2026, 1, 31, 5, 30, 5), "Shot_260131_053005.png"},
        {At(2009, 12, 1, 0, 0, 0), "Shot_091201_000000.png"},
        {At(2030, 7, 4, 12, 59, 59), "Shot_300704_125959.png"},
    };
    // The first case packs 2026-01-31 17:30:05 into 260131 and 173005: a two-digit year, and every
    // field padded to two digits, so midnight reads 000000.
    for (const Case& c : cases) EXPECT_EQ(ScreenShot::FileNameFor(c.t), c.name);
    // Twelve hours apart at the same minute and second: two pictures, not one replaced.
    EXPECT_NE(ScreenShot::FileNameFor(At(2026, 1, 31, 5, 30, 5)),
              ScreenShot::FileNameFor(At(2026, 1, 31, 17, 30, 5)));
}

TEST_F(ScreenShotTest, ReleasingPSavesAPictureAndLogsTheSteps) {
    engine().input().KeyDown("f12");
    Step();
    EXPECT_TRUE(Files().empty());  // a press alone does nothing
    engine().input().KeyUp("f12");
    Step();
    auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    // The name comes from the clock, so only its shape can be checked. The optional number before
    // the extension allows for a name made distinct from an existing one.
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(Shot_\d{6}_\d{6}(_\d+)?\.png)"))) << name;
    const std::string folder = eng::ScreenCapture::FolderPath();
    // The count of 1 relies on matching whole messages, since the CreateDirectory() line below
    // contains this same text.
    EXPECT_EQ(log.Count(LogLevel::Info, "fullPath: " + folder), 1);
    EXPECT_EQ(log.Count(LogLevel::Info, "CreateDirectory() fullPath: " + folder), 1);
    EXPECT_EQ(log.Count(LogLevel::Info, "ScreenShot filePath: ScreenShots/" + name), 1);
    std::ifstream in(files[0]);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "png 1");
}

TEST_F(ScreenShotTest, ASecondShotWithTheFolderPresentCreatesNoFolderAndKeepsTheFirst) {
    shot->superSize = 2;
    TapP();
    TapP();
    // Both taps can fall within one second and so share a date and time, yet two files must
    // remain.
    EXPECT_EQ(Files().size(), 2u);
    EXPECT_EQ(log.CountContaining("CreateDirectory()"), 1);
    EXPECT_EQ(log.CountContaining("fullPath: "), 3);  // two "fullPath:" + one "CreateDirectory()"
    EXPECT_EQ(log.CountContaining("ScreenShot filePath: "), 2);
}

TEST_F(ScreenShotTest, OtherKeysAndADisabledComponentTakeNoPicture) {
    engine().input().KeyDown("o");
    Step();
    engine().input().KeyUp("o");
    Step();
    shot->SetEnabled(false);
    TapP();
    EXPECT_TRUE(Files().empty());
    // Not even the folder step was logged, so the key was ignored before any capture work began.
    EXPECT_FALSE(log.Contains("fullPath"));
}

TEST_F(ScreenShotTest, ARefusedCaptureLogsNoFilePath) {
    // No frame runs inside this loop, so the requests stay pending and fill the queue to its
    // limit; the shot after it is the one too many.
    for (size_t i = 0; i < eng::ScreenCapture::kMaxPending; ++i)
        ASSERT_TRUE(eng::ScreenCapture::CaptureScreenshot("fill" + std::to_string(i) + ".png"));
    EXPECT_FALSE(shot->TakeScreenshot());
    EXPECT_FALSE(log.Contains("ScreenShot filePath"));
    EXPECT_TRUE(log.Contains("already waiting"));
    // Runs a frame while the test writer is still installed, so the queued requests do not wait
    // until after the destructor has removed it.
    Step();
}

TEST_F(ScreenShotTest, CaptureComponentsCarryDefaultsAndDoNothing) {
    EXPECT_STREQ(ScreenShot::ScreenShots, "ScreenShots");
    EXPECT_EQ(shot->superSize, 1);
    EXPECT_STREQ(VideoCapture::FolderName, "ScreenShots");
    EXPECT_EQ(VideoCapture::ffmpegPath(), "");
    eng::GameObject* go = scene().CreateGameObject("Capture");
    auto* v = go->AddComponent<VideoCapture>();
    go->AddComponent<ShotCapture>();
    EXPECT_EQ(v->antiAliasing, 1);
    EXPECT_EQ(v->superSize, 1);
    Step(10);
    EXPECT_FALSE(v->recording);
    EXPECT_TRUE(v->frameQueue.empty());
    EXPECT_EQ(v->nativeLibrary, nullptr);
    EXPECT_TRUE(Files().empty());
    // The log must be wholly empty after ten frames, which also covers the fixture's own idle
    // ScreenShot.
    EXPECT_TRUE(log.entries().empty());
    // Registered with their designer fields, so scenes can name them.
    const eng::TypeInfo* t = eng::Registry::Find("VideoCapture");
    // Must stop the test on failure, as the field lookups below dereference the pointer.
    ASSERT_NE(t, nullptr);
    EXPECT_NE(eng::Registry::FindField(*t, "antiAliasing"), nullptr);
    EXPECT_NE(eng::Registry::FindField(*t, "superSize"), nullptr);
    EXPECT_NE(eng::Registry::Find("ShotCapture"), nullptr);
}

}  // namespace
