// Scenes, templates, assets and curves from data, and the errors for broken files.
#include <fstream>

#include "engine/data.h"
#include "engine/scene.h"
#include "support/engine_fixture.h"

namespace {

using eng::DataError;
using testsupport::EngineTest;
using testsupport::TempDir;

// Asset type with a list and a plain number, filled from a file in the assets folder once it is
// registered below.
class Palette : public eng::DataAsset {
  public:
    std::vector<eng::Color> colors;
    int level = 0;
};

enum class Mood { Calm = 0, Angry = 1 };

// Has a field for each kind of value these tests load: numbers, text, a vector, object and
// component references, a template, an asset, a curve, an enum and an event. The members
// awakeSawCount and pokes are not registered; the code sets them and the tests read them.
class Probe : public eng::Behaviour {
  public:
    int count = 0;
    float speed = 0;
    std::string label;
    eng::Vector3 offset;
    eng::Ref<eng::GameObject> target;
    eng::Ref<Probe> peer;
    eng::TemplateRef spawn = nullptr;
    Palette* palette = nullptr;
    eng::AnimationCurve curve;
    Mood mood = Mood::Calm;
    eng::ButtonClickedEvent onPoke;
    // Starts at -1, which no count in these tests uses, so an Awake that never ran differs from
    // one that saw 0.
    int awakeSawCount = -1;
    int pokes = 0;
    void Awake() override { awakeSawCount = count; }
    void Poke() { ++pokes; }
};

// Ties the names used in JSON to members. A key not listed here is reported as an unknown field of
// the type, and Method lets an event in a data file call Poke by name.
BB_REGISTER_TYPES(RegisterDataTestTypes) {
    eng::Registry::Asset<Palette>("TestPalette")
        .Field("colors", &Palette::colors)
        .Field("level", &Palette::level);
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
        .Method("Poke", &Probe::Poke);
}

}  // namespace

// The unnamed namespace is closed first because a specialisation of a template in eng must stand
// in a namespace that encloses eng. These names are the ones accepted in data and listed in the
// error for an unknown value.
template <>
struct eng::EnumNames<Mood> {
    static const std::vector<std::pair<const char*, int>>& names() {
        static const std::vector<std::pair<const char*, int>> n{{"Calm", 0}, {"Angry", 1}};
        return n;
    }
};

