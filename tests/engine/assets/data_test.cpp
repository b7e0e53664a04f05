// Scenes, templates, assets and curves from data, and the errors for broken files.
#include <fstream>
#include <set>

#include "engine/assets/data.h"
#include "engine/core/scene.h"
#include "support/engine_fixture.h"

namespace {

using eng::DataError;
using testsupport::EngineTest;
using testsupport::TempDir;

// Small asset type for the tests: a list shows how colours are read and copied, a number shows
// plain fields.
class Palette : public eng::DataAsset {
  public:
    std::vector<eng::Color> colors;
    int level = 0;
};

enum class Mood { Calm = 0, Angry = 1 };

// Component with fields of many kinds the loader must fill: numbers, text, vectors, references, a
// template, an asset, a curve, an enum, an event and bounded values. Awake and Poke only leave
// traces that the tests read.
class Probe : public eng::Behaviour {
  public:
    int count = 0;
    float speed = 0;
    std::string label;
    eng::Vector3 offset;
    eng::Ref<eng::GameObject> target;
    // Data gives the id of an object here, and the loader stores the Probe found on that object.
    eng::Ref<Probe> peer;
    eng::TemplateRef spawn = nullptr;
    Palette* palette = nullptr;
    eng::AnimationCurve curve;
    Mood mood = Mood::Calm;
    eng::ButtonClickedEvent onPoke;
    // Stays -1 until Awake runs, then holds the count seen at that moment, which tells whether the
    // fields were filled first.
    int awakeSawCount = -1;
    int pokes = 0;
    // The defaults of the bounded fields rate and extent lie inside their own bounds, so a scene
    // that leaves them out describes a valid probe.
    float rate = 1;
    std::vector<int> steps;
    eng::Vector2 extent{1, 1};
    double precise = 0;
    void Awake() override { awakeSawCount = count; }
    void Poke() { ++pokes; }
};

/// Builds its template when it awakes, the way a board builds its first row.
class Spawner : public eng::Behaviour {
  public:
    eng::TemplateRef spawn = nullptr;
    void Awake() override { eng::Instantiate(spawn); }
};

// Ties the names used in data to the C++ types. The "Test" prefix matters: the check against the
// designer reference skips types whose names begin with it.
BB_REGISTER_TYPES(RegisterDataTestTypes) {
    eng::Registry::Asset<Palette>("TestPalette")
        .Field("colors", &Palette::colors)
        .Field("level", &Palette::level);
    // Only what is listed here can be named in data; awakeSawCount and pokes are left out as test
    // results. A bound on a list or vector applies to each element, so an error can point at
    // steps[1] or extent[1]. Poke is registered so that an event in data can call it.
    eng::Registry::Component<Probe>("TestProbe")
        .Field("count", &Probe::count)
        .Field("speed", &Probe::speed)
        .Field("label", &Probe::label)
        .Field("offset", &Probe::offset)
        .Field("target", &Probe::target)
        .Field("peer", &Probe::peer)
        .Field("spawn", &Probe::spawn)
        .Field("palette", &Probe::palette)
        .Field("curve", &Probe::curve)
        .Field("mood", &Probe::mood)
        .Field("onPoke", &Probe::onPoke)
        .Field("rate", &Probe::rate, eng::Positive())
        .Field("steps", &Probe::steps, eng::InRange(1, 5))
        .Field("extent", &Probe::extent, eng::Positive())
        .Field("precise", &Probe::precise)
        .Method("Poke", &Probe::Poke);
    eng::Registry::Component<Spawner>("TestSpawner").Field("spawn", &Spawner::spawn);
}

}  // namespace

// A specialization must stand in a namespace that encloses the template's own, so the unnamed
// namespace is closed before it and opened again after it.
template <>
struct eng::EnumNames<Mood> {
    // Gives the names that data may use for a Mood. Their order is the one shown in the "expected
    // one of Calm, Angry" message.
    static const std::vector<std::pair<const char*, int>>& names() {
        static const std::vector<std::pair<const char*, int>> n{{"Calm", 0}, {"Angry", 1}};
        return n;
    }
};

