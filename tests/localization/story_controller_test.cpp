// The story dialogue box driven the way a player drives it: clicks at the box's screen point,
// real-time typing while the game is paused, paging, the continue indicator, the action run at
// the end, portraits and names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/assets/data.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "localization/dialogue/ui_layer_story_controller.h"
#include "localization/multi_language_manager.h"
#include "support/engine_fixture.h"

namespace {

using eng::GameObject;
using eng::Vector2;
using Olvane::DialogueSystem::ChaProfileConfig;
using Olvane::DialogueSystem::DialogueConfig;
using Olvane::DialogueSystem::DialogueConfigGroup;
using Olvane::DialogueSystem::DiglogueSingleConfig;
using Olvane::DialogueSystem::UILayer_StoryController;

// Story lines of the test tables (English, Chinese).
constexpr int kHello = 0;  // 12 characters
constexpr int kSecond = 1;
constexpr int kBob = 2;
constexpr int kTwoPage = 3;  // two lines of the one-line box: two pages

constexpr Vector2 kBoxPoint{540, 300};  // screen point inside the click area

// Each test gets fresh language tables, a hidden dialogue layer and two speakers. The tests then
// act only through ShowDialogue, clicks and frames, and read the result back from the layer's
// widgets.
class StoryControllerTest : public testsupport::EngineTest {
  protected:
    StoryControllerTest() {
        // The language table and the update event are statics that outlive a test, so they are
        // reset here and again in the destructor; otherwise one test's language and listeners
        // would leak into the next.
        MultiLanguageManager::langText = nullptr;
        MultiLanguageManager::LocalizationUpdate.Clear();
        // Stands in for real picture files: the two faces get known, different sizes, and for
        // other names false reports that the size is unknown. The portrait checks compare against
        // these numbers.
        eng::Pictures::SetSizeProvider([](const std::string& name, Vector2& size) {
            if (name == "face_a")
                size = {200, 240};
            else if (name == "face_b")
                size = {180, 180};
            else
                return false;
            return true;
        });
        MakeLanguageManager();
        MakeLayer();
        ann = Cha({"Ann", "安"}, "face_a");
        bob = Cha({"Bob", "鲍"}, "face_b");
    }
    ~StoryControllerTest() override {
        // The provider is global as well, so it is taken out before the next fixture runs.
        eng::Pictures::SetSizeProvider(nullptr);
        MultiLanguageManager::langText = nullptr;
        MultiLanguageManager::LocalizationUpdate.Clear();
    }

    void MakeLanguageManager() {
        // Builds one language's story table. A line's position in the list is its number, so
        // kHello to kTwoPage must keep the same order in both tables below.
        auto table = [](std::vector<std::string> story) {
            auto* t = eng::DataLibrary::CreateAsset<LanuageText>();
            t->storyStrings = std::move(story);
            return t;
        };
        GameObject* go = scene().CreateGameObject("MultiLanguageManager");
        // The object stays inactive until multiLanguages is filled, so the manager does not wake
        // with empty tables. English comes first and Chinese second, the same order as the names
        // given to Cha.
        go->SetActive(false);
        auto* m = go->AddComponent<MultiLanguageManager>();
        m->multiLanguages = {
            table({"Hello world!", "Second line.", "b says hi",
                   "The first line of this text fills the box and the rest goes on"}),
            table({"你好，世界！", "第二句。", "乙说你好",
                   "第一行字把框填满了然后剩下的字都到了下一页里去了"})};
        go->SetActive(true);
    }

    // Both anchors sit on the parent's lower left corner, so pos is measured from that corner and
    // size is the real width and height, whatever the size of the parent.
    GameObject* Rect(const char* name, GameObject* parent, Vector2 pos, Vector2 size) {
        GameObject* go = scene().CreateGameObject(name, parent->transform(), true);
        eng::RectTransform* rt = go->rectTransform();
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({0, 0});
        rt->SetAnchoredPosition(pos);
        rt->SetSizeDelta(size);
        return go;
    }

