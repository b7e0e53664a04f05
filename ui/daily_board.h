// Today's board: the daily game, the same board for every player on every machine.
//
// A daily game is a new game whose random stream starts from the seed of the current UTC date,
// so every player who starts it on that date gets the same rows. The seed is a fixed function
// of the date's digits alone (no locale, time zone or clock setting takes part):
//   n    = year * 10000 + month * 100 + day        (the date written yyyymmdd, as a number)
//   seed = fmix32(n), the 32-bit finaliser of MurmurHash3 on unsigned 32-bit words:
//          n ^= n >> 16; n *= 0x85ebca6b; n ^= n >> 13; n *= 0xc2b2ae35; n ^= n >> 16.
// For example 2027-01-03 gives 20270103 and the seed 3248845627.
// The date is the UTC calendar day of the system clock's seconds since 1970-01-01 00:00 UTC,
// counted with whole-day arithmetic.
//
// While a daily game runs (`Active`), its best score is kept under its own stored key
// "DailyBest-yyyymmdd" (`BestKey`), one per day; the normal "BestScore" is neither read nor
// raised by it. The panels show the kind of game from `Active` and `Date`, a replay's too
// (`Mark`). Restart on either panel starts a normal game (`End` first); Daily starts today's
// board again from its start.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

/// A calendar date of the proleptic Gregorian calendar.
struct DailyDate {
    int year = 1970;
    int month = 1;  ///< 1 to 12
    int day = 1;    ///< 1 to 31
    bool operator==(const DailyDate&) const = default;
};

class DailyBoard {
  public:
    /// The seed of the board of `year`-`month`-`day` (see the header comment).
    static uint32_t Seed(int year, int month, int day);
    static uint32_t Seed(DailyDate d) { return Seed(d.year, d.month, d.day); }
    /// The UTC date of `unixSeconds` seconds since 1970-01-01 00:00 UTC (negative: before it).
    static DailyDate DateOfUnixSeconds(int64_t unixSeconds);
    /// Today's UTC date, from the clock (`SetClock`; the system clock by default).
    static DailyDate TodayUtc();
    /// "yyyy-mm-dd", as the panels show it.
    static std::string DateText(DailyDate d);
    /// The stored key of the date's best daily score: "DailyBest-yyyymmdd".
    static std::string BestKey(DailyDate d);

    /// True while the game in progress is a daily game.
    static bool Active() { return active_; }
    /// The date of the daily game in progress (meaningful while `Active`).
    static DailyDate Date() { return date_; }

    /// Starts the board of `date` as a new game: marks the daily game as running, seeds the
    /// engine's random stream with the date's seed and restarts the board with every ball and
    /// waiting extra ball removed.
    static void Start(DailyDate date);
    /// `Start(TodayUtc())`: what the panels' Daily buttons and `--daily` start.
    static void StartToday() { Start(TodayUtc()); }
    /// The game that follows is a normal one (its best is "BestScore").
    static void End() { active_ = false; }
    /// Marks the game on the board as a daily game of `date` (or, with `daily` false, a normal
    /// one) without starting one: what watching a recorded game does, so that the panels show
    /// the kind of the game being played back and the best of that kind.
    static void Mark(bool daily, DailyDate date = {}) {
        active_ = daily;
        if (daily) date_ = date;
    }

    /// Replaces the clock that `TodayUtc` reads (seconds since 1970-01-01 00:00 UTC); an empty
    /// function restores the system clock. For tests.
    static void SetClock(std::function<int64_t()> unixSeconds) { clock_ = std::move(unixSeconds); }

    /// The whole process-wide state, so a test can put back what it found.
    struct State {
        bool active = false;
        DailyDate date{};
        std::function<int64_t()> clock;
    };
    static State SaveState() { return {active_, date_, clock_}; }
    static void RestoreState(State s) {
        active_ = s.active;
        date_ = s.date;
        clock_ = std::move(s.clock);
    }

  private:
    static inline bool active_ = false;
    static inline DailyDate date_{};
    static inline std::function<int64_t()> clock_;
};