namespace {

// Runs the engine on a temporary data folder of its own, into which each test writes the files it
// needs.
class DataTest : public EngineTest {
  protected:
    // The folders come first because opening a file for writing does not create them. The engine
    // then restarts on the new path, and the library is cleared so that nothing loaded from
    // another folder answers for a name used here.
    DataTest() {
        for (const char* d : {"scenes", "templates", "assets"})
            std::filesystem::create_directories(dir.path() / d);
        eng::Engine::Options o;
        o.dataPath = dir.str();
        Restart(o);
        eng::DataLibrary::Clear();
    }
    // The data path is shared by the whole process, so it is set back for the tests that follow.
    // The temporary folder still exists at this point, since members are destroyed after this
    // body.
    ~DataTest() override {
        eng::DataLibrary::Clear();
        eng::Application::SetDataPath(BB_DEFAULT_DATA_DIR);
    }
    void Write(const std::string& rel, const std::string& text) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and can be loaded at once.
        std::ofstream(dir.path() / rel) << text;
    }
    // Returns the message of the failed load, or an empty string if the scene loads, in which case
    // a caller's search for a fragment fails. Only DataError is caught; another exception escapes
    // and fails the test.
    std::string LoadError(const std::string& scene) {
        try {
            engine().LoadSceneNow(scene);
        } catch (const DataError& e) {
            return e.what();
        }
        return "";
    }
    TempDir dir;
};

TEST_F(DataTest, LoadsFieldsReferencesTemplatesAssetsAndEvents) {
    // The two colours use both accepted forms, a hex string and an array of numbers.
    Write("assets/warm.json",
          R"({"type": "TestPalette", "colors": ["#FF0000", [0, 1, 0]], "level": 3})");
    Write("templates/orb.json",
          R"({"name": "Orb", "scale": 0.5, "components": [{"type": "TestProbe", "count": 7}]})");
    // Object A refers to b, which stands later in the list, so references must be resolved after
    // all objects exist and not while reading A.
    Write("scenes/s.json", R"({"objects": [
      {"name": "A", "id": "a", "position": [1, 2, 3], "components": [
        {"type": "TestProbe", "count": 4, "speed": 2.5, "label": "hi", "offset": [1, 2],
         "target": "b", "peer": "b", "spawn": "orb", "palette": "warm", "mood": "Angry",
         "curve": {"keys": [[0, 0, 0, 2], [1, 1, 0, 0]]},
         "onPoke": [{"target": "b", "component": "TestProbe", "method": "Poke"}]}]},
      {"name": "B", "id": "b", "tag": "Ball", "active": true, "children": [{"name": "Kid"}],
       "components": [{"type": "TestProbe"}]}
    ]})");
    engine().LoadSceneNow("s");
    eng::GameObject* a = scene().Find("A");
    eng::GameObject* b = scene().Find("B");
    ASSERT_TRUE(a && b);
    auto* p = a->GetComponent<Probe>();
    EXPECT_EQ(p->awakeSawCount, 4);  // fields were set before Awake
    EXPECT_FLOAT_EQ(p->speed, 2.5f);
    EXPECT_EQ(p->label, "hi");
    // The data gives two numbers for a three-part vector; z becomes 0.
    EXPECT_EQ(p->offset, eng::Vector3(1, 2, 0));
    EXPECT_EQ(p->target.get(), b);
    EXPECT_EQ(p->peer.get(), b->GetComponent<Probe>());
    EXPECT_EQ(p->mood, Mood::Angry);
    ASSERT_NE(p->palette, nullptr);
    EXPECT_EQ(p->palette->colors.size(), 2u);
    EXPECT_EQ(p->palette->level, 3);
    // A key is time, value, in-tangent, out-tangent. Midway, the second key's value adds 0.5 * 1
    // and the first key's out-tangent adds 0.125 * 2, which makes 0.75; a straight line would give
    // 0.5.
    EXPECT_NEAR(p->curve.Evaluate(0.5f), 0.75f, 1e-5);  // Hermite with out-tangent 2 at 0
    // Outside its keys the curve holds the nearest end value: 0 before the first and 1 after the
    // last.
    EXPECT_FLOAT_EQ(p->curve.Evaluate(-1), 0);
    EXPECT_FLOAT_EQ(p->curve.Evaluate(5), 1);
    EXPECT_EQ(a->transform()->position(), eng::Vector3(1, 2, 3));
    EXPECT_EQ(b->CompareTag("Ball"), true);
    EXPECT_EQ(scene().Find("B/Kid")->name(), "Kid");
    p->onPoke.Invoke();
    EXPECT_EQ(b->GetComponent<Probe>()->pokes, 1);
    p->onPoke.RemoveAllListeners();  // data-bound listeners survive
    p->onPoke.Invoke();
    EXPECT_EQ(b->GetComponent<Probe>()->pokes, 2);

    eng::GameObject* orb =
        eng::Instantiate(p->spawn, {5, 5, 0}, eng::Quaternion::identity(), b->transform());
    EXPECT_EQ(orb->transform()->parent(), b->transform());
    EXPECT_EQ(orb->transform()->position(), eng::Vector3(5, 5, 0));
    // A built template follows the same order as a scene: the 7 from the file is in place before
    // Awake.
    EXPECT_EQ(orb->GetComponent<Probe>()->awakeSawCount, 7);
    EXPECT_FLOAT_EQ(orb->transform()->localScale().x, 0.5f);

    // The clone is a separate object that keeps the asset's name and contents.
    Palette* copy = static_cast<Palette*>(eng::DataLibrary::CloneAsset(*p->palette));
    EXPECT_NE(copy, p->palette);
    EXPECT_EQ(copy->name(), "warm");
    EXPECT_EQ(copy->colors, p->palette->colors);
}

