// Language manager and localized labels: language switch, fallbacks, index wrap, start-up
// order, and the two language tables shipped in data/.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "engine/assets/data.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "localization/localized_components.h"
#include "localization/multi_language_manager.h"
#include "support/engine_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// A label subscribes to LocalizationUpdate while it is enabled, and the manager raises that event
// at start-up and on a language change; the label then fetches its text by id from the current
// table. Activation triggers the first fetch, so the helpers can hold an object inactive until its
// fields are set.
class LocalizationTest : public testsupport::EngineTest {
  protected:
    LocalizationTest() { ResetStatics(); }
    // Labels may still be subscribed when a test ends. This drops them from the event before
    // EngineTest is torn down.
    ~LocalizationTest() override { ResetStatics(); }

    // The table and the event are program-wide; every test starts without them.
    static void ResetStatics() {
        MultiLanguageManager::langText = nullptr;
        MultiLanguageManager::LocalizationUpdate.Clear();
    }

    static LanuageText* Table(Strings texts, Strings story = {}) {
        auto* t = eng::DataLibrary::CreateAsset<LanuageText>();
        t->texts = std::move(texts);
        t->storyStrings = std::move(story);
        return t;
    }
    // Fields are set before the object is activated, as the scene loader does.
    MultiLanguageManager* MakeManager(LanguageType lang, std::vector<LanuageText*> tables) {
        eng::GameObject* go = scene().CreateGameObject("MultiLanguageManager");
        go->SetActive(false);
        auto* m = go->AddComponent<MultiLanguageManager>();
        m->curLang = lang;
        // A table's position in the list is its language value. Passing just {en} therefore leaves
        // SC, value 1, without a table.
        for (LanuageText* t : tables) m->multiLanguages.emplace_back(t);
        go->SetActive(true);
        return m;
    }
    // Builds the label before its localizer and activates the object last. A caller that needs a
    // textId or sprites in place for the first refresh passes false, sets them and activates the
    // object itself; otherwise the localizer starts with its default id, which reads entry 0.
    template <class Label, class Localizer>
    Label* MakeLabel(Localizer** out, bool active = true) {
        eng::GameObject* go = scene().CreateGameObject("label", nullptr, true);
        go->SetActive(false);
        auto* label = go->AddComponent<Label>();
        *out = go->AddComponent<Localizer>();
        go->SetActive(active);
        return label;
    }
    template <class Localizer>
    eng::Text* UiLabel(Enum_Localization id, bool active = true) {
        Localizer* loc = nullptr;
        // Created inactive whatever the caller asked for, because the id must be in place before
        // the first enabling. The requested state is applied at the end.
        eng::Text* t = MakeLabel<eng::Text, Localizer>(&loc, false);
        loc->textId = id;
        t->gameObject()->SetActive(active);
        return t;
    }

    // Entry 2 is empty on purpose, for the fallback test. The four texts cover ids 0 to 3 without
    // wrapping, and the two story lines cover story ids 0 and 1.
    LanuageText* en = Table({"Quit", "Restart", "", "Best"}, {"Hello", "Bye"});
    LanuageText* sc = Table({"退出", "重新开始", "", "最高分"}, {"你好", "再见"});
};

