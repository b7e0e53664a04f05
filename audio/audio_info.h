// A record of background-music candidates, played on a scene object's audio source.
//
// `AudioInfo` is a plain value embedded in components and set in scene data as
// {"clips": [clip names], "volume": 0..1, "loop": bool} (every key optional). `Play(owner)`
// plays one of the clips on the first audio source of `owner`, adding a source when the owner
// has none, and records that source in `source`; `Stop` stops the recorded source. The record
// never owns a source: `source` is a weak handle that tests false once the source is gone.
#pragma once

#include <vector>

#include "engine/assets/data.h"
#include "engine/audio/audio.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"

struct AudioInfo {
    /// Candidates; one is chosen at each play. Entries may be null (a clip that failed to load),
    /// which plays nothing when chosen.
    std::vector<eng::AudioClip*> clips;
    /// Set on the source at each play (the source clamps it to 0..1).
    float volume = 1.0f;
    bool loop = false;
    /// The source used by the last `Play`.
    eng::Ref<eng::AudioSource> source;

    /// Does nothing when `clips` is empty. Otherwise takes the first audio source of `owner`
    /// (adding one when it has none), records it in `source`, puts the first clip on it with
    /// play-when-enabled off, `volume` and `loop`, swaps in a clip drawn uniformly from all of
    /// them when there are several (repeats allowed), and starts playback. A null owner is
    /// logged as an error and plays nothing.
    void Play(eng::GameObject* owner);
    /// Stops `source` when one has been recorded and is still alive; otherwise does nothing.
    void Stop();
};

namespace eng {
template <>
struct FieldCodec<AudioInfo> {
    static void Read(const Json& j, AudioInfo& v, LoadContext& c);
};
}  // namespace eng
