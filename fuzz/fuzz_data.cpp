// The data loader on arbitrary files, through the game's own path: the types of every library
// registered, a scratch copy of the shipped data folder, and the fuzzed bytes as one of its
// files. The first byte chooses the file (the rest is its contents):
//   mode 0  scenes/fuzz.json: the scene is loaded into a headless engine;
//   mode 1  a shipped template (byte / 4 picks which): the scene that uses it is loaded and one
//           more instance is made;
//   mode 2  an asset: it replaces the shipped asset of the type it names (or, naming no shipped
//           type, is assets/fuzz.json), the asset is read and the scene that uses it is loaded;
//   mode 3  layers.json: the game scene is loaded.
// A loaded scene then runs a few frames, with a pointer dragged and released in them. A DataError
// is the loader's normal answer to a bad file; anything else (crash, undefined behaviour, leak,
// another exception, a hang) is a finding.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "engine/assets/data.h"
#include "engine/audio/audio.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/services/prefs.h"
#include "fuzz/fuzz_common.h"
#include "game/registry.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(const fs::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Setup {
    fuzz::ScratchDir root{"data"};
    fs::path data;
    std::vector<std::string> templates;              // shipped template names, sorted
    std::map<std::string, std::string> assetOfType;  // asset type -> first shipped asset
    std::map<std::string, std::string> sceneUsing;   // template or asset -> a scene using it
    std::map<std::string, std::string> original;     // relative path -> shipped bytes

    Setup() {
        data = root.path / "data";
        fs::copy(BB_DEFAULT_DATA_DIR, data, fs::copy_options::recursive);
        eng::Application::SetPersistentDataPath((root.path / "user").string());
        fs::create_directories(root.path / "user");
        eng::PlayerPrefs::Open((root.path / "user" / "settings.db").string());
        game::RegisterAllTypes();

        // Which file names which: a template or an asset is used by the first scene whose text
        // names it, directly or through the templates and assets that name it.
        std::map<std::string, std::string> text;  // "scenes/x", "templates/y", "assets/z"
        std::vector<std::string> scenes;
        for (const char* dir : {"scenes", "templates", "assets"}) {
            for (const auto& e : fs::directory_iterator(data / dir)) {
                const std::string name = e.path().stem().string();
                const std::string rel = std::string(dir) + "/" + name + ".json";
                text[std::string(dir) + "/" + name] = original[rel] = ReadAll(e.path());
                if (dir == std::string("scenes")) scenes.push_back(name);
                if (dir == std::string("templates")) templates.push_back(name);
                if (dir == std::string("assets")) {
                    const auto j = nlohmann::json::parse(original[rel]);
                    const std::string type = j.at("type").get<std::string>();
                    if (!assetOfType.count(type) || name < assetOfType[type])
                        assetOfType[type] = name;
                }
            }
        }
        original["layers.json"] = ReadAll(data / "layers.json");
        std::sort(templates.begin(), templates.end());
        std::sort(scenes.begin(), scenes.end());
        for (const auto& [key, body] : text) {
            const std::string name = key.substr(key.find('/') + 1);
            std::vector<std::string> frontier{name}, seen{name};
            while (!frontier.empty() && !sceneUsing.count(name)) {
                std::vector<std::string> next;
                for (const std::string& n : frontier) {
                    for (const auto& [k, b] : text) {
                        if (k == key || b.find("\"" + n + "\"") == std::string::npos) continue;
                        const std::string user = k.substr(k.find('/') + 1);
                        if (k.starts_with("scenes/")) {
                            if (!sceneUsing.count(name)) sceneUsing[name] = user;
                        } else if (std::find(seen.begin(), seen.end(), user) == seen.end()) {
                            seen.push_back(user);
                            next.push_back(user);
                        }
                    }
                }
                frontier = std::move(next);
            }
        }
        eng::Application::SetDataPath(data.string());
    }

    // Puts every shipped file back and removes the fuzzed ones.
    void Restore(const std::string& rel) {
        if (auto it = original.find(rel); it != original.end())
            WriteAll(data / rel, it->second);
        else
            fs::remove(data / rel);
    }
};

Setup& S() {
    static Setup s;
    return s;
}

void Run(int mode, std::size_t pick, std::string_view bytes, std::string& written) {
    Setup& s = S();
    std::string scene, templ, asset;
    switch (mode) {
        case 0:
            written = "scenes/fuzz.json";
            scene = "fuzz";
            break;
        case 1:
            templ = s.templates[pick % s.templates.size()];
            written = "templates/" + templ + ".json";
            scene = s.sceneUsing.count(templ) ? s.sceneUsing[templ] : "game";
            break;
        case 2: {
            asset = "fuzz";
            try {
                const auto j = nlohmann::json::parse(bytes);
                if (j.is_object() && j.contains("type") && j["type"].is_string()) {
                    auto it = s.assetOfType.find(j["type"].get<std::string>());
                    if (it != s.assetOfType.end()) asset = it->second;
                }
            } catch (const nlohmann::json::exception&) {
            }
            written = "assets/" + asset + ".json";
            if (s.sceneUsing.count(asset)) scene = s.sceneUsing[asset];
            break;
        }
        default:
            written = "layers.json";
            scene = "game";
            break;
    }
    WriteAll(s.data / written, bytes);

    eng::LogCapture log;
    eng::DataLibrary::Clear();
    eng::Engine::Options o;
    o.screenWidth = 108;
    o.screenHeight = 192;
    o.dataPath = s.data.string();
    eng::Engine engine(o);
    if (!asset.empty()) (void)eng::DataLibrary::GetAsset(asset, typeid(eng::DataAsset));
    if (!scene.empty()) engine.LoadSceneNow(scene);
    if (!templ.empty()) (void)eng::Instantiate(eng::DataLibrary::GetTemplate(templ));
    engine.Step(2);
    // A press, drag and release in the lower half: the game aims and fires, so the templates and
    // assets behind the aim line and the balls are built and run too.
    engine.input().PointerDown({54, 40});
    engine.Step(1);
    engine.input().PointerMove({40, 20});
    engine.Step(1);
    engine.input().PointerUp({40, 20});
    engine.Step(3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int mode = data[0] % 4;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string written;
    try {
        Run(mode, data[0] / 4, bytes, written);
    } catch (const eng::DataError&) {
    }
    S().Restore(written);
    eng::AudioClip::ClearCache();  // clips named by the file, found or not, are not kept
    return 0;
}
