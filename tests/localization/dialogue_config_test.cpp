// The story dialogue data: turn order and cursors, group chains with and without repeating the
// last conversation, page cursors of one line, character names per language, the shipped
// story, and clear load errors for bad dialogue files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/data.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/render/render.h"
#include "localization/dialogue/dialogue_config.h"
#include "localization/multi_language_manager.h"
#include "support/engine_fixture.h"

namespace {

using Olvane::DialogueSystem::ChaProfileConfig;
using Olvane::DialogueSystem::DialogueConfig;
using Olvane::DialogueSystem::DialogueConfigGroup;
using Olvane::DialogueSystem::DialoguePageInfo;
using Olvane::DialogueSystem::DiglogueSingleConfig;
using Strings = std::vector<std::string>;

// The current table and the update event are static members of MultiLanguageManager, so they would
// carry over from one test to the next. The fixture resets them on both sides of a test. Its
// destructor body runs before the EngineTest part is destroyed, so the event is already empty when
// the base tears down.
class DialogueDataTest : public testsupport::EngineTest {
  protected:
    DialogueDataTest() { ResetStatics(); }
    ~DialogueDataTest() override { ResetStatics(); }
    static void ResetStatics() {
        MultiLanguageManager::langText = nullptr;
        MultiLanguageManager::LocalizationUpdate.Clear();
    }
    static LanuageText* Table(Strings story) {
        auto* t = eng::DataLibrary::CreateAsset<LanuageText>();
        t->storyStrings = std::move(story);
        return t;
    }
    // A table's position is its language value, EN being 0 and SC being 1, so the two tables must
    // stay in this order with matching entries: id 1 reads "a2" in EN and "甲二" in SC.
    void MakeManager(LanguageType lang) {
        eng::GameObject* go = scene().CreateGameObject("MultiLanguageManager");
        // The object stays inactive until the language and the tables are set, because activation
        // starts the manager, which would otherwise find an empty table list.
        go->SetActive(false);
        auto* m = go->AddComponent<MultiLanguageManager>();
        m->curLang = lang;
        m->multiLanguages = {Table({"a1", "a2", "b1"}), Table({"甲一", "甲二", "乙一"})};
        go->SetActive(true);
    }
    static ChaProfileConfig* Cha(Strings names, std::string icon = "") {
        auto* c = eng::DataLibrary::CreateAsset<ChaProfileConfig>();
        c->names = std::move(names);
        c->chaIcon = std::move(icon);
        return c;
    }
    // The line numbers become story ids that index storyStrings, so a test that reads text should
    // keep them within 0 to 2, the range of the tables above. The character may be null where just
    // the line counts matter.
    static DiglogueSingleConfig Speaker(ChaProfileConfig* cha, std::vector<int> lines) {
        DiglogueSingleConfig s;
        s.chaConfig = cha;
        for (int l : lines) s.textArrays.push_back(static_cast<Enum_Story>(l));
        return s;
    }
    /// Speakers A (lines 0 and 1) and B (line 2): "a1", "a2", "b1" in the tables.
    static DialogueConfig AB() {
        // Returned by value, so two calls give conversations with separate cursors. Two lines for
        // A and one for B make three turns: A, B, A.
        DialogueConfig c;
        c.dialogueConfigs = {Speaker(Cha({"A"}), {0, 1}), Speaker(Cha({"B"}), {2})};
        return c;
    }
};

// CurText hands out a speaker's line and moves that speaker's cursor, while the caller picks the
// speaker as the step modulo the number of speakers. With two speakers, steps 0, 1 and 2 pick
// speakers 0, 1 and 0, which gives "a1", "b1", "a2".
TEST_F(DialogueDataTest, SpeakersTakeTurnsInListOrderAndTheCursorsCountTheLines) {
    MakeManager(LanguageType::EN);
    DialogueConfig c = AB();
    c.Init();
    EXPECT_EQ(c.DialoguePages(), 3);
    EXPECT_TRUE(c.IsWellFormed());
    Strings spoken;
    std::vector<int> steps;
    // Asking for the next line does not advance anything. The read inside the loop is what brings
    // it to an end.
    while (c.IsNextDialogueAvailable()) {
        // The turn has to be taken before CurText raises the step. The step stored after the read
        // is already the next one, hence 1, 2, 3 and not 0, 1, 2.
        const size_t turn = static_cast<size_t>(c.DialogueCurStep()) % c.dialogueConfigs.size();
        spoken.push_back(c.dialogueConfigs[turn].CurText().value_or("<none>"));
        steps.push_back(c.DialogueCurStep());
    }
    EXPECT_EQ(spoken, (Strings{"a1", "b1", "a2"}));
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(c.DialogueCurStep(), 3);
    EXPECT_FALSE(c.IsNextDialogueAvailable());
    // Past its last line a speaker gives none and keeps its cursor.
    EXPECT_EQ(c.dialogueConfigs[1].CurText(), std::nullopt);
    // B has a single line, so a cursor of 1 equals its line count, and the extra read above did
    // not push it further.
    EXPECT_EQ(c.dialogueConfigs[1].curIndex, 1);
    // Init rewinds every speaker.
    EXPECT_EQ(c.Init(), &c);
    EXPECT_EQ(c.DialogueCurStep(), 0);
}

// Turn t belongs to speaker t modulo the speaker count, for as many turns as there are lines in
// total. A conversation is well formed when that speaker still has an unread line at each turn, so
// an earlier speaker may have at most one line more than a later one.
TEST_F(DialogueDataTest, WellFormedMeansEverySpeakerHasALineAtEachTurn) {
    struct Case {
        std::vector<std::vector<int>> speakers;
        bool wellFormed;
    };
    const Case cases[] = {
        {{{0, 1}, {2}}, true},          // a b a
        {{{0}, {1, 2}}, false},         // a b ? : the second speaker needs its line first
        {{{0, 1}, {2, 3}, {4}}, true},  // 5 lines over 3 speakers: 2, 2, 1
        {{{0}, {}, {}}, true},          // one line, later speakers never speak
        {{{0}, {}, {1}}, false},       {{}, true},
    };
    for (const Case& k : cases) {
        DialogueConfig c;
        // The check depends on the line lists alone, so it needs no character, no language manager
        // and no Init call first.
        for (const auto& lines : k.speakers) c.dialogueConfigs.push_back(Speaker(nullptr, lines));
        EXPECT_EQ(c.IsWellFormed(), k.wellFormed) << c.dialogueConfigs.size() << " speakers";
    }
}

// The group returns pointers into its own list and advances dialogueIndex until it equals the list
// length. From then on keepLastOne decides between the last conversation and null.
TEST_F(DialogueDataTest, GroupGivesConversationsInOrderThenTheLastAgainOnlyWithKeepLastOne) {
    MakeManager(LanguageType::EN);
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keepLastOne" : "no repeat");
        auto* g = eng::DataLibrary::CreateAsset<DialogueConfigGroup>();
        g->keepLastOne = keep;
        // The list is complete before pointers into it are taken. Growing it later could move the
        // elements and leave first and second dangling.
        g->dialogueConfigs = {AB(), AB()};
        DialogueConfig* first = g->CurDialogueConfig();
        DialogueConfig* second = g->CurDialogueConfig();
        EXPECT_EQ(first, &g->dialogueConfigs[0]);
        EXPECT_EQ(second, &g->dialogueConfigs[1]);
        EXPECT_EQ(g->dialogueIndex, 2);
        // Two rounds show that the outcome is lasting and that the index stays at 2 instead of
        // running on past the list.
        for (int use = 0; use < 2; ++use) {
            // Puts speaker A's cursor behind its two lines. Without this the step could be 0
            // already, and the reset check below would prove nothing.
            second->dialogueConfigs[0].curIndex = 2;  // played through meanwhile
            DialogueConfig* again = g->CurDialogueConfig();
            EXPECT_EQ(again, keep ? second : nullptr);
            if (again) {
                EXPECT_EQ(again->DialogueCurStep(), 0) << "cursors reset on every use";
            }
            EXPECT_EQ(g->dialogueIndex, 2);
        }
    }
}

