#include "ui/daily_board.h"

#include <chrono>
#include <cstdio>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "ui/board_control.h"

uint32_t DailyBoard::Seed(int year, int month, int day) {
    // Unsigned 32-bit arithmetic wraps the same way on every machine.
    auto n = static_cast<uint32_t>(year * 10000 + month * 100 + day);
    n ^= n >> 16;
    n *= 0x85ebca6bU;
    n ^= n >> 13;
    n *= 0xc2b2ae35U;
    n ^= n >> 16;
    return n;
}

DailyDate DailyBoard::DateOfUnixSeconds(int64_t unixSeconds) {
    // Whole days since 1970-01-01, rounded down, then the civil date of that day count
    // (years of 400 years of 146097 days, each starting on 1 March).
    int64_t days = unixSeconds / 86400;
    if (unixSeconds % 86400 < 0) --days;
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

DailyDate DailyBoard::TodayUtc() {
    if (clock_) return DateOfUnixSeconds(clock_());
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return DateOfUnixSeconds(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

std::string DailyBoard::DateText(DailyDate d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

std::string DailyBoard::BestKey(DailyDate d) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "DailyBest-%04d%02d%02d", d.year, d.month, d.day);
    return buf;
}

void DailyBoard::Start(DailyDate date) {
    // Marked first: the restart's score reset already shows the day's best.
    active_ = true;
    date_ = date;
    const uint32_t seed = Seed(date);
    eng::Debug::Log("daily board " + DateText(date) + " begins (seed " + std::to_string(seed) +
                    ")");
    eng::Random::InitState(seed);
    BoardControl::Restart(true);
}
