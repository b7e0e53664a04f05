// Clips: loading by name, the cache, and reading the samples on a clip's first play.
//
// Loading a clip checks its whole file (every error of a damaged file is reported by `Load`,
// naming the file) but converts no sample: the file stays open and its samples are read when
// the clip first plays. A scene that names several long music clips of which only one plays
// reads one, and none before its first frame is drawn unless it plays then.
//
// In a window engine a long clip's first play starts the read on a thread of its own and
// returns: the music a scene starts on its first frame costs that frame the start of a thread,
// not the ten milliseconds of converting eight megabytes of samples into sixteen of floats. The
// thread fills the clip's samples, then marks the clip ready (a release store the mixer's
// acquire load pairs with), so the device mixes the voice from the next callback on; until
// then the voice waits silent at its start, holding its position, and begins with its usual
// 5 ms ramp. The thread runs at the lowest scheduling priority, so on a busy core it takes the
// frame loop's idle time rather than a share of its frames. The main thread takes each ended
// read's outcome in the next audio step (the engine log is the main thread's alone) and joins
// the thread; a clip destroyed while its read runs stops it and waits for it, so the thread
// never writes a freed clip. A headless engine reads at once, so tests and the terminal
// autoplay see the same samples and warnings at the same frame on every run.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#ifndef __EMSCRIPTEN__
#include <thread>
#endif
#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "engine/assets/ogg.h"
#include "engine/assets/wav.h"
#include "engine/audio/audio.h"
#include "engine/audio/clip_stream.h"
#include "engine/core/application.h"
#include "engine/core/log.h"

namespace eng {

namespace {

constexpr float kMaxSilentSeconds = 600.0f;
// A streamed clip is longer than its ring, so each clip frame stands for at most one frame of
// the ring's window (engine/audio/clip_stream.h).
static_assert(AudioClip::kStreamFrames == audio_detail::ClipStream::kCapacity);

struct ClipCache {
    std::unordered_map<std::string, std::unique_ptr<AudioClip>> clips;
    std::unordered_set<std::string> failed;
    // Clips replaced by CreateSilent under the same name: kept so no pointer dangles.
    std::vector<std::unique_ptr<AudioClip>> retired;
    // Clips whose background read the main thread has not finished (see CollectReads).
    std::vector<AudioClip*> reading;
    // Clips waiting for their late file (see ExpectLateFiles).
    std::vector<AudioClip*> awaiting;
    bool expectLate = false;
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
    if (!std::string(BB_AUDIO_DIR).empty()) dirs.emplace_back(BB_AUDIO_DIR);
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

struct AudioClip::Reading {
    std::unique_ptr<WavFile> file;
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};  // released by the thread once `error` and the clip are set
    std::string error;               // the thread's until `ended`, then the main thread's
#ifndef __EMSCRIPTEN__
    std::thread thread;
#endif
};

AudioClip::AudioClip() = default;

AudioClip::~AudioClip() {
#ifndef __EMSCRIPTEN__
    if (reading_) {
        reading_->stop.store(true, std::memory_order_relaxed);
        reading_->thread.join();
    }
#endif
}

void AudioClip::Decode() {
    if (reading_) {
        Finish();
        return;
    }
    if (!source_) return;
    // Released whatever happens: a clip is read at most once.
    const std::unique_ptr<WavFile> file = std::move(source_);
    std::vector<float> read;
    const std::string error = file->ReadSamples(read);
    samples = std::move(read);  // empty when the read failed
    ready_.store(true, std::memory_order_release);
    if (!error.empty()) WarnUnloadable(name, error);
}

void AudioClip::Prepare() {
    if (!source_) return;  // read, or being read
#ifndef __EMSCRIPTEN__
    const Engine* engine = Engine::current();
    if (engine && !engine->headless() && length() > kBackgroundReadSeconds) {
        auto r = std::make_unique<Reading>();
        r->file = std::move(source_);
        Reading* job = r.get();
        try {
            r->thread = std::thread([this, job] {
#ifdef __linux__
                // Per thread on Linux: the lowest priority, for this thread only.
                ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
#endif
                std::vector<float> read;
                job->error = job->file->ReadSamples(read, &job->stop);
                samples = std::move(read);
                ready_.store(true, std::memory_order_release);
                job->ended.store(true, std::memory_order_release);
            });
        } catch (const std::system_error&) {
            source_ = std::move(r->file);  // no thread to be had: read here instead
            Decode();
            return;
        }
        reading_ = std::move(r);
        Cache().reading.push_back(this);
        return;
    }
#endif
    Decode();
}

void AudioClip::Finish() {
#ifndef __EMSCRIPTEN__
    reading_->thread.join();
#endif
    const std::string error = std::move(reading_->error);
    reading_.reset();  // closes the file
    std::vector<AudioClip*>& list = Cache().reading;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (!error.empty()) WarnUnloadable(name, error);
}

void AudioClip::CollectReads() {
    std::vector<AudioClip*>& list = Cache().reading;
    for (std::size_t i = 0; i < list.size();) {
        if (list[i]->reading_->ended.load(std::memory_order_acquire))
            list[i]->Finish();  // takes it out of the list
        else
            ++i;
    }
}

std::string AudioClip::Find(const std::string& name, std::string& looked) {
    looked.clear();
    for (const std::string& dir : ClipFolders()) {
        for (const char* ext : {".ogg", ".wav"}) {
            std::filesystem::path path = std::filesystem::path(dir) / (name + ext);
            if (!looked.empty()) looked += ", ";
            looked += path.string();
            std::error_code ec;
            if (std::filesystem::is_regular_file(path, ec)) return path.string();
        }
    }
    return {};
}

std::string AudioClip::Open(const std::string& path) {
    std::string error;
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".ogg") == 0) {
        std::unique_ptr<OggReader> reader = OggReader::OpenFile(path, error);
        if (!reader) return error;
        const OggInfo info = reader->info();
        if (info.frames > std::numeric_limits<int>::max()) {
            return "Ogg file '" + path + "' is longer than a clip may be";
        }
        if (info.frames > kStreamFrames) {
            // Long: streamed, never whole in memory.
            frequency = info.sampleRate;
            channels = info.channels;
            streamFrames_ = static_cast<int>(info.frames);
            stream_ = std::make_unique<audio_detail::ClipStream>(std::move(reader));
            return {};
        }
        // Short: decoded whole now.
        std::vector<float> read(static_cast<std::size_t>(info.frames) *
                                static_cast<std::size_t>(info.channels));
        const std::size_t got =
            reader->Read(read.data(), static_cast<std::size_t>(info.frames), error);
        if (!error.empty()) return error;
        if (got != static_cast<std::size_t>(info.frames))
            return "Ogg file '" + path + "' ends early";
        frequency = info.sampleRate;
        channels = info.channels;
        samples = std::move(read);
        return {};
    }
    std::unique_ptr<WavFile> file = WavFile::Open(path, error);
    if (!file) return error;
    frequency = file->layout().sampleRate;
    channels = file->layout().channels;
    pendingSamples_ = file->layout().sampleCount();
    if (pendingSamples_ > 0) {
        source_ = std::move(file);
        ready_.store(false, std::memory_order_relaxed);  // read at the first play
    }
    return {};
}