// Writes one scene for each kind of mistake, then checks that the message leads to the file and
// the exact field. The scene called "missing" is deliberately not written.
TEST_F(DataTest, BrokenFilesNameTheFileAndTheField) {
    Write("scenes/syntax.json", R"({"objects": [ {"name": "A",, } ]})");
    Write(
        "scenes/field.json",
        R"({"objects": [{"name": "A"}, {"name": "B", "components": [{"type": "TestProbe", "speed": "fast"}]}]})");
    Write("scenes/unknown.json",
          R"({"objects": [{"name": "A", "components": [{"type": "TestProbe", "sped": 1}]}]})");
    Write("scenes/type.json",
          R"({"objects": [{"name": "A", "components": [{"type": "NoSuchThing"}]}]})");
    Write(
        "scenes/ref.json",
        R"({"objects": [{"name": "A", "components": [{"type": "TestProbe", "target": "ghost"}]}]})");
    // The scene itself is well formed; the asset it names has no file.
    Write(
        "scenes/asset.json",
        R"({"objects": [{"name": "A", "components": [{"type": "TestProbe", "palette": "none"}]}]})");
    Write("scenes/enum.json",
          R"({"objects": [{"name": "A", "components": [{"type": "TestProbe", "mood": "Sad"}]}]})");
    struct Case {
        const char* scene;
        const char* fragment;
    };
    for (Case c :
         {Case{"missing", "scenes/missing.json: file not found"},
          {"syntax", "scenes/syntax.json: malformed JSON"},
          {"field",
           "scenes/field.json: objects[1].components[0].speed: expected a number, got a string"},
          {"unknown",
           "scenes/unknown.json: objects[0].components[0].sped: unknown field of TestProbe"},
          {"type",
           "scenes/type.json: objects[0].components[0].type: unknown component type "
           "\"NoSuchThing\""},
          {"ref", "scenes/ref.json: objects[0].components[0].target: no object with id \"ghost\""},
          {"asset", "scenes/ref.json"},
          {"enum",
           "objects[0].components[0].mood: unknown value \"Sad\" (expected one of Calm, Angry)"}}) {
        // This message is nested: first the scene field that asked for the asset, then the asset's
        // own file and error, so both ends can be found. It is checked here in full and the common
        // check is skipped.
        if (std::string(c.scene) == "asset") {
            std::string e = LoadError("asset");
            EXPECT_NE(e.find("scenes/asset.json: objects[0].components[0].palette: asset: "
                             "assets/none.json: file not found"),
                      std::string::npos)
                << e;
            continue;
        }
        std::string e = LoadError(c.scene);
        EXPECT_NE(e.find(c.fragment), std::string::npos) << c.scene << ": " << e;
    }
    // A failed build leaves no half-built objects behind.
    EXPECT_EQ(scene().objectCount(), 0);
}

