// Scene builder: makes scene objects from object descriptions, for scene loads and for
// template instances.
//
// OBJECT: {"name", "id"?, "tag"?, "layer"? (number or name), "active"?, "position"? [x,y,z],
//          "rotation"? [euler degrees], "scale"?, "rect"? (true or {anchorMin, anchorMax,
//          anchoredPosition, sizeDelta, pivot}), "dontDestroyOnLoad"?, "template"? (name: the
//          object is an instance of that template, then the keys here override it),
//          "components"? [{"type": T, "enabled"?, FIELD: VALUE ...}], "children"? [OBJECT ...]}
// Ids are local to the file being built; a reference that names no id of the file is looked
// up among the scene's objects by name. Events bind as
// [{"target": "id", "component": T, "method": M}].
//
// Nothing is half-built when a scene or a template instance fails: files are validated before
// objects are created (data_library.h), and objects made before a field failed are removed
// unawakened, then the DataError propagates. The creation callbacks (Awake, OnEnable) of what
// was built run when the whole build has succeeded.
#pragma once

#include "engine/assets/data_library.h"
#include "engine/core/math.h"

namespace eng {

class Scene;
class Transform;

/// Checks every value of a template read from a file by building it once into a scene of its
/// own and removing it again unawakened: numbers and their bounds, names, layers, assets and the
/// templates that its fields name, as a build for play reads them. Its references to objects
/// (ids) are left to the builds for play, as they may name objects of the scene they join.
/// Throws the DataError such a build would throw. `DataLibrary::GetTemplate` calls it.
void CheckTemplate(const Template& t);

/// Builds the objects of a parsed scene into `scene`.
void BuildScene(Scene& scene, const SceneData& data);

/// Builds a template instance at a world position and rotation, optionally under a parent.
/// Creation callbacks (Awake, OnEnable) of the new objects have run when it returns.
GameObject* Instantiate(const Template* t, Vector3 position, Quaternion rotation,
                        Transform* parent = nullptr);
/// Builds a template instance under `parent` at the template's own local position.
GameObject* Instantiate(const Template* t, Transform* parent = nullptr);

}  // namespace eng