TEST_F(DialogueDataTest, EmptyGroupGivesNoneAndRepeatingNothingIsLogged) {
    auto* g = eng::DataLibrary::CreateAsset<DialogueConfigGroup>();
    EXPECT_EQ(g->CurDialogueConfig(), nullptr);
    // This has to come before the flag is set, since the message logged by the next call would
    // make it fail.
    EXPECT_FALSE(log.Contains("keepLastOne"));
    g->keepLastOne = true;
    EXPECT_EQ(g->CurDialogueConfig(), nullptr);
    EXPECT_TRUE(log.Contains("keepLastOne is set but the group has no conversations"));
}

// Builds a layout by hand, so paging can be tested without running the text layout. Each range
// holds the first and last character index, both inclusive: {0, 3} covers four characters. The
// counts are not compared with the ranges, which lets a test pass records that run beyond the
// text.
eng::TextInfo Pages(std::vector<std::pair<int, int>> ranges, int characters, int lines) {
    eng::TextInfo info;
    info.characterCount = characters;
    info.lineCount = lines;
    info.pageCount = static_cast<int>(ranges.size());
    for (auto [first, last] : ranges) {
        eng::PageInfo p;
        p.firstCharacterIndex = first;
        p.lastCharacterIndex = last;
        info.pageInfo.push_back(p);
    }
    return info;
}