    // The layer as the scene loader builds it: fields set before the object wakes up.
    void MakeLayer() {
        GameObject* canvasGo = scene().CreateGameObject("Canvas", nullptr, true);
        canvasGo->AddComponent<eng::Canvas>();
        layerGo = scene().CreateGameObject("DialogueLayer", canvasGo->transform(), true);
        layerGo->SetActive(false);
        eng::RectTransform* lrt = layerGo->rectTransform();
        lrt->SetAnchorMin({0, 0});
        // Stretched over the whole canvas with no margin, so the children's positions measured
        // from its corner are also screen points. That is why kBoxPoint can serve both as the
        // box's position and as the click point.
        lrt->SetAnchorMax({1, 1});
        lrt->SetSizeDelta({0, 0});
        layer = layerGo->AddComponent<UILayer_StoryController>();
        GameObject* box = Rect("Box", layerGo, kBoxPoint, {1000, 400});
        box->AddComponent<eng::Image>();
        layer->_button = box->AddComponent<eng::Button>();
        // The portrait starts at 10 by 10 on purpose: a later size of 200 by 240 can then only
        // have come from the sprite.
        layer->protrait =
            Rect("Portrait", layerGo, {200, 700}, {10, 10})->AddComponent<eng::Image>();
        layer->playerName =
            Rect("Name", layerGo, {540, 460}, {600, 60})->AddComponent<eng::RichText>();
        // One line of 36-unit text per page.
        eng::RichText* text =
            Rect("Text", layerGo, {540, 300}, {900, 50})->AddComponent<eng::RichText>();
        text->overflowMode = eng::TextOverflowModes::Page;
        layer->dialogue = text;
        layer->arrowTip = Rect("ArrowTip", layerGo, {980, 140}, {40, 40});
        // Waking the layer makes it hide itself again, so every test begins with the box closed.
        layerGo->SetActive(true);
    }

    static ChaProfileConfig* Cha(std::vector<std::string> names, std::string icon) {
        auto* c = eng::DataLibrary::CreateAsset<ChaProfileConfig>();
        c->names = std::move(names);
        c->chaIcon = std::move(icon);
        return c;
    }
    // Line numbers become Enum_Story values, which pick entries of storyStrings. An empty list is
    // allowed and gives a speaker with nothing to say.
    static DiglogueSingleConfig Speaker(ChaProfileConfig* cha, std::vector<int> lines) {
        DiglogueSingleConfig s;
        s.chaConfig = cha;
        for (int l : lines) s.textArrays.push_back(static_cast<Enum_Story>(l));
        return s;
    }
    // Wraps the speakers in a group of one and prepares that conversation directly. The group's
    // dialogueIndex plays no part here; the tests of handing out build their own group.
    DialogueConfig* Conversation(std::vector<DiglogueSingleConfig> speakers) {
        auto* g = eng::DataLibrary::CreateAsset<DialogueConfigGroup>();
        g->dialogueConfigs.resize(1);
        g->dialogueConfigs[0].dialogueConfigs = std::move(speakers);
        return g->dialogueConfigs[0].Init();
    }
    void ClickBox() { Click(kBoxPoint.x, kBoxPoint.y); }
    /// The characters of the box's text that are drawn now.
    std::string Visible() const {
        const eng::RichText* t = layer->dialogue.get();
        // The limit can be larger than the text once a page is complete, so it is cut to the
        // text's length. Both numbers count characters: 2 of the Chinese greeting gives its first
        // two characters, which are six bytes.
        const int n = std::min(t->maxVisibleCharacters, eng::Utf8::Length(t->text));
        return eng::Utf8::Substring(t->text, 0, n);
    }
    bool Shown() const { return layerGo->activeSelf(); }
    bool ArrowShown() const { return layer->arrowTip->activeSelf(); }
    /// Runs frames until the page is typed (at most `seconds`).
    void FinishTyping(float seconds = 5) {
        // The time limit keeps a page that never ends from hanging the run. At 5 seconds the loop
        // gives up after about 300 frames, and the checks that follow then fail.
        for (float t = 0; t < seconds && layer->CurPagePlaying(); t += 1.0f / 60) Step(1);
    }