TEST_F(DataTest, NumbersThatDoNotFitTheirFieldOrBoundAreNamedErrors) {
    struct Case {
        // The text goes into the file as it stands, so a JSON string needs its own quotes, as in
        // the "3" case.
        const char* value;  // JSON text of the field's value
        const char* field;
        const char* path;  // expected error path
        const char* message;
    };
    // The values sit just past different limits. 3000000000 is above the int maximum, and
    // 4294967297 is 2^32 + 1, which would become 1, a valid Mood, if cut to 32 bits. 1e39 fits a
    // double but not a float, whereas 1e400 fits neither and is refused as a number, hence the
    // different message.
    const Case cases[] = {
        {"0.5", "count", "count", "expected a whole number, got 0.5"},
        {"3000000000", "count", "count",
         "3000000000 does not fit this field (whole numbers from -2147483648 to 2147483647)"},
        {"18446744073709551615", "count", "count", "does not fit this field"},
        {"-1e10", "count", "count", "does not fit this field"},
        {"\"3\"", "count", "count", "expected a whole number, got a string"},
        {"1e39", "speed", "speed", "1e+39 does not fit this field (a float"},
        {"1e400", "speed", "speed", "number out of range"},
        {"[1, 1e400]", "offset", "offset[1]", "number out of range"},
        {"7", "mood", "mood", "7 is not a value of this field (expected one of 0, 1 or a name)"},
        {"4294967297", "mood", "mood", "does not fit this field"},
        {"1.5", "mood", "mood", "expected a whole number, got 1.5"},
        {"0", "rate", "rate", "0 is out of range: must be above 0"},
        {"-2", "rate", "rate", "-2 is out of range: must be above 0"},
        {"[1, 9]", "steps", "steps[1]", "9 is out of range: must be from 1 to 5"},
        {"[1, 0]", "extent", "extent[1]", "0 is out of range: must be above 0"},
    };
    for (const Case& k : cases) {
        // Each round rewrites the same scene file, so what the library holds from the round before
        // has to go first.
        eng::DataLibrary::Clear();
        // Only the field and value change between rounds, which is why each expected path can
        // start with objects[0].components[0].
        Write("scenes/n.json", std::string(R"({"objects": [{"name": "A", "components": [)") +
                                   R"({"type": "TestProbe", ")" + k.field + "\": " + k.value +
                                   "}]}]}");
        try {
            engine().LoadSceneNow("n");
            // Reached only when the load did not throw, so acceptance counts as a failure without
            // ending the loop.
            ADD_FAILURE() << k.field << " = " << k.value << " was accepted";
        } catch (const DataError& e) {
            EXPECT_EQ(e.file(), "scenes/n.json") << k.value;
            EXPECT_EQ(e.path(), std::string("objects[0].components[0].") + k.path) << k.value;
            EXPECT_NE(std::string(e.what()).find(k.message), std::string::npos)
                << k.value << ": " << e.what();
        }
        EXPECT_EQ(scene().objectCount(), 0) << k.value;
    }
    // Values at the edge of their type or bound are taken as written.
    eng::DataLibrary::Clear();
    // The count is the lowest int, 3.0e38 lies just under the float maximum of about 3.4e38, and 1
    // and 5 are both ends of the range for steps, which are included.
    Write("scenes/ok.json", R"({"objects": [{"name": "A", "components": [{"type": "TestProbe",
        "count": -2147483648, "mood": 1, "rate": 1e-6, "steps": [1, 5], "extent": [0.5, 2],
        "speed": 3.0e38, "precise": 0.1}]}]})");
    engine().LoadSceneNow("ok");
    auto* p = scene().Find("A")->GetComponent<Probe>();
    EXPECT_EQ(p->count, -2147483648);
    EXPECT_EQ(p->mood, Mood::Angry);
    EXPECT_EQ(p->steps, (std::vector<int>{1, 5}));
    EXPECT_FLOAT_EQ(p->speed, 3.0e38f);
    EXPECT_EQ(p->precise, 0.1);  // a double field keeps double precision
}

