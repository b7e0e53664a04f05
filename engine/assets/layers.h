// Layers: the names of the 32 object layers and the pairs of layers that never collide.
//
// The table comes from data/layers.json when that file exists and from a built-in table
// otherwise. A layers.json that exists but is malformed (a layer named twice included) is a
// DataError naming the file and the entry; only a missing file falls back. A layer that data
// names and the file lacks is an error of the file too (`LayerOfField`). The names are read on
// first use of the table, the pairs when they are first asked for, so the names of a file whose
// pair list is broken still resolve. Scene loads ask for the pairs first, so a fault in the file
// stops a load. Any code may call these; the answers are cached until `Forget` (or `SetNames`).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace eng {
class LoadContext;
}

namespace eng::LayerMask {

/// The layer of a name; -1 for a name of no layer (the empty name included).
int NameToLayer(std::string_view name);
/// The layer of the name that a data file sets at the field `c` is reading. A name of no layer
/// is a DataError: when layers.json exists, one of that file at "layers" that names the field
/// and the name too (the file lost or renamed the layer, or the field misspells it); otherwise
/// one of the field, "unknown layer".
int LayerOfField(std::string_view name, const LoadContext& c);
/// The name of a layer; empty for an unnamed layer or one outside 0 to 31.
std::string LayerToName(int layer);
/// The bits of the named layers; names of no layer add nothing.
int GetMask(std::initializer_list<std::string_view> names);
/// Replaces the table (index = layer) and forgets the file's ignored pairs.
void SetNames(std::vector<std::string> names);
/// The layer pairs that never collide, from the "ignore" list of data/layers.json (empty when
/// the file is missing). Throws DataError naming the file and the entry when the file exists
/// but is malformed; scene loads call it first.
const std::vector<std::pair<int, int>>& IgnoredPairs();
/// Forgets the table and the pairs, so the next use reads data/layers.json again (a new data
/// folder; `DataLibrary::Clear` calls it).
void Forget();

}  // namespace eng::LayerMask
