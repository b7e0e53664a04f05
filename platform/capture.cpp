/*
 * Registers the two capture components for scene data, with both numeric settings declared as
 * `InRange(1, 8)`.
 */
#include "platform/capture.h"

#include "engine/assets/data.h"

const std::string& VideoCapture::ffmpegPath() {
    // Static, so the returned reference outlives the call.
    static const std::string empty;
    return empty;
}

BB_REGISTER_TYPES(RegisterCaptureComponents) {
    eng::Registry::Component<VideoCapture>("VideoCapture")
        .Field("antiAliasing", &VideoCapture::antiAliasing, eng::InRange(1, 8))
        .Field("superSize", &VideoCapture::superSize, eng::InRange(1, 8));
    eng::Registry::Component<ShotCapture>("ShotCapture");
}