TEST_F(DataTest, ABrokenTemplateLeavesNothingBehindAndNamesItsFileAndField) {
    // A value is checked when the template is first asked for; a reference to an object, when it
    // is built.
    Write("templates/bad_value.json", R"({"name": "Broken", "components": [{"type": "TestProbe"}],
        "children": [{"name": "Kid", "components": [{"type": "TestProbe", "count": "x"}]}]})");
    Write("templates/broken.json", R"({"name": "Broken", "components": [{"type": "TestProbe"}],
        "children": [{"name": "Kid", "components": [{"type": "TestProbe", "peer": "Nobody"}]}]})");
    Write("scenes/s.json", R"({"objects": [{"name": "Parent"}]})");
    engine().LoadSceneNow("s");
    eng::GameObject* parent = scene().Find("Parent");
    // The count with only the parent in the scene; each failed attempt below must return to it.
    const int before = scene().objectCount();
    try {
        eng::DataLibrary::GetTemplate("bad_value");
        ADD_FAILURE() << "a template with a broken value was handed out";
    } catch (const DataError& e) {
        EXPECT_EQ(e.file(), "templates/bad_value.json");
        EXPECT_EQ(e.path(), "children[0].components[0].count");
    }
    EXPECT_EQ(scene().objectCount(), before);
    // Checking a template must also leave the current scene as it was, or later objects would be
    // created elsewhere.
    EXPECT_EQ(eng::Scene::current(), &scene());
    const eng::Template* t = eng::DataLibrary::GetTemplate("broken");
    // Built once at the top level and once under a parent, since a failed build must also detach
    // itself from the parent. The cast gives both list elements one type, without which the loop's
    // list could not be deduced.
    for (eng::Transform* under : {static_cast<eng::Transform*>(nullptr), parent->transform()}) {
        try {
            eng::Instantiate(t, {1, 2, 0}, eng::Quaternion::identity(), under);
            ADD_FAILURE() << "a broken template was built";
        } catch (const DataError& e) {
            EXPECT_EQ(e.file(), "templates/broken.json");
            EXPECT_EQ(e.path(), "children[0].components[0].peer");
        }
        EXPECT_EQ(scene().objectCount(), before);
        EXPECT_EQ(parent->transform()->childCount(), 0);
    }
    // The shorter overload, which takes only a parent, must fail and clean up in the same way.
    EXPECT_THROW(eng::Instantiate(t, parent->transform()), DataError);
    EXPECT_EQ(scene().objectCount(), before);
    Step(2);  // nothing half-built awakes later
    EXPECT_EQ(scene().Find("Broken"), nullptr);
}

TEST_F(DataTest, ATemplateThatAFieldNamesIsCheckedWhenTheSceneLoads) {
    Write("templates/slow.json", R"({"name": "Slow", "components": [{"type": "TestProbe",
        "rate": 0}]})");
    Write("templates/loop.json",
          R"({"name": "Loop", "components": [{"type": "TestProbe", "spawn": "loop"}]})");
    Write("templates/nest.json", R"({"name": "Nest", "children": [{"template": "nest"}]})");
    struct Case {
        const char* spawn;
        const char* file;  // nullptr: the scene loads
        const char* path;
        const char* message;
    };
    // A field that names its own template is just a reference, so "loop" loads. A child made from
    // its own template would have no end, so "nest" is refused. For a template without a file, the
    // error belongs to the scene field that names it.
    const Case cases[] = {
        {"slow", "templates/slow.json", "components[0].rate", "0 is out of range"},
        {"loop", nullptr, "", ""},  // a template whose field names itself
        {"nest", "templates/nest.json", "children[0].template", "contains itself"},
        {"none", "scenes/s.json", "objects[0].components[0].spawn",
         "template: templates/none.json: file not found"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.spawn);
        eng::DataLibrary::Clear();
        Write("scenes/s.json", std::string(R"({"objects": [{"name": "A", "components": [)") +
                                   R"({"type": "TestProbe", "spawn": ")" + k.spawn + "\"}]}]}");
        try {
            engine().LoadSceneNow("s");
            // Getting here means the load succeeded, which is right only for the case without an
            // expected file.
            EXPECT_EQ(k.file, nullptr) << "the scene loaded";
            if (!k.file) {
                EXPECT_NE(scene().Find("A")->GetComponent<Probe>()->spawn, nullptr);
            }
        } catch (const DataError& e) {
            // Must come before the comparisons: it leaves the test when no error was expected, so
            // a null file is not compared with a string.
            ASSERT_NE(k.file, nullptr) << e.what();
            EXPECT_EQ(e.file(), k.file);
            EXPECT_EQ(e.path(), k.path);
            EXPECT_NE(std::string(e.what()).find(k.message), std::string::npos) << e.what();
            EXPECT_EQ(scene().objectCount(), 0);
        }
    }
}