// CurPageString returns a page and moves on, while IsNextPageAvailable just reports whether an
// unread page remains. The range {0, 11} holds all 12 characters, so one read uses it up.
TEST_F(DialogueDataTest, OnePageLineGivesTheWholeTextOnceAndLogsTheLayout) {
    DialoguePageInfo p("Hello there.", Pages({{0, 11}}, 12, 1));
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "!!!!DialoguePageInfo -- textInfo.characterCount: 12"),
              1);
    EXPECT_EQ(log.Count(eng::LogLevel::Info, "textInfo.lineCount: 1 textInfo.pageCount: 1"), 1);
    EXPECT_TRUE(p.IsNextPageAvailable());
    EXPECT_EQ(p.CurPageString(), "Hello there.");
    EXPECT_FALSE(p.IsNextPageAvailable());
    // A line with no layout at all (an empty text) is one read of the whole text too.
    DialoguePageInfo empty("", Pages({}, 0, 0));
    // With no pages, nothing is available even before the first read. A loop that asks first
    // therefore skips an empty line, while a direct read still gives "".
    EXPECT_FALSE(empty.IsNextPageAvailable());
    EXPECT_EQ(empty.CurPageString(), "");
}

TEST_F(DialogueDataTest, ThreePageLineGivesEachPageThenTheLastAgain) {
    // "one two thr" laid out as three pages; the last character of each page belongs to it.
    DialoguePageInfo p("one two thr", Pages({{0, 3}, {4, 7}, {8, 10}}, 11, 3));
    Strings reads;
    // The first three reads move curIndex to 1, 2 and 3, and a page remains after the first two,
    // hence i < 2. The fourth read finds the cursor at the page count, so it repeats the last page
    // and leaves the cursor at 3.
    for (int i = 0; i < 4; ++i) {
        reads.push_back(p.CurPageString());
        EXPECT_EQ(p.IsNextPageAvailable(), i < 2) << "after read " << i;
    }
    EXPECT_EQ(reads, (Strings{"one ", "two ", "thr", "thr"}));
    EXPECT_EQ(p.curIndex, 3);
}

// Three of these characters take nine bytes in UTF-8, so using indexes 0 to 2 as bytes would
// return just the first character. The second range asks for 3 to 9, but the last index of the
// text is 5, which leaves three characters.
TEST_F(DialogueDataTest, PagesAreCutByCharactersNotBytesAndClampedToTheText) {
    // The page records only count the first pageCount entries of the layout.
    eng::TextInfo info = Pages({{0, 2}, {3, 9}, {50, 60}}, 6, 2);
    // The helper counted three pages. Lowering the count leaves the {50, 60} record in the list
    // but out of use, so the copy must go by pageCount and not by the list's size.
    info.pageCount = 2;
    DialoguePageInfo p("米拉说：走吧", info);
    ASSERT_EQ(p.pageInfo.size(), 2u);
    EXPECT_EQ(p.CurPageString(), "米拉说");
    EXPECT_EQ(p.CurPageString(), "：走吧");  // the record runs past the text: cut at its end
}