// One label of each kind is subscribed, so a single SetCurLang call has to reach them all. The
// manager comes first, which is why the labels already show SC text before the switch.
TEST_F(LocalizationTest, LanguageSwitchRewritesEveryEnabledLabelInTheSameFrame) {
    MakeManager(LanguageType::SC, {en, sc});
    eng::Text* plain = UiLabel<LocalizationText>(Enum_Localization::restart_1);
    LocalizationRichText* richLoc = nullptr;
    auto* rich = MakeLabel<eng::RichText, LocalizationRichText>(&richLoc, false);
    richLoc->textId = Enum_Localization::record_3;
    rich->gameObject()->SetActive(true);
    LocalizationText* meshLoc = nullptr;
    auto* mesh = MakeLabel<eng::TextMesh, LocalizationText>(&meshLoc);
    LocalizationStoryRichText* storyLoc = nullptr;
    auto* story = MakeLabel<eng::RichText, LocalizationStoryRichText>(&storyLoc, false);
    // Story ids index the separate story list, so id 1 gives "再见" and not "重新开始".
    storyLoc->textId = static_cast<Enum_Story>(1);
    story->gameObject()->SetActive(true);
    LocalizationUiSprite* spriteLoc = nullptr;
    auto* image = MakeLabel<eng::Image, LocalizationUiSprite>(&spriteLoc, false);
    spriteLoc->localizationSprites = {"title_en", "title_sc"};
    image->gameObject()->SetActive(true);
    // Disabled in two ways: the component, and the object.
    LocalizationText* offLoc = nullptr;
    auto* off = MakeLabel<eng::Text, LocalizationText>(&offLoc);
    // This component was enabled once and has already fetched a text, so the test remembers that
    // text and expects it to stay. The hidden label below was never active, so its text is still
    // empty.
    offLoc->SetEnabled(false);
    eng::Text* hidden = UiLabel<LocalizationText>(Enum_Localization::restart_1, false);

    EXPECT_EQ(MultiLanguageManager::CurLang(), LanguageType::SC);
    EXPECT_EQ(plain->text, "重新开始");
    EXPECT_EQ(rich->text, "最高分");
    EXPECT_EQ(mesh->text, "退出");
    EXPECT_EQ(story->text, "再见");
    EXPECT_EQ(image->sprite, "title_sc");
    const std::string offBefore = off->text;

    const int frame = eng::Time::frameCount();
    MultiLanguageManager::SetCurLang(LanguageType::EN);
    // No frame is run between the switch and the checks: the labels are rewritten inside the
    // SetCurLang call itself.
    EXPECT_EQ(eng::Time::frameCount(), frame);
    EXPECT_EQ(MultiLanguageManager::CurLang(), LanguageType::EN);
    EXPECT_EQ(plain->text, "Restart");
    EXPECT_EQ(rich->text, "Best");
    EXPECT_EQ(mesh->text, "Quit");
    EXPECT_EQ(story->text, "Bye");
    EXPECT_EQ(image->sprite, "title_en");
    EXPECT_EQ(off->text, offBefore);
    EXPECT_EQ(hidden->text, "");

    // Enabling again catches up with the current language at once.
    offLoc->SetEnabled(true);
    // The disabled label missed the event, so enabling it has to fetch the text again and not just
    // subscribe.
    EXPECT_EQ(off->text, "Quit");
    hidden->gameObject()->SetActive(true);
    EXPECT_EQ(hidden->text, "Restart");
}

// Three different gaps lead to the same fallback: an empty string at index 2, a table of length
// zero, where an id cannot be wrapped, and language value 1 with a list of one table. The last
// case shows that a present entry wins over the fallback.
TEST_F(LocalizationTest, EmptyEntryTableOrMissingTableShowsTheFallback) {
    struct Case {
        const char* name;
        std::vector<LanuageText*> tables;
        LanguageType lang;
        Enum_Localization id;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"empty string", {en}, LanguageType::EN, Enum_Localization::game_over_2, "fallback"},
        {"empty table", {Table({})}, LanguageType::EN, Enum_Localization::quit_0, "fallback"},
        {"no table for the language",
         {en},
         LanguageType::SC,
         Enum_Localization::quit_0,
         "fallback"},
        {"present entry", {en}, LanguageType::EN, Enum_Localization::quit_0, "Quit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The current table outlives its manager, so without this reset the case with no table for
        // its language could still read the previous case's table.
        ResetStatics();
        // The previous case's manager has to go before a new one is made, so that Instance()
        // refers to the manager under test.
        if (MultiLanguageManager* old = MultiLanguageManager::Instance())
            scene().DestroyImmediate(old->gameObject());
        MakeManager(c.lang, c.tables);
        LocalizationText* loc = nullptr;
        eng::Text* label = MakeLabel<eng::Text, LocalizationText>(&loc, false);
        loc->textId = c.id;
        loc->fallbackText = "fallback";
        label->gameObject()->SetActive(true);
        EXPECT_EQ(label->text, c.expected);
    }
    // Just the SC case lacks a table, and it is reported once even though a manager refreshes its
    // labels twice while starting.
    EXPECT_EQ(log.CountContaining("MultiLanguageManager: no language table for language 1"), 1);
}

// An id is taken modulo the length of its list. With ten texts, 10 gives 0 and 11 gives 1; with
// three story lines, both 25 and 37 give 1. A table that is too short therefore shows a wrong text
// instead of the fallback.
TEST_F(LocalizationTest, IdsWrapAroundTheLengthOfTheTable) {
    Strings ten;
    for (int i = 0; i < 10; ++i) ten.push_back("t" + std::to_string(i));
    MakeManager(LanguageType::EN, {Table(ten, {"s0", "s1", "s2"})});
    const std::vector<std::pair<Enum_Localization, const char*>> labels = {
        {Enum_Localization::quit_0, "t0"},
        {Enum_Localization::resume_10, "t0"},
        {Enum_Localization::tutorial_11, "t1"},
    };
    for (auto [id, expected] : labels) EXPECT_EQ(MultiLanguageManager::GetText(id), expected);
    EXPECT_EQ(MultiLanguageManager::GetStoryText(Enum_Story::Mira_monologue_s3_06_25), "s1");
    EXPECT_EQ(MultiLanguageManager::GetStoryText(Enum_Story::Epilogue_37), "s1");

    // A wrapped id reaches the label too.
    eng::Text* label = UiLabel<LocalizationText>(Enum_Localization::tutorial_11);
    EXPECT_EQ(label->text, "t1");
}

