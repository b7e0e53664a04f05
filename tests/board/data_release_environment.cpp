// Releases the data library's cached assets when the test program ends, before the
// destruction of statics at exit: assets are engine objects, and an asset outliving the
// engine's object table would touch it after it is gone.
#include <gtest/gtest.h>

#include "engine/assets/data.h"

namespace {

class DataReleaseEnvironment : public ::testing::Environment {
  public:
    void TearDown() override { eng::DataLibrary::Clear(); }
};

[[maybe_unused]] ::testing::Environment* const g_dataRelease =
    ::testing::AddGlobalTestEnvironment(new DataReleaseEnvironment);

}  // namespace
