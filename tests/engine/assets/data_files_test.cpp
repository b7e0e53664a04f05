// End to end: the shipped data copied to a temporary folder, one file corrupted in a few ways
// (a value of the wrong kind, a number outside its field's bound or type, a missing key, a
// truncated file), and the real executable run headless on it with a time limit. Every
// corruption must stop the program with a message naming the file and the field, a non-zero
// exit code, no crash, no sanitizer report and no hang.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assets/data.h"
#include "support/engine_fixture.h"

namespace {

namespace fs = std::filesystem;
using eng::Json;

/// A data file and the run that reads it: the game scene's files are reached by a bot playing
/// one game (templates first built during play included), the others by running their scene.
/// Every file of the game scene is read when it loads, templates first built in play too.
struct FileCase {
    const char* file;
    const char* scene;
};

const FileCase kFiles[] = {
    {"layers.json", "game"},
    {"scenes/game.json", "game"},
    {"templates/aim_dot.json", "game"},
    {"templates/ball.json", "game"},
    {"templates/bonus_circle.json", "game"},
    {"templates/break_effect_burst.json", "game"},
    {"templates/break_effect_sparks.json", "game"},
    {"templates/brick.json", "game"},
    {"templates/extra_ball.json", "game"},
    {"templates/touch_effect.json", "game"},
    {"assets/BlockConfig.json", "game"},
    {"assets/BrickConfigBand1.json", "game"},
    {"assets/BrickConfigBand3.json", "game"},
    {"assets/LanguageText_EN.json", "game"},
    {"assets/LanguageText_SC.json", "game"},
    {"scenes/effects.json", "effects"},
    {"assets/EffectsVolumeProfile.json", "effects"},
    {"assets/EffectsGateMaterial.json", "effects"},
    {"scenes/showcase.json", "showcase"},
    {"assets/StoryDialogueGroup.json", "showcase"},
    {"assets/Cha_Mira.json", "showcase"},
    {"scenes/hello.json", "hello"},
    {"scenes/toolkit_audio.json", "toolkit_audio"},
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.file;
}

struct Corruption {
    std::string what;      // for the failure message
    std::string text;      // the corrupted file
    std::string fragment;  // the output must contain it: "<file>: <path>"
};

/// Path of a value in the loader's format: keys joined by '.', indices as [i].
std::string Join(const std::vector<std::string>& parts) {
    std::string s;
    for (const std::string& p : parts) {
        if (!s.empty() && p[0] != '[') s += '.';
        s += p;
    }
    return s;
}

struct Leaf {
    std::vector<std::string> path;
    Json* value;
    Json* parent;  // the object or array holding it
};

void Walk(Json& j, std::vector<std::string>& path, Json* parent, std::vector<Leaf>& out) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (!it.key().empty() && it.key()[0] == '_') continue;  // comments
            path.push_back(it.key());
            Walk(it.value(), path, &j, out);
            path.pop_back();
        }
    } else if (j.is_array()) {
        for (size_t i = 0; i < j.size(); ++i) {
            path.push_back(std::string("[").append(std::to_string(i)).append("]"));
            Walk(j[i], path, &j, out);
            path.pop_back();
        }
    } else {
        out.push_back({path, &j, parent});
    }
}

/// The registered field a leaf sets: the key under the deepest object of the path that names a
/// component or asset type.
const eng::TypeInfo::FieldInfo* FieldOf(const Json& root, const std::vector<std::string>& path) {
    const eng::TypeInfo::FieldInfo* found = nullptr;
    const Json* at = &root;
    for (const std::string& p : path) {
        if (at->is_object() && at->contains("type") && (*at)["type"].is_string()) {
            const eng::TypeInfo* t = eng::Registry::Find((*at)["type"].get<std::string>());
            found = t ? eng::Registry::FindField(*t, p) : nullptr;
        }
        at = p[0] == '[' ? &(*at)[std::stoul(p.substr(1))] : &(*at)[p];
    }
    return found;
}

