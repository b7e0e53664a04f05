/*
 * Copies a music record's settings onto an audio source at each play, so later edits to the record
 * reach the source only at the next play, and fills such records from scene JSON.
 */
#include "audio/audio_info.h"

#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/log.h"
#include "engine/core/random.h"

void AudioInfo::Play(eng::GameObject* owner) {
    // Tested before the owner, so an empty list with a null owner logs nothing.
    if (clips.empty()) return;
    if (!eng::IsAlive(owner)) {
        eng::Debug::LogError("AudioInfo.Play: no owner object to play on");
        return;
    }
    eng::AudioSource* s = owner->GetComponent<eng::AudioSource>();
    if (!s) s = owner->AddComponent<eng::AudioSource>();
    source = s;
    s->clip = clips.front();
    s->playOnAwake = false;
    s->volume = volume;
    s->loop = loop;
    // A single clip draws no number and leaves the Audio stream unmoved; three clips give
    // `Range(0, 3)`, so index 0, 1 or 2.
    if (clips.size() > 1)
        s->clip = clips[static_cast<size_t>(
            eng::Random::Of(eng::Random::Stream::Audio).Range(0, static_cast<int>(clips.size())))];
    s->Play();
}

void AudioInfo::Stop() {
    if (eng::AudioSource* s = source.get()) s->Stop();
}

namespace eng {

// A key absent from `j` leaves that member of `v` as it was.
void FieldCodec<AudioInfo>::Read(const Json& j, AudioInfo& v, LoadContext& c) {
    if (!j.is_object()) c.Fail("expected an object {\"clips\", \"volume\", \"loop\"}");
    for (auto it = j.begin(); it != j.end(); ++it) {
        LoadContext::Scope s(c, it.key());
        if (it.key() == "clips") {
            FieldCodec<std::vector<AudioClip*>>::Read(it.value(), v.clips, c);
        } else if (it.key() == "volume") {
            FieldCodec<float>::Read(it.value(), v.volume, c);
            if (v.volume < 0 || v.volume > 1) c.Fail("expected a volume from 0 to 1");
        } else if (it.key() == "loop") {
            FieldCodec<bool>::Read(it.value(), v.loop, c);
        } else {
            c.Fail("unknown field");
        }
    }
}

}  // namespace eng
