// The helpers that turn a file name from data or from a caller into a path, on arbitrary names:
// the raw-assets path of the string compressor, the screenshot file-name check, the picture
// reader and the sound clip loader. A name that a helper accepts names a file inside that helper's
// folder (checked lexically, "/" separating parts), and holds no NUL (the system would cut the name
// there). The scratch data folder holds valid pictures and clips both inside their folders and
// outside them, so a name that escapes is seen reading an outside one.
#include <filesystem>
#include <fstream>

#include "core/compress_string.h"
#include "engine/assets/wav.h"
#include "engine/audio/audio.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/render/render.h"
#include "engine/render/screenshot.h"
#include "fuzz/fuzz_common.h"

namespace fs = std::filesystem;

namespace {

// True when `rel` joined to `folder` stays inside it (or is the folder itself).
bool StaysInside(const fs::path& folder, const std::string& rel) {
    const fs::path full = (folder / rel).lexically_normal();
    const fs::path back = full.lexically_relative(folder.lexically_normal());
    return !back.empty() && *back.begin() != "..";
}

void WritePng(const fs::path& file) {
    static const unsigned char kPng[24] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13,
                                           'I',  'H', 'D', 'R', 0,    0,    0,    1,    0, 0, 0, 1};
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof kPng);
}

void WriteWav(const fs::path& file) {
    eng::WavData wav;
    wav.samples = {0.0f, 0.5f};
    fuzz::Check(eng::WriteWavFile(file.string(), wav).empty(), "the scratch clip is written");
}

const fs::path& DataDir() {
    static const fuzz::ScratchDir root("names");
    static const fs::path data = [] {
        const fs::path d = root.path / "data";
        fs::create_directories(d / "pictures" / "sub");
        for (const fs::path& f : {d / "pictures" / "p.png", d / "pictures" / "sub" / "q.png",
                                  d / "outside.png", root.path / "outside.png"})
            WritePng(f);
        fs::create_directories(d / "audio" / "sub");
        for (const fs::path& f : {d / "audio" / "c.wav", d / "audio" / "sub" / "d.wav",
                                  d / "outside.wav", root.path / "outside.wav"})
            WriteWav(f);
        eng::Application::SetDataPath(d.string());
        return d;
    }();
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& dataDir = DataDir();
    const std::string name(reinterpret_cast<const char*>(data), size);
    const bool hasNul = name.find('\0') != std::string::npos;

    try {
        const std::string path = CompressString::detail::RawAssetPath(name);
        const std::string folder = eng::Application::streamingAssetsPath();
        fuzz::Check(!hasNul, "raw asset names hold no NUL");
        fuzz::Check(path == folder + "/" + name, "the raw asset path is the folder and the name");
        fuzz::Check(StaysInside(folder, name), "raw asset names stay in their folder");
    } catch (const std::invalid_argument&) {
    }

    if (eng::ScreenCapture::IsValidFileName(name)) {
        const fs::path folder = "/shots";
        const fs::path full = (folder / name).lexically_normal();
        fuzz::Check(!hasNul, "screenshot names hold no NUL");
        fuzz::Check(full.parent_path() == folder && full.filename() == name,
                    "a screenshot name is one file name in its folder");
    }

    eng::Vector2 got;
    if (eng::Pictures::GetSize(name, got)) {
        const std::string last = name.substr(name.rfind('/') + 1);  // npos + 1 == 0
        const std::string file = last.find('.') == std::string::npos ? name + ".png" : name;
        fuzz::Check(!hasNul, "picture names hold no NUL");
        fuzz::Check(StaysInside(dataDir / "pictures", file), "picture names stay in their folder");
    }

    {
        eng::LogCapture quiet;  // one warning per refused or missing clip
        if (eng::AudioClip::Load(name)) {
            fuzz::Check(!hasNul, "clip names hold no NUL");
            fuzz::Check(StaysInside(dataDir / "audio", name + ".wav"),
                        "clip names stay in their folder");
        }
        eng::AudioClip::ClearCache();  // the cache remembers every name, refused ones too
    }
    return 0;
}