std::vector<Corruption> Corruptions(const std::string& file, const std::string& original) {
    std::vector<Corruption> out;
    const std::string name = file;
    std::mt19937 rng(static_cast<uint32_t>(std::hash<std::string>{}(file)));
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    auto at = [&](const std::vector<std::string>& path) {
        return name + ": " + (path.empty() ? std::string() : Join(path) + ": ");
    };

    {  // A value of the wrong kind: a string where a number is meant, a number for a name.
        Json j = Json::parse(original);
        std::vector<std::string> path;
        std::vector<Leaf> leaves;
        Walk(j, path, nullptr, leaves);
        if (!leaves.empty()) {
            Leaf& l = leaves[pick(leaves.size())];
            const bool isType = !l.path.empty() && l.path.back() == "type";
            *l.value = l.value->is_string() ? Json(12345.5) : Json("x");
            // A component's type is checked with its component, so the path ends there.
            std::vector<std::string> expect = l.path;
            if (isType && file.rfind("assets/", 0) != 0) expect.pop_back();
            if (isType && file.rfind("assets/", 0) == 0) expect.clear();
            out.push_back({"wrong kind at " + Join(l.path), j.dump(1), at(expect)});
        }
    }
    {  // A number outside its field's bound, when the file sets a bounded field.
        Json j = Json::parse(original);
        std::vector<std::string> path;
        std::vector<Leaf> leaves;
        Walk(j, path, nullptr, leaves);
        std::vector<Leaf*> bounded;
        for (Leaf& l : leaves) {
            const eng::TypeInfo::FieldInfo* f = FieldOf(j, l.path);
            if (f && !f->bound.empty() && l.value->is_number()) bounded.push_back(&l);
        }
        if (!bounded.empty()) {
            Leaf& l = *bounded[pick(bounded.size())];
            *l.value = -1e9;
            out.push_back({"out of bound at " + Join(l.path), j.dump(1),
                           at(l.path) + "-1000000000 is out of range: must be"});
        }
    }
    {  // A number beyond double range.
        Json j = Json::parse(original);
        std::vector<std::string> path;
        std::vector<Leaf> leaves;
        Walk(j, path, nullptr, leaves);
        std::vector<Leaf*> numbers;
        for (Leaf& l : leaves)
            if (l.value->is_number()) numbers.push_back(&l);
        if (!numbers.empty()) {
            Leaf& l = *numbers[pick(numbers.size())];
            *l.value = 7.25e-300;  // a marker, replaced in the text
            std::string text = j.dump(1);
            text.replace(text.find("7.25e-300"), 9, "1e400");
            out.push_back({"1e400 at " + Join(l.path), text, at(l.path) + "number out of range"});
        }
    }
    {  // A missing key: the type of a component or asset, or a scene's object list.
        Json j = Json::parse(original);
        std::vector<std::vector<std::string>> owners;
        std::function<void(Json&, std::vector<std::string>&)> find = [&](Json& v, auto& p) {
            if (v.is_object()) {
                if (v.contains("type")) owners.push_back(p);
                for (auto it = v.begin(); it != v.end(); ++it) {
                    if (it.key()[0] == '_') continue;
                    p.push_back(it.key());
                    find(it.value(), p);
                    p.pop_back();
                }
            } else if (v.is_array()) {
                for (size_t i = 0; i < v.size(); ++i) {
                    p.push_back(std::string("[").append(std::to_string(i)).append("]"));
                    find(v[i], p);
                    p.pop_back();
                }
            }
        };
        std::vector<std::string> p;
        find(j, p);
        if (j.contains("objects")) {
            j.erase("objects");
            out.push_back({"no objects", j.dump(1), at({}) + "expected {\"objects\""});
        } else if (j.contains("layers")) {
            j.erase("layers");  // the ignored pairs then name unknown layers
            out.push_back({"no layer names", j.dump(1), at({"ignore", "[0]", "[0]"})});
        } else if (!owners.empty()) {
            std::vector<std::string> o = owners[pick(owners.size())];
            Json* v = &j;
            for (const std::string& k : o)
                v = k[0] == '[' ? &(*v)[std::stoul(k.substr(1))] : &(*v)[k];
            v->erase("type");
            out.push_back({"no type at " + Join(o), j.dump(1), at(o) + "expected "});
        }
    }
    // A file cut short.
    out.push_back(
        {"truncated", original.substr(0, original.size() * 3 / 5), name + ": malformed JSON"});
    return out;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Run {
    int rc = -1;  // exit code; 124 when the time limit ended the run
    bool exited = false;
    std::string out;  // stdout and stderr
};

/// Runs the game executable on a data folder, with a generous time limit: a sanitizer build
/// plays a whole game well within it.
Run RunGame(const std::string& args, const fs::path& data, const fs::path& log) {
    // The run's settings and log file go beside its data folder, never to the user's own.
    const std::string cmd = "XDG_DATA_HOME='" + (data.parent_path() / "user").string() +
                            "' timeout -k 5 120 '" + std::string(BB_GAME_EXE) + "' " + args +
                            " --data '" + data.string() + "' > '" + log.string() + "' 2>&1";
    const int status = std::system(cmd.c_str());
    Run r;
    r.exited = WIFEXITED(status);
    r.rc = r.exited ? WEXITSTATUS(status) : -1;
    r.out = ReadAll(log);
    return r;
}

/// A stop with a message: non-zero, in time, no crash and no sanitizer report.
void ExpectCleanStop(const Run& r, const std::string& what, const std::string& fragment) {
    ASSERT_TRUE(r.exited) << what;
    EXPECT_NE(r.rc, 0) << what << ": accepted\n" << r.out;
    EXPECT_NE(r.rc, 124) << what << ": no end within the time limit";
    EXPECT_LT(r.rc, 124) << what << ": crashed\n" << r.out;
    EXPECT_NE(r.out.find(fragment), std::string::npos)
        << what << ": expected \"" << fragment << "\" in\n"
        << r.out;
    for (const char* bad :
         {"AddressSanitizer", "LeakSanitizer", "runtime error:", "terminate called"})
        EXPECT_EQ(r.out.find(bad), std::string::npos) << what << "\n" << r.out;
}

class DataFilesTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(DataFilesTest, EveryCorruptionStopsTheGameNamingTheFileAndField) {
    const FileCase k = GetParam();
    eng::Registry::EnsureRegistered();
    testsupport::TempDir dir;
    const fs::path data = dir.path() / "data";
    fs::copy(BB_DEFAULT_DATA_DIR, data, fs::copy_options::recursive);
    const fs::path target = data / k.file;
    const std::string original = ReadAll(target);
    ASSERT_FALSE(original.empty()) << k.file;
    const std::string scene = k.scene;
    const std::string args = scene == "game" ? "--autoplay --headless --games 1 --seed 3"
                                             : "--headless --frames 90 --scene " + scene;
    for (const Corruption& c : Corruptions(k.file, original)) {
        std::ofstream(target, std::ios::binary | std::ios::trunc) << c.text;
        ExpectCleanStop(RunGame(args, data, dir.path() / "out.txt"),
                        std::string(k.file) + ", " + c.what, c.fragment);
        // Read at load, the file stops the plain headless run the same way.
        if (scene == "game" && c.what == "truncated")
            ExpectCleanStop(RunGame("--headless --frames 30", data, dir.path() / "out.txt"),
                            std::string(k.file) + ", truncated, headless", c.fragment);
    }
}

INSTANTIATE_TEST_SUITE_P(ShippedData, DataFilesTest, ::testing::ValuesIn(kFiles),
                         [](const auto& info) {
                             std::string s = info.param.file;
                             for (char& ch : s)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return s;
                         });

TEST(DataFilesStartTest, ATemplateValueThatWouldHangAShotStopsTheSceneLoad) {
    // The extra ball is first built when a ball takes a circle; its values are checked when the
    // scene loads all the same, so a run that never shoots stops too.
    for (const char* speed : {"0.01", "1e-30"}) {
        SCOPED_TRACE(speed);
        testsupport::TempDir dir;
        const fs::path data = dir.path() / "data";
        fs::copy(BB_DEFAULT_DATA_DIR, data, fs::copy_options::recursive);
        const fs::path file = data / "templates/extra_ball.json";
        Json extra = Json::parse(ReadAll(file));
        ASSERT_EQ(extra["components"][3]["type"], "AddtiveBallController");
        extra["components"][3]["speedRate"] = Json::parse(speed);
        std::ofstream(file, std::ios::trunc) << extra.dump(1);
        const auto r = RunGame("--headless --frames 30", data, dir.path() / "out.txt");
        ExpectCleanStop(r, speed, "templates/extra_ball.json: components[3].speedRate: ");
        EXPECT_EQ(r.rc, 1) << r.out;
        EXPECT_NE(r.out.find("is out of range: must be from 1 to 1000"), std::string::npos)
            << r.out;
    }
}

TEST(DataFilesStartTest, ALayerFileThatLosesALayerTheScenesUseNamesTheLayerFile) {
    struct Case {
        const char* what;
        std::function<void(Json&)> edit;  // of the layer names
        const char* fragment;
    };
    const Case cases[] = {
        {"emptied", [](Json& l) { l[11] = ""; },
         "layers.json: layers: no layer is named \"Bottom\""},
        {"missing", [](Json& l) { l.erase(12); },
         "layers.json: layers: no layer is named \"Effect\""},
        {"renamed", [](Json& l) { l[5] = "Ui"; }, "layers.json: layers: no layer is named \"UI\""},
        {"twice", [](Json& l) { l[11] = "Wall"; }, "layers.json: layers[11]: \"Wall\" is the name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const fs::path data = dir.path() / "data";
        fs::copy(BB_DEFAULT_DATA_DIR, data, fs::copy_options::recursive);
        Json layers = Json::parse(ReadAll(data / "layers.json"));
        ASSERT_EQ(layers["layers"][11], "Bottom");
        c.edit(layers["layers"]);
        std::ofstream(data / "layers.json", std::ios::trunc) << layers.dump(1);
        const auto r = RunGame("--headless --frames 30", data, dir.path() / "out.txt");
        ExpectCleanStop(r, c.what, c.fragment);
        EXPECT_EQ(r.rc, 1) << r.out;
    }
}

TEST(DataFilesStartTest, AnAssetWithoutAFieldItsTypeNeedsStopsTheSceneLoad) {
    testsupport::TempDir dir;
    const fs::path data = dir.path() / "data";
    fs::copy(BB_DEFAULT_DATA_DIR, data, fs::copy_options::recursive);
    const fs::path file = data / "assets/EffectsVolumeProfile.json";
    Json profile = Json::parse(ReadAll(file));
    ASSERT_EQ(profile.erase("components"), 1u);
    std::ofstream(file, std::ios::trunc) << profile.dump(1);
    const auto r = RunGame("--headless --frames 90 --scene effects", data, dir.path() / "out.txt");
    ExpectCleanStop(r, "no effect list", "assets/EffectsVolumeProfile.json: components: missing");
    EXPECT_EQ(r.rc, 1) << r.out;
    EXPECT_EQ(r.out.rfind("brickball: cannot load the scene: ", 0), 0u) << r.out;
}

TEST(DataFilesStartTest, AGameSceneWithoutWhatTheBotNeedsNamesTheSceneFile) {
    testsupport::TempDir dir;
    const fs::path data = dir.path() / "data";
    fs::copy(BB_DEFAULT_DATA_DIR, data, fs::copy_options::recursive);
    Json scene = Json::parse(ReadAll(data / "scenes/game.json"));
    std::function<void(Json&)> strip = [&](Json& o) {
        if (o.is_object()) {
            if (o.contains("components")) {
                Json kept = Json::array();
                for (Json& c : o["components"])
                    if (c.value("type", "") != "Camera") kept.push_back(c);
                o["components"] = kept;
            }
            for (auto& [key, v] : o.items()) strip(v);
        } else if (o.is_array()) {
            for (Json& v : o) strip(v);
        }
    };
    strip(scene);
    std::ofstream(data / "scenes/game.json", std::ios::trunc) << scene.dump(1);
    ExpectCleanStop(RunGame("--autoplay --headless --games 1", data, dir.path() / "out.txt"),
                    "no camera", "scenes/game.json: objects: no object has a main Camera");
}

}  // namespace
