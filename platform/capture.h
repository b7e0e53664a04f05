// Toolkit capture components kept for scenes that name them; neither does anything at run time.
//
// `VideoCapture` holds capture settings and the state a recorder would need (a native library
// handle, a queue of captured frames, a render target, a texture and a recording flag), none of
// which is used: adding it to an object changes nothing. `ShotCapture` has no fields and no
// behaviour. Screenshots are taken by `ScreenShot` through eng::ScreenCapture.
#pragma once

#include <cstdint>
#include <queue>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

class VideoCapture : public eng::Behaviour {
  public:
    static constexpr const char* FolderName = "ScreenShots";

    /// One captured frame's pixels.
    struct CapturedFrame {
        std::vector<uint8_t> pixels;
    };

    // Designer fields (scene data); they have no effect.
    int antiAliasing = 1;
    int superSize = 1;

    /// Path of an external encoder: always the empty text.
    static const std::string& ffmpegPath();

    void* nativeLibrary = nullptr;
    std::queue<CapturedFrame> frameQueue;
    eng::Ref<eng::Object> renderTarget;
    eng::Ref<eng::Object> texture;
    bool recording = false;
};

class ShotCapture : public eng::Behaviour {};