AudioClip* AudioClip::Load(const std::string& name) {
    ClipCache& cache = Cache();
    if (auto it = cache.clips.find(name); it != cache.clips.end()) return it->second.get();
    if (cache.failed.count(name)) return nullptr;
    if (!ValidClipName(name)) return Fail(name, "not a relative clip name");

    std::string looked;
    const std::string path = Find(name, looked);
    auto clip = std::make_unique<AudioClip>();
    clip->name = name;
    if (path.empty()) {
        if (!cache.expectLate) return Fail(name, "no such file (looked for " + looked + ")");
        // On its way: silent, its voices waiting, until LateFilesArrived.
        clip->awaiting_ = true;
        clip->ready_.store(false, std::memory_order_relaxed);  // not yet shared
        cache.awaiting.push_back(clip.get());
    } else if (std::string error = clip->Open(path); !error.empty()) {
        return Fail(name, error);
    }
    AudioClip* raw = clip.get();
    cache.clips.emplace(name, std::move(clip));
    return raw;
}

void AudioClip::ExpectLateFiles(bool on) {
    Cache().expectLate = on;
}

void AudioClip::LateFilesArrived() {
    ClipCache& cache = Cache();
    cache.expectLate = false;
    std::vector<AudioClip*> waiting = std::move(cache.awaiting);
    cache.awaiting.clear();
    for (AudioClip* clip : waiting) {
        clip->awaiting_ = false;
        std::string looked;
        const std::string path = Find(clip->name, looked);
        std::string error =
            path.empty() ? "no such file (looked for " + looked + ")" : clip->Open(path);
        if (!error.empty()) {
            WarnUnloadable(clip->name, error);
            clip->frequency = 44100;
            clip->channels = 1;
            clip->samples.clear();
            clip->stream_.reset();
            clip->streamFrames_ = 0;
            clip->pendingSamples_ = 0;
            clip->source_.reset();
            clip->ready_.store(true, std::memory_order_release);  // no frames: its voices end
            continue;
        }
        // A WAV is read at its voices' next start; the voices already waiting start it here.
        if (clip->source_) {
            clip->Decode();
        } else {
            clip->ready_.store(true, std::memory_order_release);
        }
    }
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
    cache.reading.clear();  // each clip stops and waits for its read as it goes
    cache.awaiting.clear();
    cache.expectLate = false;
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
