// Banner ads: the engine's service (sizes, the completion callback, the house banner's load,
// failure, replacement and destruction) and AdsManager's log lines, placement and lifetime.
#include <string>
#include <string_view>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/services/ads.h"
#include "engine/ui/ui.h"
#include "localization/multi_language_manager.h"
#include "platform/ads_manager.h"
#include "platform/house_banner_text.h"
#include "support/engine_fixture.h"

namespace {

// Coarse frames of 0.05 s keep the long waits short: 0.45 s is nine frames.
constexpr float kFrame = 1.0f / 20;

class AdsTest : public testsupport::EngineTest {
  protected:
    eng::BannerView* MakeView(std::string unit = "house-unit") {
        auto* v = eng::BannerView::Create(
            std::move(unit),
            eng::AdSize::CurrentOrientationAnchoredAdaptive(eng::AdSize::FullWidth),
            eng::AdPosition::Bottom);
        // Both handlers are attached before any load is asked for and count into the fixture, so
        // loaded and failed cover the views made here. The manager's own banner is checked through
        // the log instead.
        v->OnBannerAdLoaded.Subscribe(
            [this](eng::BannerView*, const eng::AdLoadedEventArgs&) { ++loaded; });
        v->OnBannerAdLoadFailed.Subscribe(
            [this](eng::BannerView*, const eng::AdFailedToLoadEventArgs& a) {
                ++failed;
                lastError = a;
            });
        return v;
    }
    // The unit id is set after the component is added, and the manager reads it only when a later
    // frame starts it. Tests therefore run at least one frame before they look at bannerAd.
    AdsManager* MakeManager(std::string unit) {
        eng::GameObject* go = scene().CreateGameObject("AdsManager");
        auto* m = go->AddComponent<AdsManager>();
        m->AdUnitId_Android = std::move(unit);
        return m;
    }
    int loaded = 0, failed = 0;
    eng::AdFailedToLoadEventArgs lastError;
};

TEST_F(AdsTest, AdaptiveSizeFollowsTheWidth) {
    struct Case {
        // The expected height is the smaller of the two shares, rounded. At 1080x1920, 8% of 1920
        // is 153.6, so 154; at 1080x2340 that share is 187.2, so 15% of 1080 wins with 162. A
        // request of 500 gives 75, one of 5000 is cut to the screen's 1080, and 0 is raised to 1
        // by 1.
        int sw, sh, request, w, h;
    };
    // Portrait: 8% of the height up to 9:18.75, then 15% of the width.
    const Case cases[] = {
        {1080, 1920, eng::AdSize::FullWidth, 1080, 154},
        {1080, 2340, eng::AdSize::FullWidth, 1080, 162},
        {1080, 2520, eng::AdSize::FullWidth, 1080, 162},
        {540, 960, eng::AdSize::FullWidth, 540, 77},
        {1920, 1080, eng::AdSize::FullWidth, 1920, 86},
        {1080, 1920, 500, 500, 75},
        {1080, 1920, 5000, 1080, 154},
        {1080, 1920, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " " +
                     std::to_string(c.request));
        // The size is computed from the screen as it is at the call, so the screen has to be set
        // first.
        eng::Screen::SetSize(c.sw, c.sh);
        EXPECT_EQ(eng::AdSize::CurrentOrientationAnchoredAdaptive(c.request),
                  (eng::AdSize{c.w, c.h}));
    }
}

TEST_F(AdsTest, InitialisationCompletesAtTheEndOfTheFrameNotInsideTheCall) {
    int calls = 0;
    eng::AdsInitializationStatus status;
    eng::Ads::Initialize([&](const eng::AdsInitializationStatus& s) {
        ++calls;
        status = s;
    });
    EXPECT_EQ(calls, 0);
    eng::Ads::Initialize({});  // an absent callback is fine
    Step();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(status.ready);
    EXPECT_EQ(status.ToString(), "house: ready (no advertising network; house banners only)");
    // A further frame shows that the callback is dropped after its one run.
    Step();
    EXPECT_EQ(calls, 1);
}

TEST_F(AdsTest, AHouseBannerLoadsAfterTheDelayInRealTimeAndShows) {
    eng::Time::SetTimeScale(0);  // a paused game still gets its banner
    eng::BannerView* v = MakeView();
    // The banner's object exists from the start but stays hidden until an ad has loaded, so an
    // empty strip never shows.
    EXPECT_FALSE(v->bannerRect()->gameObject()->activeSelf());
    v->LoadAd(eng::AdRequest::Builder().Build());
    EXPECT_TRUE(v->isLoading());
    // These two waits bracket the delay: nothing at 0.45 s, loaded by 0.55 s.
    RunFor(0.45f, kFrame);
    EXPECT_EQ(loaded, 0);
    RunFor(0.1f, kFrame);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(v->isLoaded());
    EXPECT_TRUE(v->bannerRect()->gameObject()->activeInHierarchy());
    EXPECT_EQ(v->label()->text, std::string(eng::Ads::HouseText()));
    eng::Time::SetTimeScale(1);
}

TEST_F(AdsTest, AnEmptyUnitIdFailsWithAReason) {
    eng::BannerView* v = MakeView("");
    v->LoadAd(eng::AdRequest::Builder().Build());
    EXPECT_EQ(failed, 0);  // reported later, never inside the call
    Step();
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(lastError.code, eng::AdErrorCode::InvalidRequest);
    EXPECT_EQ(lastError.ToString(),
              "LoadAdError(code=1, message=\"ad unit id is empty\", provider=house)");
    // Longer than the load delay, so a refused request that went on loading anyway would be
    // noticed.
    RunFor(1, kFrame);
    EXPECT_EQ(loaded, 0);
    EXPECT_FALSE(v->bannerRect()->gameObject()->activeSelf());
}

TEST_F(AdsTest, ANewRequestReplacesTheOneLoading) {
    eng::BannerView* v = MakeView();
    v->LoadAd(eng::AdRequest::Builder().AddKeyword("bricks").Build());
    RunFor(0.3f, kFrame);
    v->LoadAd(eng::AdRequest::Builder().Build());
    // Now 0.6 s after the first request, which would have loaded by this time, but only 0.3 s
    // after the second. A count of 0 shows that the first was dropped and the delay began again.
    RunFor(0.3f, kFrame);
    EXPECT_EQ(loaded, 0);
    RunFor(0.3f, kFrame);
    // Exactly one event for two requests: the replaced one reports neither success nor failure.
    EXPECT_EQ(loaded, 1);
}

TEST_F(AdsTest, DestroyRemovesTheBannerAndSilencesItsEvents) {
    eng::BannerView* v = MakeView();
    // This reference turns empty when the object is destroyed, which makes the moment of removal
    // visible.
    eng::Ref<eng::GameObject> obj(v->gameObject());
    v->LoadAd(eng::AdRequest::Builder().Build());
    v->Destroy();
    // Destroying twice is allowed and changes nothing.
    v->Destroy();
    EXPECT_TRUE(obj);  // removed at the end of the frame
    Step();
    EXPECT_FALSE(obj);
    // The load was pending when the view was destroyed; a second is enough for it to have fired.
    RunFor(1, kFrame);
    EXPECT_EQ(loaded + failed, 0);
}

TEST_F(AdsTest, HouseTextFallsBackToTheDefaultLine) {
    // The source is global and the call returns the one it replaces, which is kept so it can be
    // put back below.
    auto previous = eng::Ads::SetHouseTextSource([] { return std::string_view{}; });
    EXPECT_FALSE(eng::Ads::HouseText().empty());
    eng::Ads::SetHouseTextSource(previous);
    // With the earlier source back in place, the text is the game's own line for the current
    // language.
    EXPECT_EQ(eng::Ads::HouseText(), HouseBannerText(MultiLanguageManager::CurLang()));
}

// ---- AdsManager ---------------------------------------------------------------------------

TEST_F(AdsTest, ManagerLogsInitialisationAndTheLoadedBanner) {
    AdsManager* m = MakeManager("house-banner-1");
    Step();
    EXPECT_TRUE(m->bannerAd);
    EXPECT_EQ(m->bannerAd->adUnitId(), "house-banner-1");
    EXPECT_EQ(m->bannerAd->position(), eng::AdPosition::Bottom);
    EXPECT_EQ(log.Count(eng::LogLevel::Info,
                        "Ads service initialised, status: house: ready (no advertising network; "
                        "house banners only)"),
              1);
    RunFor(0.6f, kFrame);
    EXPECT_EQ(log.Count(eng::LogLevel::Info,
                        "OnAdsLoaded() args: AdLoaded(provider=house, size=1080x154)"),
              1);
    EXPECT_FALSE(log.Contains("OnAdsLoadFailed"));
    // Two more seconds without a second line in the log: one request is made for the component's
    // whole life.
    RunFor(2, kFrame);
    EXPECT_EQ(log.CountContaining("OnAdsLoaded()"), 1);  // no retry, no refresh
}

TEST_F(AdsTest, ManagerLogsAFailedLoadAndNeverAsksAgain) {
    MakeManager("");
    // An exact count of 1 after two seconds also rules out a retry, since a second failure would
    // log the same line again.
    RunFor(2, kFrame);
    EXPECT_EQ(log.Count(eng::LogLevel::Info,
                        "OnAdsLoadFailed() args: LoadAdError(code=1, message=\"ad unit id is "
                        "empty\", provider=house)"),
              1);
    EXPECT_FALSE(log.Contains("OnAdsLoaded"));
}

TEST_F(AdsTest, TheBannerGoesWithTheComponent) {
    struct Case {
        const char* name;
        float before;
    };
    // The two moments differ in what is left to clean up: after 1 s the banner is on screen, after
    // 0.1 s its request is still running.
    for (const Case& c : {Case{"after loading", 1.0f}, Case{"while loading", 0.1f}}) {
        SCOPED_TRACE(c.name);
        // Both cases share one log, so it is emptied to make the count at the end belong to this
        // case alone.
        log.Clear();
        AdsManager* m = MakeManager("unit");
        RunFor(c.before, kFrame);
        eng::Ref<eng::GameObject> banner(m->bannerAd->gameObject());
        scene().Destroy(m->gameObject());
        Step();
        EXPECT_FALSE(banner);
        RunFor(1, kFrame);
        // Loaded before the removal, the line appears once; removed while loading, it must not
        // appear even after another second.
        EXPECT_EQ(log.CountContaining("OnAdsLoaded()"), c.before > 0.5f ? 1 : 0);
    }
}

TEST_F(AdsTest, TheBannerGoesWithTheScene) {
    AdsManager* m = MakeManager("unit");
    RunFor(1, kFrame);
    eng::Ref<eng::BannerView> view = m->bannerAd;
    engine().LoadSceneNow("hello");
    EXPECT_FALSE(view);
    // Gives a callback left over from the old scene time to run, now that its view is gone.
    RunFor(1, kFrame);
}

TEST_F(AdsTest, TheBannerSpansTheBottomOfEveryPortraitScreen) {
    struct Case {
        int h;
        float bannerHeight;
    };
    // 9:16 to 9:21.
    for (const Case& c : {Case{1920, 154}, Case{2160, 162}, Case{2340, 162}, Case{2520, 162}}) {
        const int h = c.h;
        SCOPED_TRACE(h);
        eng::Engine::Options o;
        o.screenHeight = h;
        // The engine is started again for each height, so the banner is laid out for that screen
        // from the beginning.
        Restart(o);
        AdsManager* m = MakeManager("unit");
        RunFor(1, kFrame);
        ASSERT_TRUE(m->bannerAd && m->bannerAd->isLoaded());
        eng::Rect r = eng::RectTransformUtility::ScreenRect(m->bannerAd->bannerRect());
        EXPECT_NEAR(r.x, 0, 0.5f);
        // Screen points count upwards from the bottom, so y = 0 means the banner touches the lower
        // edge.
        EXPECT_NEAR(r.y, 0, 0.5f);
        EXPECT_NEAR(r.width, 1080, 0.5f);
        EXPECT_NEAR(r.height, c.bannerHeight, 0.5f);
        // Drawn above the game's canvases, and it takes the presses that land on it.
        EXPECT_TRUE(eng::EventSystem::IsPointerOverGameObject({540, 80}));
        // The two points suit all four heights: 80 lies inside even the lowest banner of 154, and
        // 170 lies above the tallest of 162.
        EXPECT_FALSE(eng::EventSystem::IsPointerOverGameObject({540, 170}));
    }
}

TEST_F(AdsTest, TheBannerLineFollowsTheCurrentLanguage) {
    eng::GameObject* lang = scene().CreateGameObject("Language");
    // Kept inactive until curLang is set, so the manager wakes with Chinese already chosen.
    lang->SetActive(false);
    auto* mgr = lang->AddComponent<MultiLanguageManager>();
    mgr->curLang = LanguageType::SC;
    lang->SetActive(true);
    AdsManager* m = MakeManager("unit");
    RunFor(1, kFrame);
    EXPECT_EQ(m->bannerAd->label()->text, std::string(HouseBannerText(LanguageType::SC)));
    MultiLanguageManager::SetCurLang(LanguageType::EN);
    // The label is checked one frame after the change, on the banner that is already showing; no
    // new ad is loaded for it.
    Step();
    EXPECT_EQ(m->bannerAd->label()->text, std::string(HouseBannerText(LanguageType::EN)));
    // If both languages had the same line, the checks above would pass without any change of text.
    EXPECT_NE(HouseBannerText(LanguageType::EN), HouseBannerText(LanguageType::SC));
}

TEST_F(AdsTest, ManagerIsRegisteredWithItsUnitIds) {
    const eng::TypeInfo* t = eng::Registry::Find("AdsManager");
    ASSERT_NE(t, nullptr);
    // The ids are looked up by their field names as strings, so renaming one in the class fails
    // here and not at compile time.
    EXPECT_NE(eng::Registry::FindField(*t, "AdUnitId_Android"), nullptr);
    EXPECT_NE(eng::Registry::FindField(*t, "AdUnitId_IOS"), nullptr);
}

TEST_F(AdsTest, IOSBuildsUseTheirOwnUnitId) {
    // The platform is set before the manager starts, since that is when it chooses between the
    // ids. The two ids differ, so a wrong choice shows.
    eng::Application::SetPlatform("iOS");
    AdsManager* m = MakeManager("android-unit");
    m->AdUnitId_IOS = "ios-unit";
    Step();
    EXPECT_EQ(m->bannerAd->adUnitId(), "ios-unit");
}

}  // namespace
