// Stored scores and switches: defaults of a fresh store, the best-score rule, flag encoding, and
// the aim-guide option.
#include <optional>
#include <string_view>

#include "engine/services/prefs.h"
#include "support/engine_fixture.h"
#include "ui/data_save_manager.h"

namespace {

class DataSaveManagerTest : public testsupport::EngineTest {};

// The getters run before the key checks, so a getter that stored its own default would be caught.
TEST_F(DataSaveManagerTest, FreshStoreReadsDefaultsAndWritesNothing) {
    EXPECT_EQ(DataSaveManager::GetCurScore(), 0);
    EXPECT_EQ(DataSaveManager::GetBestScore(), 0);
    EXPECT_TRUE(DataSaveManager::IsMusicOn());
    EXPECT_TRUE(DataSaveManager::IsSfxOn());
    for (std::string_view key : {DataSaveManager::CurScore, DataSaveManager::BestScore,
                                 DataSaveManager::MusicOn, DataSaveManager::SfxOn})
        EXPECT_FALSE(eng::PlayerPrefs::HasKey(key)) << key;
    // The key strings are pinned literally because they name the values in existing settings
    // files; a renamed key would make a saved value read as its default.
    EXPECT_EQ(DataSaveManager::CurScore, "CurScore");
    EXPECT_EQ(DataSaveManager::BestScore, "BestScore");
    EXPECT_EQ(DataSaveManager::MusicOn, "MusicOn");
    EXPECT_EQ(DataSaveManager::SfxOn, "SfxOn");
}

TEST_F(DataSaveManagerTest, BestScoreIsRaisedOnlyByAStrictlyHigherScore) {
    struct Case {
        std::optional<int> storedBest;
        int score;
        std::optional<int> expected;  // empty: the key stays absent
    };
    // A fresh store reads as 0, so a score of 0 is not higher and writes no key, while 3 is
    // stored. With 7 stored, 7 changes nothing; 6 gives way to 7; 8 stays.
    const Case cases[] = {
        {std::nullopt, 0, std::nullopt}, {std::nullopt, 3, 3}, {7, 7, 7}, {6, 7, 7}, {8, 7, 8},
    };
    for (const Case& c : cases) {
        eng::PlayerPrefs::DeleteAll();
        if (c.storedBest) eng::PlayerPrefs::SetInt("BestScore", *c.storedBest);
        DataSaveManager::Instance()->UpdateBestScore(c.score);
        SCOPED_TRACE(c.score);
        // An absent key and a stored 0 both read as 0 through GetBestScore, so the key's presence
        // is checked separately.
        EXPECT_EQ(eng::PlayerPrefs::HasKey("BestScore"), c.expected.has_value());
        EXPECT_EQ(DataSaveManager::GetBestScore(), c.expected.value_or(0));
    }
}

TEST_F(DataSaveManagerTest, CurScoreIsWrittenEveryTimeAndSurvivesReopeningTheStore) {
    DataSaveManager::Instance()->SaveCurScore(12);
    // A lower score replaces the 12: the current score follows the last write, unlike the best
    // score, which can only rise.
    DataSaveManager::Instance()->SaveCurScore(5);
    EXPECT_EQ(DataSaveManager::GetCurScore(), 5);
    ASSERT_TRUE(eng::PlayerPrefs::Open((userDir_.path() / "settings.db").string()));
    EXPECT_EQ(DataSaveManager::GetCurScore(), 5);
}

TEST_F(DataSaveManagerTest, OnlyAStoredOneReadsAsOn) {
    struct Case {
        std::optional<int> stored;
        bool on;
    };
    // An absent value means on, but a stored value other than 1, such as 2 or -1, means off;
    // reading it as a plain nonzero test would break the last two rows.
    const Case cases[] = {{std::nullopt, true}, {1, true}, {0, false}, {2, false}, {-1, false}};
    for (const Case& c : cases) {
        eng::PlayerPrefs::DeleteAll();
        if (c.stored) {
            eng::PlayerPrefs::SetInt("MusicOn", *c.stored);
            eng::PlayerPrefs::SetInt("SfxOn", *c.stored);
        }
        // The -99 only labels the row without a stored value in failure messages.
        SCOPED_TRACE(c.stored.value_or(-99));
        EXPECT_EQ(DataSaveManager::IsMusicOn(), c.on);
        EXPECT_EQ(DataSaveManager::IsSfxOn(), c.on);
    }
}

TEST_F(DataSaveManagerTest, SwitchWritesStoreOneOrZeroAndReadBackAtOnce) {
    // Starting from 2, which reads as off, proves that the write happened; on a fresh store the
    // default is already on.
    eng::PlayerPrefs::SetInt("MusicOn", 2);
    EXPECT_FALSE(DataSaveManager::IsMusicOn());
    DataSaveManager::SetIsMusicOn(true);
    // The fallback of -5 can't be confused with a stored 0 or 1, so a missing key fails here.
    EXPECT_EQ(eng::PlayerPrefs::GetInt("MusicOn", -5), 1);
    EXPECT_TRUE(DataSaveManager::IsMusicOn());

    DataSaveManager::SetIsSfxOn(false);
    EXPECT_EQ(eng::PlayerPrefs::GetInt("SfxOn", -5), 0);
    EXPECT_FALSE(DataSaveManager::IsSfxOn());
    DataSaveManager::SetIsSfxOn(true);
    EXPECT_TRUE(DataSaveManager::IsSfxOn());
}

TEST_F(DataSaveManagerTest, AimGuideIsClassicUnlessBounceIsStored) {
    EXPECT_EQ(DataSaveManager::AimGuide, "AimGuide");
    struct Case {
        std::optional<int> stored;
        AimGuideStyle style;
    };
    // The default is the reverse of the music and sound switches: with nothing stored the option
    // is off, and 1 alone selects Bounce.
    const Case cases[] = {{std::nullopt, AimGuideStyle::Classic},
                          {0, AimGuideStyle::Classic},
                          {1, AimGuideStyle::Bounce},
                          {2, AimGuideStyle::Classic},
                          {-1, AimGuideStyle::Classic}};
    for (const Case& c : cases) {
        eng::PlayerPrefs::DeleteAll();
        if (c.stored) eng::PlayerPrefs::SetInt("AimGuide", *c.stored);
        SCOPED_TRACE(c.stored.value_or(-99));
        EXPECT_EQ(DataSaveManager::GetAimGuide(), c.style);
        // Reading must neither add a key for the default nor remove an unexpected value such as 2.
        EXPECT_EQ(eng::PlayerPrefs::HasKey("AimGuide"), c.stored.has_value());
    }
}

TEST_F(DataSaveManagerTest, AimGuideWritesOneOrZeroAndSurvivesReopeningTheStore) {
    DataSaveManager::SetAimGuide(AimGuideStyle::Bounce);
    EXPECT_EQ(eng::PlayerPrefs::GetInt("AimGuide", -5), 1);
    EXPECT_EQ(DataSaveManager::GetAimGuide(), AimGuideStyle::Bounce);
    ASSERT_TRUE(eng::PlayerPrefs::Open((userDir_.path() / "settings.db").string()));
    EXPECT_EQ(DataSaveManager::GetAimGuide(), AimGuideStyle::Bounce);
    EXPECT_TRUE(DataSaveManager::IsMusicOn());
    DataSaveManager::SetAimGuide(AimGuideStyle::Classic);
    // Checked in the raw store because Classic is also what an absent key gives; GetAimGuide alone
    // could not tell a stored 0 from a lost key.
    EXPECT_EQ(eng::PlayerPrefs::GetInt("AimGuide", -5), 0);
    ASSERT_TRUE(eng::PlayerPrefs::Open((userDir_.path() / "settings.db").string()));
    EXPECT_EQ(DataSaveManager::GetAimGuide(), AimGuideStyle::Classic);
}

}  // namespace
