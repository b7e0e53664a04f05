// Vibration on breaks, where the device has a vibrator.
//
// The host that can vibrate installs its device once (the browser's page, where
// `navigator.vibrate` exists: web/web_settings.cpp); without one nothing vibrates and the
// settings panel hides its vibration row. `BrickBroken` (a brick's breaking hit) pulses the
// device for `kPulseMilliseconds` while the player's "Vibration" choice is on, at most once per
// `kMinSpacingSeconds` of real time, so a shot that breaks a row at once buzzes once rather than
// without end. Main thread only.
#pragma once

struct Haptics {
    struct Device {
        /// True when the device can vibrate now.
        bool (*available)() = nullptr;
        /// Vibrates for `milliseconds`.
        void (*pulse)(int milliseconds) = nullptr;
    };
    static constexpr int kPulseMilliseconds = 15;
    static constexpr double kMinSpacingSeconds = 0.1;

    static void Install(const Device& device);
    /// A device is installed and says it can vibrate.
    static bool Available();
    /// A brick broke: one pulse, when the choice is on and the last pulse is long enough ago.
    static void BrickBroken();
    /// Pulses given so far (tests).
    static int PulseCount();
};
