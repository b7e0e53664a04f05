// Rotation and facing components: spin a target, spin while copying a tilt, hold chosen angles,
// face the main camera, stand upright.
//
// All angles are in degrees. Steps are taken once per rendered frame, so the turning speed
// follows the frame rate (6 degrees a frame is 180 degrees a second at 30 frames a second).
// World angles are read and written as Euler angles (x, y, z) through the transform; the axis
// choice is the engine's axis flags, where only X, Y and Z alone turn anything.
#pragma once

#include "engine/assets/axis_flags.h"
#include "engine/core/camera.h"
#include "engine/core/component.h"
#include "engine/core/coroutine.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/ui/ui.h"

/// Spins `targetTransform` about one axis of its parent by `angleSpeed` degrees every frame
/// while enabled. Enabling starts the spin from the target's current orientation with the
/// `angleSpeed` of that moment (read once); the first step is taken at once. Without a target
/// the component does nothing; a target that goes away ends the spin.
class Rotation : public eng::Behaviour {
  public:
    eng::Ref<eng::Transform> targetTransform;
    eng::Axis rotationAxis = eng::Axis::Y;
    /// Degrees per frame.
    float angleSpeed = 6.0f;

    /// The rotation of `angleSpeed` degrees about X, Y or Z for the axis values 1, 2 and 4;
    /// no rotation for any other value.
    static eng::Quaternion GetQuaternionByAxis(eng::Axis curAxis, float angleSpeed);

    void OnEnable() override;
    void OnDisable() override;
    eng::Coroutine CoRotation();
};

/// Spins its own object about the world vertical by `angleSpeed` whole degrees every frame
/// while copying the world x and z angles of `targetTransform` (its own object when none is
/// set). `curAngleY` stays in (-360, 360): the sum is taken as a remainder of 360 with the sign
/// of the dividend. The spin starts once, before the first frame, and shows `angleSpeed`
/// degrees at once.
class RotationIndependent : public eng::Behaviour {
  public:
    eng::Ref<eng::Transform> targetTransform;
    int angleSpeed = 6;
    int curAngleY = 0;

    void Start() override;
    eng::Coroutine CoRotation();
};

/// Holds the chosen world angles of its object at their values before its first frame: after
/// all updates of every frame, the locked angles of the current world Euler angles are put back.
class RotationLocker : public eng::Behaviour {
  public:
    bool lockX = false;
    bool lockY = false;
    bool lockZ = false;
    /// World angles (x, y, z) when the component started.
    eng::Vector3 eularAngles{};

    void Start() override;
    void LateUpdate() override;
};

/// Keeps a world-space canvas facing the way the main camera looks: its forward axis follows
/// the camera's forward axis after all updates of every frame while the camera is alive. When
/// created it takes the scene's main camera and the canvas on its own object, and gives that
/// canvas the camera as its event camera unless it already has one.
class Face2MainCamera : public eng::Behaviour {
  public:
    eng::Ref<eng::Canvas> myCanvas;
    eng::Ref<eng::Camera> mainCam;

    void Awake() override;
    void LateUpdate() override;
};

/// Keeps its object upright whatever its parent does: after all updates of every frame it turns
/// by the smallest rotation that brings its up axis to the world up, keeping its heading. When
/// created it gives `myCanvas` (optional) the main camera as event camera unless it has one.
class HintKeepHorizontal : public eng::Behaviour {
  public:
    eng::Ref<eng::Canvas> myCanvas;

    void Awake() override;
    void LateUpdate() override;
};
