// Engine pieces behind the effect components: material instances and their drawn colour,
// volume profiles from data and the current vignette, the navigation agent, canvas event
// cameras, and the effects scene at work.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "effects/motion_effects.h"
#include "effects/post_effects.h"
#include "effects/rotation_effects.h"
#include "effects/shake_effects.h"
#include "effects/twinkle_effects.h"
#include "engine/assets/data.h"
#include "engine/core/time.h"
#include "engine/physics/nav_agent.h"
#include "engine/physics/navmesh.h"
#include "engine/render/material.h"
#include "engine/render/post_processing.h"
#include "engine/ui/canvas_event_camera.h"
#include "engine/ui/ui.h"
#include "support/engine_fixture.h"

namespace {

using eng::Color;
using eng::Vector3;

// Tests that build engine objects in code or from JSON in a temporary folder, advance frames with
// Step and then read back component state. Assets, the navigation mesh and the data path are
// reached through static calls rather than through the test's scene, so the fixture's destructor
// resets them for whichever test runs next. Pointers to library assets are good until the next
// DataLibrary::Clear, and tests that depend on what the library or the mesh holds clear it
// themselves before filling it. The last test loads a complete scene by name instead of using
// hand-made objects.
class EffectsSupportTest : public testsupport::EngineTest {
  protected:
    ~EffectsSupportTest() override {
        eng::NavMesh::Clear();
        eng::DataLibrary::Clear();
        // A test may have pointed the engine at a TempDir that is local to its body and gone by
        // now, so the default path is put back.
        eng::Application::SetDataPath(BB_DEFAULT_DATA_DIR);
    }
};

TEST_F(EffectsSupportTest, MaterialInstancesArePerRendererAndMadeOnce) {
    auto* shared = eng::DataLibrary::CreateAsset<eng::Material>();
    shared->SetName("Stone");
    shared->color = {0.2f, 0.3f, 0.4f, 1};
    shared->emissionColor = {0.5f, 0.5f, 0.5f, 1};
    auto* a = scene().CreateGameObject("a")->AddComponent<eng::MeshRenderer>();
    auto* b = scene().CreateGameObject("b")->AddComponent<eng::SkinnedMeshRenderer>();
    // The null second slot checks that instancing keeps slot positions: materials() must return
    // two entries with the second still null, not drop it.
    a->sharedMaterials = {shared, nullptr};
    b->sharedMaterials = {shared};

    EXPECT_FALSE(a->hasInstances());
    // The first materials() call is what makes the instances; hasInstances() is still false just
    // before it.
    const std::vector<eng::Material*>& mats = a->materials();
    ASSERT_EQ(mats.size(), 2u);
    EXPECT_EQ(mats[1], nullptr);
    EXPECT_NE(mats[0], shared);
    EXPECT_EQ(mats[0]->name(), "Stone (Instance)");
    EXPECT_EQ(a->materials()[0], mats[0]);  // made once
    // Both renderers share Stone, yet each gets its own copy, so painting one leaves the other
    // alone.
    EXPECT_NE(b->material(), a->material());

    a->material()->color = Color::red();
    EXPECT_EQ(shared->color, (Color{0.2f, 0.3f, 0.4f, 1}));
    EXPECT_EQ(b->material()->color, shared->color);

    // Drawn colour: main colour, plus emission while the keyword is on; written before drawing.
    Step(1);
    EXPECT_EQ(a->color, Color::red());
    a->material()->EnableKeyword("_EMISSION");
    // The second call must not add a duplicate, or the list would hold two entries for one
    // keyword.
    a->material()->EnableKeyword("_EMISSION");
    EXPECT_EQ(a->material()->shaderKeywords.size(), 1u);
    Step(1);
    // Red (1, 0, 0) plus the emission copied from Stone (0.5, 0.5, 0.5) gives 1.5 in the red
    // channel, so the sum is not clamped to 1. Alpha stays 1 and is not added.
    EXPECT_EQ(a->color, (Color{1.5f, 0.5f, 0.5f, 1}));
    a->material()->DisableKeyword("_EMISSION");
    EXPECT_FALSE(a->material()->IsKeywordEnabled("_EMISSION"));

    // Without a material the sprite colour is drawn as set.
    auto* plain = scene().CreateGameObject("plain")->AddComponent<eng::MeshRenderer>();
    plain->color = Color::green();
    Step(1);
    EXPECT_EQ(plain->color, Color::green());
    EXPECT_EQ(plain->material(), nullptr);

    // A shared material that goes away leaves an empty slot; made instances stay.
    eng::DataLibrary::Clear();
    auto* late = scene().CreateGameObject("late")->AddComponent<eng::MeshRenderer>();
    // The list copied from b still has its one entry after the clear, which is why materials()
    // returns one null slot and not an empty list.
    late->sharedMaterials = b->sharedMaterials;
    EXPECT_EQ(late->sharedMaterial(), nullptr);
    ASSERT_EQ(late->materials().size(), 1u);
    EXPECT_EQ(late->materials()[0], nullptr);
    EXPECT_EQ(a->material()->color, Color::red());
}

TEST_F(EffectsSupportTest, CurrentVignetteComesFromTheTopActiveVolume) {
    auto* low = eng::DataLibrary::CreateAsset<eng::VolumeProfile>();
    auto* lowVig = low->Add<eng::Vignette>();
    lowVig->ParameterAt(eng::Vignette::kIntensity)->SetValue(0.4f);
    auto* high = eng::DataLibrary::CreateAsset<eng::VolumeProfile>();
    auto* highVig = high->Add<eng::Vignette>();
    highVig->ParameterAt(eng::Vignette::kIntensity)->SetValue(1.7f);
    highVig->ParameterAt(eng::Vignette::kColor)->SetValue(Color::red());

    // The -1 is a marker: with no volume in the scene the call returns false and must leave
    // intensity as it was.
    float intensity = -1;
    Color color = Color::white();
    EXPECT_FALSE(eng::PostProcessing::CurrentVignette(intensity, color));
    EXPECT_FLOAT_EQ(intensity, -1);

    auto* v1 = scene().CreateGameObject("v1")->AddComponent<eng::Volume>();
    v1->sharedProfile = low;
    auto* v2 = scene().CreateGameObject("v2")->AddComponent<eng::Volume>();
    v2->sharedProfile = high;
    // Priority 2 puts v2 above v1, which keeps its default. The stored 1.7 is first clamped to 1
    // and then multiplied by the weight 0.5; the other order would give 0.85.
    v2->priority = 2;
    v2->weight = 0.5f;
    ASSERT_TRUE(eng::PostProcessing::CurrentVignette(intensity, color));
    EXPECT_FLOAT_EQ(intensity, 0.5f);  // clamped to 1, times the weight
    EXPECT_EQ(color, Color::red());

    // An inactive vignette on the top volume does not fall through to the next one: the call
    // returns false although v1 has a usable vignette. Disabling v2 itself is what hands the
    // choice to v1.
    highVig->active = false;
    EXPECT_FALSE(eng::PostProcessing::CurrentVignette(intensity, color));
    v2->SetEnabled(false);
    ASSERT_TRUE(eng::PostProcessing::CurrentVignette(intensity, color));
    EXPECT_FLOAT_EQ(intensity, 0.4f);
    // Nothing set a colour on lowVig, so black is the parameter's default. It also shows that the
    // red left from the earlier call was overwritten.
    EXPECT_EQ(color, Color::black());
    v1->gameObject()->SetActive(false);
    EXPECT_FALSE(eng::PostProcessing::CurrentVignette(intensity, color));

    // Parameters keep their type for life.
    EXPECT_FALSE(lowVig->ParameterAt(eng::Vignette::kIntensity)->SetValue(Color::red()));
    // The refused colour leaves the stored 0.4 in place.
    EXPECT_FLOAT_EQ(lowVig->intensity(), 0.4f);
    EXPECT_EQ(lowVig->ParameterAt(5), nullptr);
    // Indexes past the end give null. The profile holds a single component, so 1 is the first
    // index out of range.
    EXPECT_EQ(low->ComponentAt(1), nullptr);

    // A copy of a profile is deep.
    eng::VolumeProfile copy(*high);
    // Setting 0.1 on the copy must not reach highVig. Its 1.7 also shows that the stored value is
    // kept unclamped; the limit of 1 applies when CurrentVignette works out its result.
    copy.Get<eng::Vignette>()->ParameterAt(eng::Vignette::kIntensity)->SetValue(0.1f);
    EXPECT_FLOAT_EQ(highVig->intensity(), 1.7f);
}

TEST_F(EffectsSupportTest, ProfilesAndMaterialsLoadFromDataWithClearErrors) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "assets");
    // Names the file after the asset, since DataLibrary::Get looks it up by that name. The stream
    // is a temporary that closes at the end of the statement, so the file is complete before the
    // engine restarts.
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir.path() / "assets" / (name + ".json")) << text;
    };
    write("good", R"({"type": "VolumeProfile", "components": [
        {"type": "Vignette", "active": false, "color": "#FF0000", "intensity": 0.25,
         "center": [0.4, 0.6], "rounded": true}]})");
    write("unknownEffect", R"({"type": "VolumeProfile", "components": [{"type": "Bloom"}]})");
    write("unknownParam", R"({"type": "VolumeProfile", "components": [
        {"type": "Vignette", "glow": 1}]})");
    write("wrongType", R"({"type": "VolumeProfile", "components": [
        {"type": "Vignette", "intensity": "strong"}]})");
    write("stone", R"({"type": "Material", "color": [0.1, 0.2, 0.3, 1],
        "shaderKeywords": ["_EMISSION"]})");
    eng::Engine::Options o;
    o.dataPath = dir.str();
    // Restart switches the engine to the temporary folder; the clear after it drops assets held
    // from before, so the Get calls below read the files just written.
    Restart(o);
    eng::DataLibrary::Clear();

    auto* good = eng::DataLibrary::Get<eng::VolumeProfile>("good");
    ASSERT_EQ(good->componentCount(), 1);
    auto* vig = good->Get<eng::Vignette>();
    ASSERT_NE(vig, nullptr);
    EXPECT_FALSE(vig->active);
    EXPECT_EQ(vig->color(), Color::red());
    EXPECT_FLOAT_EQ(vig->intensity(), 0.25f);
    // The JSON gives no smoothness, so 0.2 is the default: loading sets the listed fields and
    // leaves the others alone.
    EXPECT_FLOAT_EQ(vig->smoothness(), 0.2f);
    EXPECT_EQ(vig->center(), (eng::Vector2{0.4f, 0.6f}));
    EXPECT_TRUE(vig->rounded());

    auto* stone = eng::DataLibrary::Get<eng::Material>("stone");
    EXPECT_EQ(stone->color, (Color{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_TRUE(stone->IsKeywordEnabled("_EMISSION"));

    struct Case {
        const char* name;
        // Text the error message must contain. For the wrong value type just the path to the field
        // is required, so the rest of the wording may change.
        const char* fragment;
    };
    for (const Case& c : std::vector<Case>{
             {"unknownEffect", "components[0].type: unknown post-processing effect \"Bloom\""},
             {"unknownParam", "components[0].glow: unknown parameter of Vignette"},
             {"wrongType", "components[0].intensity"}}) {
        SCOPED_TRACE(c.name);
        // The message has to be inspected, so the exception is caught by hand. ADD_FAILURE covers
        // a Get that returns normally, which would otherwise pass unnoticed.
        try {
            eng::DataLibrary::Get<eng::VolumeProfile>(c.name);
            ADD_FAILURE() << "no error";
        } catch (const eng::DataError& e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(std::string("assets/") + c.name + ".json"),
                      std::string::npos);
        }
    }
}

TEST_F(EffectsSupportTest, AgentWalksAlongTheMeshStopsAtItsEdgeAndObeysTheStopSwitch) {
    eng::NavMesh::Clear();
    // A 4 by 4 square around the origin; the edge checks below rely on its right side lying at x =
    // 2.
    ASSERT_TRUE(eng::NavMesh::AddPolygon({{-2, -2}, {2, -2}, {2, 2}, {-2, 2}}));
    eng::GameObject* go = scene().CreateGameObject("walker");
    auto* agent = go->AddComponent<eng::NavMeshAgent>();
    agent->speed = 2;
    ASSERT_TRUE(agent->SetDestination({1, 0, 0}));
    EXPECT_TRUE(agent->isOnNavMesh());
    Step(1, 0.1f);
    // Speed 2 for 0.1 s is 0.2 along x, so the agent moves at full speed from its first frame.
    EXPECT_NEAR(go->transform()->position().x, 0.2f, 1e-5f);

    // Stopping holds the agent in place but keeps its path, so clearing the flag resumes the walk
    // to x = 1 without a new SetDestination.
    agent->isStopped = true;
    Step(5, 0.1f);
    EXPECT_NEAR(go->transform()->position().x, 0.2f, 1e-5f);
    EXPECT_TRUE(agent->hasPath());
    agent->isStopped = false;
    // 0.8 remains at 0.2 a frame, so four frames reach the goal. The other six check that the
    // agent rests there and has dropped its path.
    Step(10, 0.1f);
    EXPECT_NEAR(go->transform()->position().x, 1.0f, 1e-5f);
    EXPECT_FALSE(agent->hasPath());

    // A destination off the mesh is taken to its nearest point; a straight walk ends at the edge.
    ASSERT_TRUE(agent->SetDestination({9, 0, 0}));
    EXPECT_NEAR(agent->destination().x, 2.0f, 1e-5f);
    Step(20, 0.1f);
    EXPECT_NEAR(go->transform()->position().x, 2.0f, 1e-3f);
    EXPECT_FALSE(agent->hasPath());

    // With the mesh emptied there is no point to walk to, and both calls must say so through their
    // return value.
    eng::NavMesh::Clear();
    EXPECT_FALSE(agent->SetDestination({0, 0, 0}));
    EXPECT_FALSE(agent->Warp({0, 0, 0}));
}

TEST_F(EffectsSupportTest, CanvasEventCameraIsKeptBesideTheCanvas) {
    eng::GameObject* go = scene().CreateGameObject("canvas", nullptr, true);
    auto* canvas = go->AddComponent<eng::Canvas>();
    EXPECT_EQ(eng::GetEventCamera(canvas), nullptr);
    EXPECT_EQ(eng::GetEventCamera(nullptr), nullptr);
    auto* cam = scene().CreateGameObject("cam")->AddComponent<eng::Camera>();
    eng::SetEventCamera(canvas, cam);
    EXPECT_EQ(eng::GetEventCamera(canvas), cam);
    eng::SetEventCamera(nullptr, cam);  // harmless
    // The link must not outlive the camera: the lookup has to give null, not a pointer to a
    // destroyed object.
    scene().DestroyImmediate(cam->gameObject());
    EXPECT_EQ(eng::GetEventCamera(canvas), nullptr);
}

TEST_F(EffectsSupportTest, EffectsSceneShowsItsEffectsAtWork) {
    eng::DataLibrary::Clear();
    engine().LoadSceneNow("effects");
    eng::GameObject* marker = scene().Find("Marker");
    eng::GameObject* shake = scene().Find("MarkerShake");
    eng::GameObject* twinkler = scene().Find("Twinkler");
    ASSERT_TRUE(marker && shake && twinkler);
    ASSERT_NE(marker->GetComponent<Rotation>(), nullptr);
    EXPECT_EQ(log.CountContaining("VolumeProfileController"), 0);

    // Position and rotation are read before the first step, as the baseline for the checks in and
    // after the loop.
    Vector3 rest = shake->transform()->localPosition();
    eng::Quaternion spin0 = marker->transform()->rotation();
    bool shook = false, twinkled = false, pulsed = false;
    float maxVignette = 0;
    // The effects come and go, so the flags record whether a state was seen at least once in 180
    // frames, 3 s at 60 frames a second, without fixing the frame.
    for (int frame = 0; frame < 180; ++frame) {
        Step(1);
        shook = shook || shake->transform()->localPosition() != rest;
        auto* mesh = twinkler->GetComponent<eng::MeshRenderer>();
        twinkled = twinkled || mesh->color.a < 0.9f;
        float intensity = 0;
        Color color;
        if (eng::PostProcessing::CurrentVignette(intensity, color)) {
            // Strong red with no green tells the pulse from a vignette in the default black, which
            // must not count.
            pulsed = pulsed || (color.r > 0.5f && color.g == 0 && intensity > 0);
            maxVignette = std::max(maxVignette, intensity);
        }
    }
    EXPECT_GT(eng::Quaternion::Angle(spin0, marker->transform()->rotation()), 10.0f);
    EXPECT_TRUE(shook);
    EXPECT_TRUE(twinkled);
    EXPECT_TRUE(pulsed);
    EXPECT_GT(maxVignette, 0.4f);
}

}  // namespace
