/*
 * Turns objects frame by frame: spinning them, holding chosen angles, facing the camera or
 * standing upright. The two spinning components run as coroutines that take one step per frame,
 * while the other three write their rotation in LateUpdate or, for the camera-facing one, also in
 * Awake. Components with a canvas share GiveEventCamera, and the upright correction rests on
 * FromToRotation. Registration at the end binds the field names to the members.
 */
#include "effects/rotation_effects.h"

#include <cmath>
#include <cstdint>

#include "engine/assets/data.h"
#include "engine/ui/canvas_event_camera.h"

namespace {

/// The smallest rotation that turns direction `from` onto direction `to`.
eng::Quaternion FromToRotation(eng::Vector3 from, eng::Vector3 to) {
    // Only directions matter, so both inputs are normalized; if either has no length there is no
    // direction to turn, and the result is the identity.
    eng::Vector3 a = from.normalized(), b = to.normalized();
    if (a.sqrMagnitude() == 0 || b.sqrMagnitude() == 0) return eng::Quaternion::identity();
    // Rounding can push the dot product of two unit vectors just past 1, and acos would then
    // return NaN.
    float d = eng::Mathf::Clamp(eng::Vector3::Dot(a, b), -1.0f, 1.0f);
    eng::Vector3 axis = eng::Vector3::Cross(a, b);
    // The cross product of unit vectors is as long as the sine of their angle, so this catches
    // angles near 0 or 180 degrees, where it gives no usable axis. The sign of d tells the two
    // apart.
    if (axis.sqrMagnitude() < 1e-12f) {
        if (d > 0) return eng::Quaternion::identity();
        // Opposite directions: half a turn about any axis perpendicular to `a`.
        axis = eng::Vector3::Cross(a, eng::Vector3::right());
        // If a itself lies along the right axis, that cross product vanishes too, so the up axis
        // is used instead.
        if (axis.sqrMagnitude() < 1e-12f) axis = eng::Vector3::Cross(a, eng::Vector3::up());
        return eng::Quaternion::AngleAxis(180.0f, axis);
    }
    // Turning up (0, 1, 0) onto right (1, 0, 0) gives d = 0, so 90 degrees about (0, 0, -1).
    return eng::Quaternion::AngleAxis(std::acos(d) * eng::kRad2Deg, axis);
}

void GiveEventCamera(eng::Canvas* canvas, eng::Camera* camera) {
    if (canvas && camera && !eng::GetEventCamera(canvas)) eng::SetEventCamera(canvas, camera);
}

}  // namespace

// ---- Rotation -----------------------------------------------------------------------------

eng::Quaternion Rotation::GetQuaternionByAxis(eng::Axis curAxis, float angleSpeed) {
    switch (curAxis) {
        case eng::Axis::X:
            return eng::Quaternion::AngleAxis(angleSpeed, eng::Vector3::right());
        case eng::Axis::Y:
            return eng::Quaternion::AngleAxis(angleSpeed, eng::Vector3::up());
        case eng::Axis::Z:
            return eng::Quaternion::AngleAxis(angleSpeed, eng::Vector3::forward());
        default:
            return eng::Quaternion::identity();
    }
}

void Rotation::OnEnable() {
    // Stopping first keeps a single spin running; two at once would double the step.
    StopAllCoroutines();
    if (targetTransform) StartCoroutine(CoRotation());
}

void Rotation::OnDisable() {
    StopAllCoroutines();
}

eng::Coroutine Rotation::CoRotation() {
    // Built once per start, so a later change to rotationAxis or angleSpeed shows only after the
    // component is enabled again.
    const eng::Quaternion q = GetQuaternionByAxis(rotationAxis, angleSpeed);
    while (eng::Transform* t = targetTransform.get()) {
        // q on the parent's side: the target turns about its parent's axis.
        t->SetLocalRotation((q * t->localRotation()).normalized());
        co_await eng::WaitForNextFrame{};
    }
}

// ---- RotationIndependent ------------------------------------------------------------------