TEST_F(LocalizationTest, LabelsEnabledBeforeTheManagerShowFallbackUntilItsInit) {
    // Without a manager the language reads as EN, yet there is no table, so GetText gives none.
    // Callers have to handle both.
    EXPECT_EQ(MultiLanguageManager::CurLang(), LanguageType::EN);
    EXPECT_EQ(MultiLanguageManager::GetText(Enum_Localization::quit_0), std::nullopt);
    MultiLanguageManager::SetCurLang(LanguageType::SC);  // no manager: nothing happens
    EXPECT_EQ(MultiLanguageManager::CurLang(), LanguageType::EN);

    eng::Text* early = UiLabel<LocalizationText>(Enum_Localization::quit_0);
    LocalizationRichText* richLoc = nullptr;
    eng::RichText* earlyRich = MakeLabel<eng::RichText, LocalizationRichText>(&richLoc);
    EXPECT_EQ(early->text, "default text");
    EXPECT_EQ(earlyRich->text, "default text");
    // Two labels were enabled but one line is expected, as the rich label does not log this
    // message.
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "LocalizationText OnEnable()"), 1);
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "UpdateTranslation() str: "), 1);

    // Drops the messages from the early enabling, so the counts below cover the manager's start
    // alone.
    log.Clear();
    MultiLanguageManager* m = MakeManager(LanguageType::SC, {en, sc});
    EXPECT_EQ(early->text, "退出");
    EXPECT_EQ(earlyRich->text, "退出");
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "MultiLanguageManager Init()"), 1);
    // Init and the manager's enabling each refresh the early label.
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "UpdateTranslation() str: 退出"), 2);

    // The table outlives the manager; the language falls back to EN.
    scene().DestroyImmediate(m->gameObject());
    EXPECT_EQ(MultiLanguageManager::Instance(), nullptr);
    EXPECT_EQ(MultiLanguageManager::CurLang(), LanguageType::EN);
    // CurLang() now says EN while the text is still Chinese, so without a manager the reported
    // language says nothing about which table is in use.
    EXPECT_EQ(MultiLanguageManager::GetText(Enum_Localization::quit_0), "退出");
}

TEST_F(LocalizationTest, DisabledAndDestroyedElementsLeaveTheEvent) {
    MakeManager(LanguageType::EN, {en, sc});
    // Counted after the manager exists, so whatever it subscribes itself is part of the base and
    // the differences below belong to the label alone.
    const int base = MultiLanguageManager::LocalizationUpdate.count();
    LocalizationText* loc = nullptr;
    eng::Text* label = MakeLabel<eng::Text, LocalizationText>(&loc);
    EXPECT_EQ(MultiLanguageManager::LocalizationUpdate.count(), base + 1);
    loc->SetEnabled(false);
    EXPECT_EQ(MultiLanguageManager::LocalizationUpdate.count(), base);
    // Enabled again first, so that the destruction is that of a subscribed component. Had its
    // handler stayed in the event, the switch at the end would call into a destroyed object.
    loc->SetEnabled(true);
    scene().DestroyImmediate(label->gameObject());
    EXPECT_EQ(MultiLanguageManager::LocalizationUpdate.count(), base);
    MultiLanguageManager::SetCurLang(LanguageType::SC);  // nothing left to touch
}

// The object has four localizers but nothing to write to. They are enabled at once and receive the
// language change, so both paths must cope with a missing target, and the sprite localizer must
// not add an image of its own.
TEST_F(LocalizationTest, MissingTargetsLeaveTheComponentWithoutEffect) {
    MakeManager(LanguageType::SC, {en, sc});
    eng::GameObject* bare = scene().CreateGameObject("bare", nullptr, true);
    auto* sprite = bare->AddComponent<LocalizationUiSprite>();
    sprite->localizationSprites = {"a", "b"};
    bare->AddComponent<LocalizationText>();
    bare->AddComponent<LocalizationRichText>();
    bare->AddComponent<LocalizationStoryRichText>();
    MultiLanguageManager::SetCurLang(LanguageType::EN);
    EXPECT_EQ(bare->GetComponent<eng::Image>(), nullptr);

    // An image without an entry for the language keeps its picture.
    LocalizationUiSprite* loc = nullptr;
    auto* image = MakeLabel<eng::Image, LocalizationUiSprite>(&loc, false);
    image->sprite = "keep";
    loc->localizationSprites = {"only_en"};
    image->gameObject()->SetActive(true);
    // Under EN, index 0 exists and replaces "keep". Under SC, index 1 is outside the list of one,
    // so the image stays as it was.
    EXPECT_EQ(image->sprite, "only_en");
    MultiLanguageManager::SetCurLang(LanguageType::SC);
    EXPECT_EQ(image->sprite, "only_en");
}

