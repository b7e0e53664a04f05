// Liveness-checked references to data assets in designer fields.
//
// A designer field of type `Ref<A>`, for a data-asset type `A` that opts in with
// `BB_ASSET_REF_FIELD(A)`, is read from data as the asset's name (or null), like a plain asset
// pointer, but tests false once the asset is gone (for example after `DataLibrary::Clear`), so a
// component never touches a freed asset. Without the opt-in, `Ref<T>` fields name objects.
#pragma once

#include <typeinfo>

#include "engine/assets/data.h"
#include "engine/core/object.h"

namespace eng::detail {
template <class A>
struct AssetRefCodec {
    static void Read(const Json& j, Ref<A>& v, LoadContext& c) {
        v = nullptr;
        if (IsNull(j)) return;
        v = static_cast<A*>(ReadAsset(j, typeid(A), c));
    }
};
}  // namespace eng::detail

/// Makes `Ref<A>` designer fields read asset names; use at namespace scope, after `A`'s
/// definition and before any field of that type is registered.
#define BB_ASSET_REF_FIELD(A) \
    template <>               \
    struct eng::FieldCodec<eng::Ref<A>> : eng::detail::AssetRefCodec<A> {}
