// The toolkit's audio bank: background-music records on a manager object and a source for
// interface sounds, plus the click-sound component for buttons.
//
// `AudioManager` is a component singleton. Its three music records all play on the first audio
// source of the manager's own object (added by the first play when missing), so starting one
// replaces whichever was playing. A record left out of the scene data is unset, and its play
// call does nothing. The static calls do nothing while no manager is registered.
//
// `AudioUiButton` sits on an object with a `Button`; when created it adds its `PlayClip` to the
// button's click listeners (once), so every click plays `audioClip` on the manager's interface
// source. Neither component consults the stored sound-effects switch: use them in toolkit
// scenes, not on the game's own buttons, whose sounds must obey that switch.
#pragma once

#include <optional>

#include "audio/audio_info.h"
#include "core/singleton.h"
#include "engine/assets/data.h"
#include "engine/audio/audio.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

class AudioManager : public SingletonMono<AudioManager> {
  public:
    // Designer fields (scene data).
    /// Source for interface sounds.
    eng::Ref<eng::AudioSource> uiAudioScoure;
    std::optional<AudioInfo> BGM_Mainmenu;
    std::optional<AudioInfo> BGM_Battle_Luxury;
    std::optional<AudioInfo> BGM_Battle_Fevery;

    /// Main-menu music: `BGM_Mainmenu.Play(manager's object)` when a manager and the record exist.
    static void PlayBgmMainmenu();
    /// Gameplay music (`BGM_Battle_Luxury`), likewise.
    static void PlayBgmGamePlay();
    /// Fever-mode music (`BGM_Battle_Fevery`), likewise.
    static void PlayBgmFever();
    /// Puts `audioClip` on `uiAudioScoure` and starts it from the beginning (restarting a clip
    /// that plays), when the manager, its interface source and the clip all exist.
    static void PlayUiAudio(eng::AudioClip* audioClip);
};

class AudioUiButton : public eng::Behaviour {
  public:
    // Designer field (scene data).
    eng::AudioClip* audioClip = nullptr;
    /// The button on the same object, found when the component is created.
    eng::Ref<eng::Button> button;

    /// Finds the button and subscribes `PlayClip` to its clicks; a missing button is logged
    /// as an error and nothing is subscribed.
    void Awake() override;
    /// `AudioManager::PlayUiAudio(audioClip)`.
    void PlayClip();
};

namespace eng {
/// An `AudioInfo` record that may be unset: null or absent in data leaves it unset.
template <>
struct FieldCodec<std::optional<AudioInfo>> {
    static void Read(const Json& j, std::optional<AudioInfo>& v, LoadContext& c) {
        if (detail::IsNull(j)) {
            v.reset();
            return;
        }
        v.emplace();
        FieldCodec<AudioInfo>::Read(j, *v, c);
    }
};
}  // namespace eng