TEST_F(DialogueDataTest, RealLayoutOfARichLabelPagesALongLine) {
    // The dialogue box's own layout: a box one line tall splits a three-line text into pages.
    eng::TextLayoutSettings s;
    s.fontSize = 36;
    s.box = {0, 0, 300, 50};
    s.overflow = eng::TextOverflowModes::Page;
    const std::string text = "first line here second line here third line";
    eng::TextInfo info;
    eng::LayoutText(text, s, info);
    // Guards the premise of the test: with a single page, the joined text would match without a
    // page cut being exercised.
    ASSERT_EQ(info.pageCount, 3);
    DialoguePageInfo p(text, info);
    std::string joined;
    while (p.IsNextPageAvailable()) joined += p.CurPageString();
    // The join is exact only if each page starts right after the previous one ends, with the
    // spaces at the line wraps included.
    EXPECT_EQ(joined, text) << "the pages cover the whole line, nothing lost at their ends";
}

// ChaName uses the language value as an index into names, so EN reads entry 0 and SC entry 1.
// Without a manager it gives none, although CurLang() reports EN in that state.
TEST_F(DialogueDataTest, CharacterNameFollowsTheLanguageAndIsNoneWithoutAManager) {
    ChaProfileConfig* mira = Cha({"Mira", "米拉"});
    EXPECT_EQ(mira->ChaName(), std::nullopt) << "no language manager in the scene";
    MakeManager(LanguageType::EN);
    EXPECT_EQ(mira->ChaName(), "Mira");
    MultiLanguageManager::SetCurLang(LanguageType::SC);
    EXPECT_EQ(mira->ChaName(), "米拉");
    EXPECT_EQ(Cha({})->ChaName(), std::nullopt);
    // A name list without the current language's entry: none, reported.
    ChaProfileConfig* short_ = Cha({"Only English"});
    short_->SetName("Cha_Short");
    // The language is still SC, so index 1 lies outside a list of one. The result is none and not
    // the English name.
    EXPECT_EQ(short_->ChaName(), std::nullopt);
    EXPECT_TRUE(log.Contains("ChaProfileConfig Cha_Short: no name for language 1"));
}

// ---- the shipped story ------------------------------------------------------------------

class ShippedStoryTest : public DialogueDataTest {
  protected:
    // The library hands out the same object for the same name, and a test below moves cursors
    // inside the loaded group. Clearing first gives unplayed assets, and clearing afterwards keeps
    // the moved cursors away from later tests.
    ShippedStoryTest() { eng::DataLibrary::Clear(); }
    ~ShippedStoryTest() override { eng::DataLibrary::Clear(); }
};

// Plays the conversations by hand, reading ids straight from textArrays. CurText would give
// translated text instead and would need a language manager.
TEST_F(ShippedStoryTest, GroupTellsEveryStoryLineOnceInOrderWithWellFormedConversations) {
    auto* g = eng::DataLibrary::Get<DialogueConfigGroup>("StoryDialogueGroup");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->dialogueIndex, 0);
    std::vector<int> told;
    for (size_t i = 0; i < g->dialogueConfigs.size(); ++i) {
        DialogueConfig& c = g->dialogueConfigs[i];
        EXPECT_TRUE(c.IsWellFormed()) << "conversation " << i;
        c.Init();
        for (int s = 0; s < c.DialoguePages(); ++s) {
            DiglogueSingleConfig& sp =
                c.dialogueConfigs[static_cast<size_t>(s) % c.dialogueConfigs.size()];
            // The well-formed check above does not stop the test when it fails, so this keeps a
            // bad conversation from reading past the end of a speaker's lines.
            ASSERT_LT(sp.curIndex, static_cast<int>(sp.textArrays.size()));
            told.push_back(static_cast<int>(sp.textArrays[static_cast<size_t>(sp.curIndex++)]));
        }
    }
    // The expected list runs from 0 to kStoryCount - 1. A missing, repeated or swapped line breaks
    // the equality, so a new story id also needs its place in a conversation.
    std::vector<int> all(kStoryCount);
    for (int i = 0; i < kStoryCount; ++i) all[static_cast<size_t>(i)] = i;
    EXPECT_EQ(told, all);
}