// The error has to come out of LoadSceneNow as a DataError that names the template's file, not the
// scene that asked for it.
TEST_F(DataTest, ABrokenTemplateBuiltByACreationCallbackFailsTheSceneLoad) {
    Write("templates/broken.json",
          R"({"name": "Broken", "components": [{"type": "TestProbe", "rate": 0}]})");
    Write(
        "scenes/s.json",
        R"({"objects": [{"name": "Board", "components": [{"type": "TestSpawner", "spawn": "broken"}]}]})");
    try {
        engine().LoadSceneNow("s");
        ADD_FAILURE() << "the scene loaded";
    } catch (const DataError& e) {
        EXPECT_EQ(e.file(), "templates/broken.json");
        EXPECT_EQ(e.path(), "components[0].rate");
    }
    EXPECT_EQ(scene().Find("Broken"), nullptr);
    // Frames after the failed load must not wake or update anything left from it.
    EXPECT_NO_THROW(Step(2));
}

TEST_F(DataTest, AMalformedLayerFileIsADataErrorAndAMissingOneIsNot) {
    // The object asks for a layer by name, which lets one case below fail on a layer table that is
    // valid in itself but lacks that name.
    Write("scenes/s.json", R"({"objects": [{"name": "A", "layer": "Default"}]})");
    engine().LoadSceneNow("s");  // no layers.json: the built-in table
    EXPECT_EQ(eng::LayerMask::NameToLayer("UI"), 5);
    struct Case {
        const char* text;
        const char* path;
        const char* message;
    };
    // A layer's number is its position in the list, and pairs to ignore are given by name, so the
    // number 0 is refused there. An empty path means that the error concerns the whole file.
    const Case cases[] = {
        {R"({"layers": ["Default", 3]})", "layers[1]", "expected a string, got a number"},
        {R"({"layers": "Default"})", "layers", "expected an array"},
        {R"({"layers": ["Ball"], "ignore": [["Ball", "Nope"]]})", "ignore[0][1]",
         "unknown layer \"Nope\""},
        {R"({"layers": ["Ball"], "ignore": [["Ball"]]})", "ignore[0]",
         "expected a pair of layer names"},
        {R"({"layers": ["Ball"], "ignore": [[0, "Ball"]]})", "ignore[0][0]",
         "expected a layer name"},
        {R"({"layers": ["Default", "Ball", "Default"]})", "layers[2]",
         "\"Default\" is the name of layer 0 already"},
        // A layer that the scene names and the file lacks: the file is named, and the field.
        {R"({"layers": ["", "Ball"]})", "layers",
         "no layer is named \"Default\" (asked for by scenes/s.json: objects[0].layer: "},
        {R"({"ignore": [)", "", "malformed JSON"},
        {R"([1, 2])", "", "expected {"},
    };
    for (const Case& k : cases) {
        // Clearing makes the next load read layers.json again; otherwise the table from the
        // previous round could still be in use.
        eng::DataLibrary::Clear();
        Write("layers.json", k.text);
        try {
            engine().LoadSceneNow("s");
            ADD_FAILURE() << k.text << " was accepted";
        } catch (const DataError& e) {
            EXPECT_EQ(e.file(), "layers.json") << k.text;
            EXPECT_EQ(e.path(), k.path) << k.text;
            EXPECT_NE(std::string(e.what()).find(k.message), std::string::npos) << e.what();
        }
    }
    eng::DataLibrary::Clear();
    Write("layers.json", R"({"layers": ["Default", "Ball"], "ignore": [["Ball", "Ball"]]})");
    engine().LoadSceneNow("s");
    // "Ball" is second in the list and so has number 1. Pairing it with itself is allowed and
    // gives {1, 1}.
    EXPECT_EQ(eng::LayerMask::IgnoredPairs(), (std::vector<std::pair<int, int>>{{1, 1}}));
}

