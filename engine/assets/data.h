// Data: everything that turns the JSON files under the data folder into types, objects and
// assets. This header gathers the parts, lowest first; include a part alone to depend on less.
//
//   data_json.h      JSON files and values, field paths, DataError, bounds (no engine objects)
//   registry.h       component and asset kinds with their designer fields; field codecs
//   layers.h         the layer table and the pairs that never collide (data/layers.json)
//   data_library.h   the cache of scene and template files and of data assets
//   scene_builder.h  scene objects from descriptions: scene loads, Instantiate, rollback
//
// docs/data.md is the designers' reference of the file kinds, value forms and bounds.
#pragma once

#include "engine/assets/data_json.h"
#include "engine/assets/data_library.h"
#include "engine/assets/layers.h"
#include "engine/assets/registry.h"
#include "engine/assets/scene_builder.h"