TEST_F(ShippedStoryTest, EachLineIsSpokenByTheCharacterItsIdNames) {
    auto* g = eng::DataLibrary::Get<DialogueConfigGroup>("StoryDialogueGroup");
    const auto& names = eng::EnumNames<Enum_Story>::names();
    for (const DialogueConfig& c : g->dialogueConfigs)
        for (const DiglogueSingleConfig& s : c.dialogueConfigs) {
            ASSERT_TRUE(s.chaConfig);
            // The part of an id name before the first underscore must equal the speaker's English
            // name, entry 0: "Tao_speech_s1_02_1" has to sit with "Tao".
            const std::string& en = s.chaConfig->names.at(0);
            for (Enum_Story id : s.textArrays) {
                // Finding the name by position relies on the enum names being listed in value
                // order from 0.
                const std::string idName = names.at(static_cast<size_t>(id)).first;
                if (idName.rfind("Epilogue", 0) == 0) continue;  // told by Pip
                EXPECT_EQ(idName.substr(0, idName.find('_')), en) << idName;
            }
        }
}

TEST_F(ShippedStoryTest, CharactersHaveBothNamesAndAPortraitPicture) {
    const std::pair<const char*, Strings> expected[] = {
        {"Cha_Mira", {"Mira", "米拉"}}, {"Cha_Tao", {"Tao", "老陶"}}, {"Cha_Pip", {"Pip", "豆豆"}}};
    for (const auto& [asset, names] : expected) {
        auto* c = eng::DataLibrary::Get<ChaProfileConfig>(asset);
        EXPECT_EQ(c->names, names) << asset;
        eng::Vector2 size;
        ASSERT_TRUE(eng::Pictures::GetSize(c->chaIcon, size)) << c->chaIcon;
        EXPECT_EQ(size, (eng::Vector2{320, 320}));
    }
}

// ---- load errors ------------------------------------------------------------------------

class DialogueFileTest : public DialogueDataTest {
  protected:
    // The folder must exist before the engine restarts on it, and the library is cleared so that
    // names resolve to the files a test writes. Cha_A is the character that the group files below
    // refer to.
    DialogueFileTest() {
        std::filesystem::create_directories(dir.path() / "assets");
        eng::Engine::Options o;
        o.dataPath = dir.str();
        Restart(o);
        eng::DataLibrary::Clear();
        Write("assets/Cha_A.json", R"({"type": "ChaProfileConfig", "names": ["A", "甲"]})");
    }
    // The data path is application-wide, so it is put back for later tests, and assets loaded from
    // the temporary folder are dropped. Both happen before the member dir is destroyed.
    ~DialogueFileTest() override {
        eng::DataLibrary::Clear();
        eng::Application::SetDataPath(BB_DEFAULT_DATA_DIR);
    }
    void Write(const std::string& rel, const std::string& text) {
        // The stream is a temporary that ends with this statement, which flushes and closes the
        // file before a load can read it.
        std::ofstream(dir.path() / rel) << text;
    }
    // An empty result means that the load succeeded, so a search for an expected fragment then
    // fails. An exception of another type is not caught here and fails the test.
    std::string LoadError(const std::string& asset) {
        try {
            eng::DataLibrary::Get<DialogueConfigGroup>(asset);
        } catch (const eng::DataError& e) {
            return e.what();
        }
        return "";
    }
    testsupport::TempDir dir;
};

// A line may be given by name or by number; 5 stands for Tao_speech_s1_06_5. The "_note" key is
// accepted, while an unknown key such as "speakers" in the next test is an error.
TEST_F(DialogueFileTest, GroupLoadsSpeakersByCharacterAndLinesByName) {
    Write("assets/G.json", R"({"type": "DialogueConfigGroup", "keepLastOne": true,
      "dialogueConfigs": [{"_note": "comments are skipped", "dialogueConfigs": [
        {"chaConfig": "Cha_A", "textArrays": ["Tao_speech_s1_02_1", 5], "curIndex": 1}]}]})");
    auto* g = eng::DataLibrary::Get<DialogueConfigGroup>("G");
    ASSERT_EQ(g->dialogueConfigs.size(), 1u);
    const DiglogueSingleConfig& s = g->dialogueConfigs[0].dialogueConfigs.at(0);
    EXPECT_EQ(s.chaConfig.get(), eng::DataLibrary::Get<ChaProfileConfig>("Cha_A"));
    EXPECT_EQ(s.textArrays, (std::vector<Enum_Story>{Enum_Story::Tao_speech_s1_02_1,
                                                     Enum_Story::Tao_speech_s1_06_5}));
    EXPECT_EQ(s.curIndex, 1);
    EXPECT_TRUE(g->keepLastOne);
}

