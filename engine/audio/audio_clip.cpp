// Clips: loading by name, the cache, and reading the samples on a clip's first play.
//
// Loading a clip checks its whole file (every error of a damaged file is reported by `Load`,
// naming the file) but converts no sample: the file stays open and its samples are read when
// the clip first plays. A scene that names several long music clips of which only one plays
// reads one, and none before its first frame is drawn unless it plays then.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>

#include "engine/assets/wav.h"
#include "engine/audio/audio.h"
#include "engine/core/application.h"
#include "engine/core/log.h"

namespace eng {

namespace {

constexpr float kMaxSilentSeconds = 600.0f;

struct ClipCache {
    std::unordered_map<std::string, std::unique_ptr<AudioClip>> clips;
    std::unordered_set<std::string> failed;
    // Clips replaced by CreateSilent under the same name: kept so no pointer dangles.
    std::vector<std::unique_ptr<AudioClip>> retired;
};

ClipCache& Cache() {
    static ClipCache cache;
    return cache;
}

bool ValidClipName(const std::string& name) {
    if (name.empty() || name.front() == '/') return false;
    if (name.find('\0') != std::string::npos || name.find('\\') != std::string::npos) return false;
    for (const auto& part : std::filesystem::path(name))
        if (part == "..") return false;
    return true;
}

std::vector<std::string> ClipFolders() {
    std::vector<std::string> dirs;
#ifdef BB_AUDIO_DIR
    if (std::string(BB_AUDIO_DIR).size() > 0) dirs.emplace_back(BB_AUDIO_DIR);
#endif
    dirs.push_back((std::filesystem::path(Application::dataPath()) / "audio").string());
    return dirs;
}

void WarnUnloadable(const std::string& name, const std::string& why) {
    Debug::LogWarning("AudioClip \"" + name + "\" could not be loaded: " + why);
}

AudioClip* Fail(const std::string& name, const std::string& why) {
    WarnUnloadable(name, why);
    Cache().failed.insert(name);
    return nullptr;
}

}  // namespace

AudioClip::AudioClip() = default;
AudioClip::~AudioClip() = default;

void AudioClip::Decode() {
    if (!source_) return;
    // Released whatever happens: a clip is read at most once.
    const std::unique_ptr<WavFile> file = std::move(source_);
    const std::string error = file->ReadSamples(samples);
    pendingSamples_ = 0;
    if (!error.empty()) {
        samples.clear();
        WarnUnloadable(name, error);
    }
}

AudioClip* AudioClip::Load(const std::string& name) {
    ClipCache& cache = Cache();
    if (auto it = cache.clips.find(name); it != cache.clips.end()) return it->second.get();
    if (cache.failed.count(name)) return nullptr;
    if (!ValidClipName(name)) return Fail(name, "not a relative clip name");

    std::vector<std::string> dirs = ClipFolders();
    std::string looked;
    for (const std::string& dir : dirs) {
        std::filesystem::path path = std::filesystem::path(dir) / (name + ".wav");
        if (!looked.empty()) looked += ", ";
        looked += path.string();
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) continue;
        std::string error;
        std::unique_ptr<WavFile> file = WavFile::Open(path.string(), error);
        if (!file) return Fail(name, error);
        auto clip = std::make_unique<AudioClip>();
        clip->name = name;
        clip->frequency = file->layout().sampleRate;
        clip->channels = file->layout().channels;
        clip->pendingSamples_ = file->layout().sampleCount();
        if (clip->pendingSamples_ > 0) clip->source_ = std::move(file);
        AudioClip* raw = clip.get();
        cache.clips.emplace(name, std::move(clip));
        return raw;
    }
    return Fail(name, "no such file (looked for " + looked + ")");
}

AudioClip* AudioClip::CreateSilent(const std::string& name, float seconds) {
    ClipCache& cache = Cache();
    float s = std::isfinite(seconds) ? std::clamp(seconds, 0.0f, kMaxSilentSeconds) : 0.0f;
    auto clip = std::make_unique<AudioClip>();
    clip->name = name;
    clip->frequency = 44100;
    clip->channels = 1;
    clip->samples.assign(static_cast<std::size_t>(std::lround(s * 44100.0f)), 0.0f);
    AudioClip* raw = clip.get();
    if (auto it = cache.clips.find(name); it != cache.clips.end()) {
        cache.retired.push_back(std::move(it->second));
        it->second = std::move(clip);
    } else {
        cache.clips.emplace(name, std::move(clip));
    }
    cache.failed.erase(name);
    return raw;
}

void AudioClip::ClearCache() {
    AudioMixer::DropEveryVoice();
    ClipCache& cache = Cache();
    cache.clips.clear();
    cache.failed.clear();
    cache.retired.clear();
}

AudioClip* detail::ReadAudioClip(const Json& j, LoadContext& c) {
    if (IsNull(j)) return nullptr;
    if (!j.is_string()) c.Fail("expected a clip name (a string) or null");
    const std::string& name = j.get_ref<const std::string&>();
    if (name.empty()) return nullptr;
    return AudioClip::Load(name);
}

}  // namespace eng