// Compares the document with the registry in both directions, so a bound that is changed, added or
// removed in code must be changed in the document too.
TEST(DataReferenceTest, TheDesignerReferenceListsEveryBoundedField) {
    // docs/data.md has a table per type, "### Type" then rows "| `field` | bound | why |".
    std::ifstream in(std::string(BB_DEFAULT_DATA_DIR) + "/../docs/data.md");
    ASSERT_TRUE(in) << "docs/data.md is missing";
    std::set<std::string> documented, expected;
    std::string line, type;
    while (std::getline(in, line)) {
        // A heading sets the type for the rows that follow, up to the next heading. Rows before
        // the first heading belong to no type and are skipped.
        if (line.rfind("### ", 0) == 0) type = line.substr(4);
        if (line.rfind("| `", 0) != 0 || type.empty()) continue;
        // The field and bound cells; a reason may follow.
        const size_t fieldEnd = line.find('|', 1);
        // Finds the bar that closes the bound cell. From "| `rate` | above 0 | why |" the part "|
        // `rate` | above 0 |" is kept, so the reason can be reworded freely while field and bound
        // must match to the letter.
        const size_t end = fieldEnd == std::string::npos ? fieldEnd : line.find('|', fieldEnd + 1);
        if (end != std::string::npos) documented.insert(type + " " + line.substr(0, end + 1));
    }
    std::string missing;
    for (const eng::TypeInfo* t : eng::Registry::All()) {
        // Without this, the bounded fields of TestProbe would have to be documented as well.
        if (t->name.rfind("Test", 0) == 0) continue;  // types of tests
        for (const auto& f : t->fields) {
            if (f.bound.empty()) continue;
            // Built with the same spacing and bars as the stored rows, because the two sets are
            // compared as plain text.
            std::string row = t->name + " | `" + f.name + "` | " + f.bound + " |";
            expected.insert(row);
            // Differences are collected and not reported one at a time, so a single run shows
            // every row to add.
            if (!documented.count(row)) missing += "\n" + row;
        }
    }
    std::string stale;
    // The other direction: a documented row whose type, field or bound no longer matches a
    // registered one.
    for (const std::string& row : documented)
        if (!expected.count(row)) stale += "\n" + row;
    EXPECT_TRUE(missing.empty()) << "bounded fields docs/data.md does not list:" << missing;
    EXPECT_TRUE(stale.empty()) << "rows of docs/data.md no registered bound matches:" << stale;
}

}  // namespace

TEST_F(DataTest, NamesInDataNeverReachOutsideTheDataFolder) {
    // A valid template and asset exist where an escaping name would lead.
    Write("scenes/obj.json", R"({"name": "Escaped"})");
    // With real files at the targets, an escaping name that was followed would load, and the test
    // would notice; a mere "file not found" would prove nothing.
    Write("scenes/pal.json", R"({"type": "TestPalette"})");
    struct Case {
        std::string field, value;
    };
    // The names climb out directly, climb out after entering a folder, start at the root, hold a
    // backslash or hold an empty part. The four backslashes in the source are two in the JSON text
    // and one in the name that is read.
    for (const Case& c : {Case{"spawn", "../scenes/obj"}, Case{"spawn", "sub/../../scenes/obj"},
                          Case{"spawn", "/etc/hostname"}, Case{"spawn", "a\\\\b"},
                          Case{"spawn", "a//b"}, Case{"palette", "../scenes/pal"}}) {
        Write("scenes/t.json",
              R"({"objects": [{"name": "A", "components": [{"type": "TestProbe", ")" + c.field +
                  R"(": ")" + c.value + R"("}]}]})");
        eng::DataLibrary::Clear();
        std::string e = LoadError("t");
        // The error is placed at the field in the scene that holds the name, for templates and
        // assets alike.
        EXPECT_NE(e.find("scenes/t.json: objects[0].components[0]." + c.field), std::string::npos)
            << c.value << ": " << e;
        EXPECT_NE(e.find("is not a name inside the data folder"), std::string::npos)
            << c.value << ": " << e;
    }
    // A scene name is a name too.
    EXPECT_NE(LoadError("../scenes/t").find("is not a name inside the data folder"),
              std::string::npos);
    // None of the refused loads, including the one by scene name, may leave an object in the
    // scene.
    EXPECT_EQ(scene().objectCount(), 0);
}
