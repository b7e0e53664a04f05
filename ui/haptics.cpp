/*
 * Holds the installed device and last pulse time in one function-local static, and passes a break
 * on only when device, choice and spacing allow it.
 */
#include "ui/haptics.h"

#include "engine/core/time.h"
#include "ui/data_save_manager.h"

namespace {
struct State {
    Haptics::Device device;
    double lastPulse = -1e9;
    int pulses = 0;
};
State& S() {
    static State s;
    return s;
}
}  // namespace

void Haptics::Install(const Device& device) {
    S().device = device;
}

bool Haptics::Available() {
    const Device& d = S().device;
    return d.available && d.pulse && d.available();
}

void Haptics::BrickBroken() {
    State& s = S();
    if (!s.device.pulse || !DataSaveManager::IsVibrationOn() || !Available()) return;
    const double now = eng::Time::realtimeSinceStartupAsDouble();
    // A clock that went back (a new engine) starts the spacing again.
    if (now >= s.lastPulse && now - s.lastPulse < kMinSpacingSeconds) return;
    // Refused breaks leave this time alone: breaks at 0, 0.06 and 0.12 s pulse at 0 and 0.12.
    s.lastPulse = now;
    ++s.pulses;
    s.device.pulse(kPulseMilliseconds);
}

int Haptics::PulseCount() {
    return S().pulses;
}