namespace {

class DataTest : public EngineTest {
  protected:
    // Creates the folders first, then restarts the engine on them and clears the library, so
    // nothing loaded by an earlier test is carried over.
    DataTest() {
        for (const char* d : {"scenes", "templates", "assets"})
            std::filesystem::create_directories(dir.path() / d);
        eng::Engine::Options o;
        o.dataPath = dir.str();
        Restart(o);
        eng::DataLibrary::Clear();
    }
    // Puts back the static data path while dir still exists; members are destroyed only after this
    // body.
    ~DataTest() override {
        eng::DataLibrary::Clear();
        eng::Application::SetDataPath(BB_DEFAULT_DATA_DIR);
    }
    void Write(const std::string& rel, const std::string& text) {
        // The unnamed stream closes when the statement ends, so the text is written before a load
        // opens the file.
        std::ofstream(dir.path() / rel) << text;
    }
    // Returns the message of a failed load, or an empty string if it went through, in which case
    // the caller's search for a fragment fails. Only DataError is caught; another exception type
    // fails the test.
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
    // One colour is written as hex text and the other as a list of numbers, and both forms must
    // load.
    Write("assets/warm.json",
          R"({"type": "TestPalette", "colors": ["#FF0000", [0, 1, 0]], "level": 3})");
    Write("templates/orb.json",
          R"({"name": "Orb", "scale": 0.5, "components": [{"type": "TestProbe", "count": 7}]})");
    Write("scenes/s.json", R"({"objects": [
      {"name": "A", "id": "a", "position": [1, 2, 3], "components": [
        {"type": "TestProbe", "count": 4, "speed": 2.5, "label": "hi", "offset": [1, 2],
         "target": "b", "peer": "b", "spawn": "orb", "palette": "warm", "mood": "Angry",
         "curve": {"keys": [[0, 0, 0, 2], [1, 1, 0, 0]]},
         "onPoke": [{"target": "b", "component": "TestProbe", "method": "Poke"}]}]},
      {"name": "B", "id": "b", "tag": "Ball", "active": true, "children": [{"name": "Kid"}],
       "components": [{"type": "TestProbe"}]}
    ]})");
    // A refers to the id b, which stands later in the file, so the loader must find objects it has
    // not reached yet when it reads A.
    engine().LoadSceneNow("s");
    eng::GameObject* a = scene().Find("A");
    eng::GameObject* b = scene().Find("B");
    ASSERT_TRUE(a && b);
    auto* p = a->GetComponent<Probe>();
    EXPECT_EQ(p->awakeSawCount, 4);  // fields were set before Awake
    EXPECT_FLOAT_EQ(p->speed, 2.5f);
    EXPECT_EQ(p->label, "hi");
    // The file gives just two numbers, and z stays 0.
    EXPECT_EQ(p->offset, eng::Vector3(1, 2, 0));
    EXPECT_EQ(p->target.get(), b);
    // The same id gave the object itself for target and its Probe for peer: the field's type
    // decides.
    EXPECT_EQ(p->peer.get(), b->GetComponent<Probe>());
    EXPECT_EQ(p->mood, Mood::Angry);
    ASSERT_NE(p->palette, nullptr);
    EXPECT_EQ(p->palette->colors.size(), 2u);
    EXPECT_EQ(p->palette->level, 3);
    // Halfway, the cubic weights are 0.125 for the out-tangent and 0.5 for the end value: 0.125 *
    // 2 + 0.5 * 1 = 0.75.
    EXPECT_NEAR(p->curve.Evaluate(0.5f), 0.75f, 1e-5);  // Hermite with out-tangent 2 at 0
    // Outside its keys the curve holds the nearest end value, 0 before the first and 1 after the
    // last.
    EXPECT_FLOAT_EQ(p->curve.Evaluate(-1), 0);
    EXPECT_FLOAT_EQ(p->curve.Evaluate(5), 1);
    EXPECT_EQ(a->transform()->position(), eng::Vector3(1, 2, 3));
    EXPECT_EQ(b->CompareTag("Ball"), true);
    // The slash leads from a parent to its child.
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
    // The 7 comes from the template's file and was in place before Awake, just as for objects in a
    // scene.
    EXPECT_EQ(orb->GetComponent<Probe>()->awakeSawCount, 7);
    EXPECT_FLOAT_EQ(orb->transform()->localScale().x, 0.5f);

    // The cast relies on the source being a Palette. The checks below ask for a separate object
    // with the same name and colours.
    Palette* copy = static_cast<Palette*>(eng::DataLibrary::CloneAsset(*p->palette));
    EXPECT_NE(copy, p->palette);
    EXPECT_EQ(copy->name(), "warm");
    EXPECT_EQ(copy->colors, p->palette->colors);
}

// Each scene written here is broken in its own way, and the one called missing is never written.
// The messages give the file, the path to the field and the reason; paths count from 0, so the
// first component of the second object is objects[1].components[0].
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
    Write(
        "scenes/asset.json",
        R"({"objects": [{"name": "A", "components": [{"type": "TestProbe", "palette": "none"}]}]})");
    Write("scenes/enum.json",
          R"({"objects": [{"name": "A", "components": [{"type": "TestProbe", "mood": "Sad"}]}]})");
    struct Case {
        const char* scene;
        const char* fragment;
    };
    // The first element names its type so that the list's element type can be deduced; the others
    // can then be bare braces.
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
        // A missing asset is reported through the field that names it, so the message holds the
        // scene file and field path first and the asset's own file after them.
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

}  // namespace