// ---- the shipped tables ------------------------------------------------------------------

template <class E>
void ExpectNamesNumberedInOrder(int count) {
    const auto& names = eng::EnumNames<E>::names();
    // A wrong count leaves the helper here, before the loop could index past the end of names.
    ASSERT_EQ(static_cast<int>(names.size()), count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(names[i].second, i);
        const std::string suffix = "_" + std::to_string(i);
        const std::string name = names[i].first;
        // The underscore keeps "_1" from matching a name that ends in "_11". The size test comes
        // first because the unsigned subtraction would wrap for a shorter name and make compare
        // throw; it also demands some text before the number.
        EXPECT_TRUE(name.size() > suffix.size() &&
                    name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            << name;
    }
}

// Other tests work out table positions from the number in an id's name, which holds only while
// names and values agree. A fatal failure in the first call ends just that helper, so the second
// enum is still checked.
TEST_F(LocalizationTest, IdNamesEndWithTheirValues) {
    ExpectNamesNumberedInOrder<Enum_Localization>(kLocalizationCount);
    ExpectNamesNumberedInOrder<Enum_Story>(kStoryCount);
}

TEST_F(LocalizationTest, BothShippedTablesHoldEveryEntry) {
    auto* enTable = eng::DataLibrary::Get<LanuageText>("LanguageText_EN");
    auto* scTable = eng::DataLibrary::Get<LanuageText>("LanguageText_SC");
    for (LanuageText* t : {enTable, scTable}) {
        // Because ids wrap by length, a short table would go unnoticed in use, so the exact size
        // is required. The check also guards the indexed comparisons further down.
        ASSERT_EQ(static_cast<int>(t->texts.size()), kLocalizationCount);
        ASSERT_EQ(static_cast<int>(t->storyStrings.size()), kStoryCount);
        for (const std::string& s : t->texts) EXPECT_FALSE(s.empty());
        for (const std::string& s : t->storyStrings) EXPECT_FALSE(s.empty());
    }
    // Equal texts in both languages would point to an entry that was copied but not translated.
    for (int i = 0; i < kLocalizationCount; ++i) EXPECT_NE(enTable->texts[i], scTable->texts[i]);
    for (int i = 0; i < kStoryCount; ++i)
        EXPECT_NE(enTable->storyStrings[i], scTable->storyStrings[i]);
    // Pins one text to its id, since a table with two entries swapped would still pass the checks
    // above.
    EXPECT_EQ(enTable->texts[static_cast<int>(Enum_Localization::tutorial_11)],
              "Drag to aim, release to shoot");
}

TEST_F(LocalizationTest, ManagerFromSceneDataPicksTheTableOfItsLanguage) {
    const eng::TypeInfo* type = eng::Registry::Find("MultiLanguageManager");
    ASSERT_NE(type, nullptr);
    eng::GameObject* go = scene().CreateGameObject("MultiLanguageManager");
    go->SetActive(false);
    auto* m = go->AddComponent<MultiLanguageManager>();
    eng::LoadContext c("scenes/test.json", &scene());
    // The scene data names the language by its enum name and the tables by asset name, listed in
    // language order.
    eng::ApplyFields(m, *type,
                     eng::Json::parse(R"({"curLang": "SC", "multiLanguages": ["LanguageText_EN",
                                                                  "LanguageText_SC"]})"),
                     c);
    // Work put off during loading must finish before activation, so that the manager starts with
    // complete fields.
    c.RunDeferred();
    go->SetActive(true);
    EXPECT_EQ(MultiLanguageManager::GetText(Enum_Localization::pause_7), "游戏暂停");
    MultiLanguageManager::SetCurLang(LanguageType::EN);
    EXPECT_EQ(MultiLanguageManager::GetText(Enum_Localization::pause_7), "Paused");

    // Bad data gets a clear error naming the field.
    struct Bad {
        const char* json;
        const char* field;
    };
    // The cases are an unknown language name, a table that does not exist, and a single string
    // where a list is expected. The error must contain the name of the field.
    for (const Bad& b :
         std::vector<Bad>{{R"({"curLang": "FR"})", "curLang"},
                          {R"({"multiLanguages": ["NoSuchTable"]})", "multiLanguages"},
                          {R"({"multiLanguages": "LanguageText_EN"})", "multiLanguages"}}) {
        SCOPED_TRACE(b.json);
        eng::LoadContext bc("scenes/bad.json", &scene());
        try {
            eng::ApplyFields(m, *type, eng::Json::parse(b.json), bc);
            // Reached only when the bad data was accepted, since the check of the message is in
            // the catch block.
            ADD_FAILURE() << "no error";
        } catch (const eng::DataError& e) {
            EXPECT_NE(std::string(e.what()).find(b.field), std::string::npos) << e.what();
        }
    }
}

}  // namespace