void RotationIndependent::Start() {
    StopAllCoroutines();
    if (!targetTransform) targetTransform = transform();
    StartCoroutine(CoRotation());
}

eng::Coroutine RotationIndependent::CoRotation() {
    curAngleY = 0;
    for (;;) {
        // Summed wide so a huge step cannot overflow; the remainder keeps the dividend's sign.
        curAngleY = static_cast<int>((static_cast<int64_t>(curAngleY) + angleSpeed) % 360);
        // Resolved every frame: if the target goes away mid-spin, the object's own angles take its
        // place and the spin goes on.
        eng::Transform* target = targetTransform ? targetTransform.get() : transform();
        eng::Vector3 e = target->eulerAngles();
        // The y angle comes from the counter and never from the transform, so the target's own
        // heading has no effect on the spin.
        transform()->SetEulerAngles({e.x, static_cast<float>(curAngleY), e.z});
        co_await eng::WaitForNextFrame{};
    }
}

// ---- RotationLocker -----------------------------------------------------------------------

void RotationLocker::Start() {
    eularAngles = transform()->eulerAngles();
}

void RotationLocker::LateUpdate() {
    eng::Vector3 e = transform()->eulerAngles();
    // Unlocked angles pass through as just read, so other code can still turn the object about
    // them.
    if (lockX) e.x = eularAngles.x;
    if (lockY) e.y = eularAngles.y;
    if (lockZ) e.z = eularAngles.z;
    transform()->SetEulerAngles(e);
}

// ---- Face2MainCamera ----------------------------------------------------------------------

void Face2MainCamera::Awake() {
    mainCam = eng::Camera::main();
    myCanvas = GetComponent<eng::Canvas>();
    // LateUpdate does not search for a camera again, so without one here the object keeps its
    // rotation unless mainCam is set from elsewhere.
    if (!mainCam) return;
    transform()->SetRotation(eng::Quaternion::LookRotation(mainCam->transform()->forward()));
    GiveEventCamera(myCanvas.get(), mainCam.get());
}

void Face2MainCamera::LateUpdate() {
    // Uses the camera's view direction, not the line to the camera, so the camera's position plays
    // no part and several such canvases stay parallel.
    if (eng::Camera* cam = mainCam.get())
        transform()->SetRotation(eng::Quaternion::LookRotation(cam->transform()->forward()));
}

// ---- HintKeepHorizontal -------------------------------------------------------------------

void HintKeepHorizontal::Awake() {
    GiveEventCamera(myCanvas.get(), eng::Camera::main());
}

void HintKeepHorizontal::LateUpdate() {
    eng::Transform* t = transform();
    // The correction is measured in world space and therefore multiplied on the left. An object
    // tilted 30 degrees about z is turned 30 degrees back; an upright one gets the identity.
    eng::Quaternion turn = FromToRotation(t->up(), eng::Vector3::up());
    t->SetRotation((turn * t->rotation()).normalized());
}

BB_REGISTER_TYPES(RegisterRotationEffects) {
    eng::Registry::Component<Rotation>("Rotation")
        .Field("targetTransform", &Rotation::targetTransform)
        .Field("rotationAxis", &Rotation::rotationAxis)
        .Field("angleSpeed", &Rotation::angleSpeed);
    eng::Registry::Component<RotationIndependent>("RotationIndependent")
        .Field("targetTransform", &RotationIndependent::targetTransform)
        .Field("angleSpeed", &RotationIndependent::angleSpeed);
    eng::Registry::Component<RotationLocker>("RotationLocker")
        .Field("lockX", &RotationLocker::lockX)
        .Field("lockY", &RotationLocker::lockY)
        .Field("lockZ", &RotationLocker::lockZ);
    eng::Registry::Component<Face2MainCamera>("Face2MainCamera");
    eng::Registry::Component<HintKeepHorizontal>("HintKeepHorizontal")
        .Field("myCanvas", &HintKeepHorizontal::myCanvas);
}