// The message must hold both the file's path and the bad field, with list indexes where they
// apply, so that someone editing the data can find the spot. The value 38 is the first one past
// the last id, 37.
TEST_F(DialogueFileTest, BadGroupFilesNameTheFileAndTheField) {
    struct Case {
        const char* body;
        const char* fragment;
    };
    const Case cases[] = {
        {R"({"type": "DialogueConfigGroup", "dialogueConfigs": [{"speakers": []}]})",
         "dialogueConfigs[0].speakers: unknown field of DialogueConfig"},
        {R"({"type": "DialogueConfigGroup", "dialogueConfigs": [{"dialogueConfigs": [
            {"chaConfig": "Cha_A", "textArrays": [0, 38]}]}]})",
         "textArrays[1]: 38 is not a value of this field (expected 0 to 37 or a name)"},
        {R"({"type": "DialogueConfigGroup", "dialogueConfigs": [{"dialogueConfigs": [
            {"chaConfig": "Cha_A", "textArrays": ["Nobody_says_this"]}]}]})",
         "unknown value \"Nobody_says_this\""},
        {R"({"type": "DialogueConfigGroup", "dialogueConfigs": [{"dialogueConfigs": [
            {"chaConfig": "Cha_Missing"}]}]})",
         "chaConfig: asset:"},
        {R"({"type": "DialogueConfigGroup", "dialogueConfigs": [7]})",
         "dialogueConfigs[0]: expected an object (DialogueConfig)"},
    };
    int n = 0;
    for (const Case& k : cases) {
        // The bodies go to separate files, Bad0 to Bad4, so nothing the library holds under an
        // earlier name can stand in for a later case.
        const std::string name = "Bad" + std::to_string(n++);
        Write("assets/" + name + ".json", k.body);
        const std::string err = LoadError(name);
        EXPECT_NE(err.find("assets/" + name + ".json"), std::string::npos) << err;
        EXPECT_NE(err.find(k.fragment), std::string::npos) << err;
    }
}

TEST_F(DialogueFileTest, DialogueGraphLoadsItsNodesAndLinks) {
    Write("assets/Graph.json", R"({"type": "DialogueConfig",
      "Nodes": [{"Guid": "n1", "DialogueText": "Hi", "sprite": "portrait_pip",
                 "position": [120, -40]},
                {"Guid": "n2", "DialogueText": "Bye"}],
      "NodeLinks": [{"BaseNodeGuid": "n1", "PortName": "Wave", "NextNodeGuid": "n2"}]})");
    // The leading :: selects the global type with nodes and links. Without it, the
    // using-declaration at the top would pick the conversation type of the same name.
    auto* g = eng::DataLibrary::Get<::DialogueConfig>("Graph");
    ASSERT_EQ(g->Nodes.size(), 2u);
    EXPECT_EQ(g->Nodes[0].Guid, "n1");
    EXPECT_EQ(g->Nodes[0].sprite, "portrait_pip");
    EXPECT_EQ(g->Nodes[0].position, (eng::Vector2{120, -40}));
    // The second node gives neither sprite nor position, so a node may leave them out.
    EXPECT_EQ(g->Nodes[1].DialogueText, "Bye");
    ASSERT_EQ(g->NodeLinks.size(), 1u);
    EXPECT_EQ(g->NodeLinks[0].PortName, "Wave");
    EXPECT_EQ(g->NodeLinks[0].NextNodeGuid, "n2");
    Write("assets/BadGraph.json", R"({"type": "DialogueConfig", "NodeLinks": [{"From": "n1"}]})");
    try {
        eng::DataLibrary::Get<::DialogueConfig>("BadGraph");
        // The check sits in the catch block, so without this line a load that accepted the unknown
        // key would pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const eng::DataError& e) {
        EXPECT_NE(std::string(e.what()).find("NodeLinks[0].From: unknown field of NodeLinkData"),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