    GameObject* layerGo = nullptr;
    UILayer_StoryController* layer = nullptr;
    ChaProfileConfig* ann = nullptr;
    ChaProfileConfig* bob = nullptr;
};

TEST_F(StoryControllerTest, LayerStartsHidden) {
    // MakeLayer switched the object on, so being hidden here means the layer turned itself off
    // after registering as the instance.
    EXPECT_EQ(UILayer_StoryController::Instance(), layer);
    EXPECT_FALSE(Shown());
}

TEST_F(StoryControllerTest, TypesThirtyCharactersASecondOfRealTimeWhileTheGameIsPaused) {
    eng::Time::SetTimeScale(0);
    layer->ShowDialogue(Conversation({Speaker(ann, {kHello})}), nullptr);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(layer->curPageStr, "Hello world!");
    EXPECT_EQ(Visible(), "H") << "the first character shows at once";
    EXPECT_TRUE(layer->CurPagePlaying());
    EXPECT_FALSE(ArrowShown());
    // Character i appears i/30 s after the start: two frames of 1/60 s per character.
    Step(21);  // 0.35 s
    // Characters 0 to 10 are due by 10/30 s = 0.333 s and character 11 only at 0.367 s, so eleven
    // are visible at 0.35 s.
    EXPECT_EQ(Visible(), "Hello world");
    Step(1);  // 11/30 s: the twelfth character
    EXPECT_EQ(Visible(), "Hello world!");
    // All twelve characters are out, yet the page counts as playing until one more character's
    // time has passed: 12/30 s = 0.4 s, which is frame 24 (21 + 1 + 1 + 1).
    EXPECT_TRUE(layer->CurPagePlaying());
    Step(1);
    EXPECT_FALSE(ArrowShown()) << "the wait after the last character is not over";
    Step(1);  // 0.4 s
    EXPECT_FALSE(layer->CurPagePlaying());
    EXPECT_TRUE(ArrowShown());
    EXPECT_EQ(eng::Time::time(), 0.0f) << "no game time passed";
}

TEST_F(StoryControllerTest, ClickCompletesTheTypingPageAndTheNextClickMovesOn) {
    // Speakers take turns: Ann's first line, Bob's line, Ann's second line.
    layer->ShowDialogue(Conversation({Speaker(ann, {kHello, kSecond}), Speaker(bob, {kBob})}),
                        nullptr);
    EXPECT_EQ(layer->playerName->text, "Ann");
    EXPECT_EQ(layer->protrait->sprite, "face_a");
    EXPECT_EQ(layer->protrait->rectTransform()->size(), (Vector2{200, 240}));
    Step(3);
    ClickBox();
    EXPECT_EQ(Visible(), "Hello world!") << "the whole page at once";
    EXPECT_FALSE(layer->CurPagePlaying());
    EXPECT_TRUE(ArrowShown());
    // Half a second without input: a finished page must wait for a click and not move on by
    // itself.
    Step(30);
    EXPECT_EQ(layer->playerName->text, "Ann") << "a completing click does nothing more";
    ClickBox();
    EXPECT_EQ(layer->playerName->text, "Bob");
    EXPECT_EQ(layer->protrait->sprite, "face_b");
    EXPECT_EQ(layer->protrait->rectTransform()->size(), (Vector2{180, 180}));
    EXPECT_TRUE(layer->CurPagePlaying());
    EXPECT_EQ(layer->curPageStr, "b says hi");
    FinishTyping();
    ClickBox();
    EXPECT_EQ(layer->playerName->text, "Ann");
    EXPECT_EQ(layer->curPageStr, "Second line.");
    // Each line shown counts as one step: Ann's first, Bob's, then Ann's second makes 3.
    EXPECT_EQ(layer->_dialogueConfig->DialogueCurStep(), 3);
}

TEST_F(StoryControllerTest, TwoPageLineNeedsTwoPagesAndClicksBeforeTheNextSpeaker) {
    // Checks the premise first. If the font or the box size changed so that the text fitted on one
    // page, the clicks below would be testing something else.
    ASSERT_EQ(layer->dialogue
                  ->GetTextInfo("The first line of this text fills the box and the rest goes on")
                  .pageCount,
              2);
    layer->ShowDialogue(Conversation({Speaker(ann, {kTwoPage}), Speaker(bob, {kBob})}), nullptr);
    FinishTyping();
    const std::string page1 = layer->dialogue->text;
    // A match at position 0 means the page starts with these words; where the page ends depends on
    // the font, so that is not fixed here.
    EXPECT_EQ(page1.rfind("The first line", 0), 0u);
    ClickBox();
    EXPECT_TRUE(layer->CurPagePlaying()) << "the second page types";
    EXPECT_EQ(layer->playerName->text, "Ann");
    FinishTyping();
    // The text widget holds only the current page, so the two pages joined must give back the
    // whole line, with no character lost or repeated at the break.
    EXPECT_EQ(page1 + layer->dialogue->text,
              "The first line of this text fills the box and the rest goes on");
    ClickBox();
    EXPECT_EQ(layer->playerName->text, "Bob");
}

TEST_F(StoryControllerTest, LastClickHidesTheLayerAndRunsPostActionExactlyOnce) {
    int post = 0;
    layer->ShowDialogue(Conversation({Speaker(ann, {kHello})}), [&] { ++post; });
    FinishTyping();
    // Typing to the end is not enough to finish the conversation; only the click on the last page
    // closes it.
    EXPECT_EQ(post, 0);
    ClickBox();
    EXPECT_FALSE(Shown());
    EXPECT_EQ(post, 1);
    ClickBox();  // nothing is there any more
    // Closing a layer that is already closed must not run the action a second time.
    layer->OnCloseDialogue();
    Step(10);
    EXPECT_EQ(post, 1);
}

TEST_F(StoryControllerTest, ExhaustedGroupRunsPostActionAtOnceAndNeverShowsTheLayer) {
    auto* g = eng::DataLibrary::CreateAsset<DialogueConfigGroup>();
    g->dialogueConfigs.resize(1);
    g->dialogueConfigs[0].dialogueConfigs = {Speaker(ann, {kHello})};
    g->dialogueIndex = 1;  // given out already
    std::vector<std::string> calls;
    layer->ShowDialogue(
        g, [&] { calls.push_back("pre"); }, [&] { calls.push_back("post"); });
    // Both actions have run by the time ShowDialogue returns, and in this order, although there
    // was nothing to show between them.
    EXPECT_EQ(calls, (std::vector<std::string>{"pre", "post"}));
    EXPECT_FALSE(Shown());
    // A missing group is treated like an exhausted one: the post action still runs, which makes
    // the third call.
    layer->ShowDialogue(static_cast<DialogueConfigGroup*>(nullptr), nullptr,
                        [&] { calls.push_back("post"); });
    EXPECT_EQ(calls.size(), 3u);
    layer->ShowDialogue(g, nullptr, nullptr);  // nothing to give and nothing to run
    EXPECT_FALSE(Shown());
}

TEST_F(StoryControllerTest, GroupHandsOutItsConversationAndAdvances) {
    auto* g = eng::DataLibrary::CreateAsset<DialogueConfigGroup>();
    g->dialogueConfigs.resize(2);
    g->dialogueConfigs[0].dialogueConfigs = {Speaker(ann, {kHello})};
    g->dialogueConfigs[1].dialogueConfigs = {Speaker(bob, {kBob})};
    int post = 0;
    layer->ShowDialogue(g, nullptr, [&] { ++post; });
    // The index moves on when the conversation is handed out, not when it closes, so a box still
    // open already counts as given.
    EXPECT_EQ(g->dialogueIndex, 1);
    EXPECT_EQ(layer->playerName->text, "Ann");
    // The first click completes the page that is being typed, the second closes the conversation.
    ClickBox();
    ClickBox();
    EXPECT_EQ(post, 1);
    layer->ShowDialogue(g, nullptr, [&] { ++post; });
    EXPECT_EQ(layer->playerName->text, "Bob");
}

TEST_F(StoryControllerTest, SpeedZeroWaitsAfterTheFirstCharacterUntilAClick) {
    layer->dialogueSpeed = 0;
    layer->ShowDialogue(Conversation({Speaker(ann, {kHello})}), nullptr);
    // Far longer than the 0.4 s the line takes at normal speed, so the missing characters are not
    // just late.
    RunFor(3);
    EXPECT_EQ(Visible(), "H");
    // The page still counts as playing, and because of that the click below completes it instead
    // of moving on.
    EXPECT_TRUE(layer->CurPagePlaying());
    ClickBox();
    EXPECT_EQ(Visible(), "Hello world!");
    EXPECT_TRUE(ArrowShown());
}

TEST_F(StoryControllerTest, NamesAndLinesFollowTheLanguage) {
    MultiLanguageManager::SetCurLang(LanguageType::SC);
    layer->ShowDialogue(Conversation({Speaker(ann, {kHello})}), nullptr);
    EXPECT_EQ(layer->playerName->text, "安");
    EXPECT_EQ(layer->curPageStr, "你好，世界！");
    // Two frames are 1/30 s, when the second character is due. Each takes three bytes in UTF-8, so
    // a count of bytes would show less than one character.
    Step(2);
    EXPECT_EQ(Visible(), "你好") << "typing counts characters, not bytes";
}

TEST_F(StoryControllerTest, ConversationWithoutSpeakersIsReportedAndClosesAtOnce) {
    int post = 0;
    // No frame is run after this call: the report, the hiding and the post action all happen
    // inside it.
    layer->ShowDialogue(Conversation({}), [&] { ++post; });
    EXPECT_TRUE(log.Contains("the conversation has no speakers"));
    EXPECT_FALSE(Shown());
    EXPECT_EQ(post, 1);
}

TEST_F(StoryControllerTest, SpeakerWithoutALineAtItsTurnGetsAnEmptyPageAndAReport) {
    // Not well formed: the second speaker has nothing at its turn.
    layer->ShowDialogue(Conversation({Speaker(ann, {kHello, kSecond}), Speaker(bob, {})}), nullptr);
    // The first click completes Ann's line and the second gives the turn to Bob, whose list is
    // empty.
    ClickBox();
    ClickBox();
    EXPECT_TRUE(log.Contains("not well formed"));
    EXPECT_EQ(layer->curPageStr, "");
    // An empty page has nothing to type, so it is finished at once and the player is not left
    // waiting.
    EXPECT_FALSE(layer->CurPagePlaying());
}

TEST_F(StoryControllerTest, ShowingReplacesCodeListenersOfTheButtonAndKeepsDataBoundOnes) {
    int data = 0, stale = 0;
    GameObject* probe = scene().CreateGameObject("Probe");
    // A persistent call is the kind of listener that comes with the button's data, while
    // AddListener adds one from code. Only the second kind may be dropped when the box opens.
    eng::ButtonClickedEvent::PersistentCall bound;
    bound.target = probe;
    bound.call = [&](eng::Object*) { ++data; };
    layer->_button->onClick.AddPersistentListener(bound);
    layer->_button->onClick.AddListener([&] { ++stale; });
    layer->ShowDialogue(Conversation({Speaker(ann, {kHello})}), nullptr);
    // Shown twice because handlers could pile up. With two of them, one click would complete the
    // page and also move on.
    layer->ShowDialogue(Conversation({Speaker(ann, {kHello})}), nullptr);
    EXPECT_EQ(layer->_button->onClick.GetRuntimeListenerCount(), 1);
    ClickBox();
    EXPECT_EQ(data, 1);
    EXPECT_EQ(stale, 0);
    EXPECT_FALSE(layer->CurPagePlaying()) << "the bound handler completed the page";
}

}  // namespace
