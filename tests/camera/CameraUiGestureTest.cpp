/*
 * Drives the camera controller's mouse handlers directly and checks the camera pose it leaves
 * against worked numbers. Each fixture starts from the default camera looking at the origin,
 * attached to a shared 960 by 540 window whose size scales pan and dolly, and counts each
 * camera-change signal. The wheel scales the pivot distance by the wheel factor raised to the
 * increment; a drag picks a gesture from its button flags, takes a snapshot of the pose on its
 * first event and moves from that snapshot by the total offset since then.
 */
#include "camera/CameraUi.h"

#include "TestWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

using namespace cinder;

namespace {

const vec3 kStartEye(28.0f, 21.0f, 28.0f);
const vec3 kStartDirection(-0.6246951f, -0.4685213f, -0.6246951f);

void expectNear(const vec3& actual, const vec3& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Orientations q and -q are the same rotation, so the absolute dot product is compared with 1; the
// extra 2e-7 covers rounding in that dot product.
void expectSamePose(const CameraPersp& actual, const CameraPersp& expected, float tolerance)
{
    expectNear(actual.getEyePoint(), expected.getEyePoint(), tolerance);
    expectNear(actual.getViewDirection(), expected.getViewDirection(), tolerance);
    EXPECT_NEAR(glm::abs(glm::dot(actual.getOrientation(), expected.getOrientation())), 1.0f, tolerance + 2e-7f);
    EXPECT_NEAR(actual.getPivotDistance(), expected.getPivotDistance(), tolerance);
}

template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// The application's camera as setup leaves it, a 960 by 540 window and a controller attached to it.
class ControllerTest : public testing::Test {
protected:
    // The function-local static opens one window for every test in the process; each test connects
    // a fresh controller to it.
    void SetUp() override
    {
        camera.setPerspective(83.26708f, 1.7777778f, 1.0f, 1000.0f);
        camera.lookAt(vec3(0.0f));
        static const app::WindowRef shared = orvane::test::openTestWindow(960, 540);
        window = shared;
        ui.connect(window, 0);
        ui.getSignalCameraChange().connect([this] { ++changes; });
    }

    // Press at start, drag to start and then to start + delta.
    void drag(const ivec2& delta, bool left, bool middle, bool right, const ivec2& start = ivec2(400, 300))
    {
        // The first drag event only takes the snapshot at start, so the pose moves on the second;
        // each call emits two change signals.
        ui.mouseDown(start);
        ui.mouseDrag(start, left, middle, right);
        ui.mouseDrag(start + delta, left, middle, right);
    }

    CameraPersp camera;
    app::WindowRef window;
    CameraUi ui{&camera};
    int changes = 0;
};

// ---- wheel dolly ----

struct WheelCase {
    std::string name;
    int stepsBefore; // steps of -1 taken first
    float increment;
    vec3 eye;
    float pivotDistance;
    float tolerance;
};

void PrintTo(const WheelCase& c, std::ostream* os) { *os << c.name; }

class WheelTable : public ControllerTest, public testing::WithParamInterface<WheelCase> {};

TEST_P(WheelTable, StepsAlongTheViewDirection)
{
    const WheelCase& c = GetParam();
    for (int i = 0; i < c.stepsBefore; ++i)
        ui.mouseWheel(-1.0f);
    changes = 0;
    ui.mouseWheel(c.increment);
    expectNear(camera.getEyePoint(), c.eye, c.tolerance);
    EXPECT_NEAR(camera.getPivotDistance(), c.pivotDistance, c.tolerance);
    expectNear(camera.getViewDirection(), kStartDirection, 1e-6f);
    EXPECT_EQ(changes, 1);
}

// Points from the origin to the start eye; with the pivot at the origin, the eye sits at the pivot
// distance along it.
const vec3 kStartUnit = -kStartDirection;

// Each step of increment i multiplies the pivot distance by 1.2^i and moves the eye by the
// difference along the view direction: OutOne gives 44.82187 · 1.2 = 53.78624 and 28 · 1.2 = 33.6.
// After 20 inward steps the distance is 44.82187 / 1.2^20 ≈ 1.169136; the next target, 0.974280,
// is under the floor of 1, so the pivot distance is clamped while the eye still moves the full
// step; from the floor each step is 1 - 1/1.2 ≈ 0.1666667.
INSTANTIATE_TEST_SUITE_P(
    WorkedNumbers, WheelTable,
    testing::Values(
        WheelCase{"OutOne", 0, 1.0f, {33.6f, 25.2f, 33.6f}, 53.78624f, 5e-5f},
        WheelCase{"InOne", 0, -1.0f, {23.33333f, 17.5f, 23.33333f}, 37.35155f, 5e-5f},
        WheelCase{"OutQuarter", 0, 0.25f, {29.30578f, 21.97934f, 29.30578f}, 46.91214f, 5e-5f},
        WheelCase{"InQuarter", 0, -0.25f, {26.75240f, 20.06430f, 26.75240f}, 42.82473f, 5e-5f},
        WheelCase{"InsideTheSphere", 1, -1.0f, {19.44444f, 14.58333f, 19.44444f}, 31.12630f, 5e-5f},
        WheelCase{"ReachesTheFloor", 20, -1.0f, kStartUnit * 0.974280f, 1.0f, 5e-6f},
        WheelCase{"AtTheFloor", 21, -1.0f, kStartUnit * 0.807613f, 1.0f, 5e-6f}),
    caseName<WheelCase>);

TEST_F(ControllerTest, WheelPivotPointPassesTheOriginOnceAtTheFloor)
{
    for (int i = 0; i < 20; ++i)
        ui.mouseWheel(-1.0f);
    EXPECT_NEAR(camera.getPivotDistance(), 1.169136f, 5e-6f);
    // The eye goes to 0.974280 but the pivot distance stays 1, so the pivot point ends 1 -
    // 0.974280 = 0.025720 beyond the origin.
    ui.mouseWheel(-1.0f);
    // The pivot point now lies 0.025720 past the origin.
    expectNear(camera.getPivotPoint(), kStartDirection * 0.025720f, 5e-6f);
    // Each further step moves 0.1666667 along the view direction; the sixth passes the origin.
    for (int i = 0; i < 5; ++i)
        ui.mouseWheel(-1.0f);
    // Five more steps leave the eye at 0.974280 - 5 · 0.1666667 ≈ 0.1409; the sixth takes it to
    // about -0.0257.
    EXPECT_GT(glm::dot(camera.getEyePoint(), kStartUnit), 0.0f);
    ui.mouseWheel(-1.0f);
    EXPECT_LT(glm::dot(camera.getEyePoint(), kStartUnit), 0.0f);
}

struct WheelEdgeCase {
    std::string name;
    float wheelFactor;
    float pivotBefore;
    float increment;
    float forward; // distance the eye moves along the view direction
    float pivotAfter;
};

void PrintTo(const WheelEdgeCase& c, std::ostream* os) { *os << c.name; }

class WheelEdges : public ControllerTest, public testing::WithParamInterface<WheelEdgeCase> {};

TEST_P(WheelEdges, MovesTheEyeByTheUnclampedStep)
{
    const WheelEdgeCase& c = GetParam();
    ui.setWheelFactor(c.wheelFactor);
    camera.setPivotDistance(c.pivotBefore);
    ui.mouseWheel(c.increment);
    expectNear(camera.getEyePoint(), kStartEye + kStartDirection * c.forward, 1e-5f);
    EXPECT_NEAR(camera.getPivotDistance(), c.pivotAfter, 5e-6f);
    EXPECT_EQ(changes, 1);
}

// With factor -1.2 an increment of +1 dollies in, to 44.82187 / 1.2 = 37.35155, forward 7.470312.
// From 0.5, an outward step targets 0.5 · 1.2 = 0.6, so the eye backs off 0.1 while the pivot
// distance is raised to 1; a zero increment moves nothing yet still raises it and emits a change.
INSTANTIATE_TEST_SUITE_P(
    Cases, WheelEdges,
    testing::Values(WheelEdgeCase{"NegativeFactorReverses", -1.2f, 44.82187f, 1.0f, 7.470312f, 37.35155f},
                    WheelEdgeCase{"InwardAtTheFloor", 1.2f, 1.0f, -1.0f, 0.1666667f, 1.0f},
                    WheelEdgeCase{"OutwardFromBelowTheFloor", 1.2f, 0.5f, 1.0f, -0.1f, 1.0f},
                    WheelEdgeCase{"ZeroIncrementRaisesToTheFloor", 1.2f, 0.5f, 0.0f, 0.0f, 1.0f}),
    caseName<WheelEdgeCase>);

// Unlike a zero increment, a zero factor emits no change signal.
TEST_F(ControllerTest, ZeroWheelFactorDoesNothing)
{
    ui.setWheelFactor(0.0f);
    ui.mouseWheel(1.0f);
    ui.mouseWheel(-1.0f);
    expectNear(camera.getEyePoint(), kStartEye, 0.0f);
    EXPECT_NEAR(camera.getPivotDistance(), 44.82187f, 5e-6f);
    EXPECT_EQ(changes, 0);
}

// ---- drag gestures ----

struct DragCase {
    std::string name;
    bool left, middle, right;
    ivec2 delta;
    std::optional<vec3> eye;
    std::optional<vec3> viewDirection;
    std::optional<float> pivotDistance;
    float eyeTolerance = 5e-5f;
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class DragTable : public ControllerTest, public testing::WithParamInterface<DragCase> {};

TEST_P(DragTable, MovesFromTheSnapshot)
{
    const DragCase& c = GetParam();
    drag(c.delta, c.left, c.middle, c.right);
    if (c.eye) {
        expectNear(camera.getEyePoint(), *c.eye, c.eyeTolerance);
    }
    if (c.viewDirection) {
        expectNear(camera.getViewDirection(), *c.viewDirection, 5e-5f);
    }
    if (c.pivotDistance) {
        EXPECT_NEAR(camera.getPivotDistance(), *c.pivotDistance, 5e-5f);
    }
    EXPECT_EQ(changes, 2);
}

constexpr bool T = true, F = false;
// Dolly scales the pivot distance by exp(t), t = -2(Δx + Δy) over the window diagonal √(960² +
// 540²) ≈ 1101.45: Δ = (100, 0) gives t ≈ -0.18158 and 37.3793, as does any Δ with the same sum;
// (50, -50) sums to 0. At Δx = 3000 the target, about 0.193, is under the floor: the eye goes
// there and the pivot distance stays 1.
const vec3 kDollyIn(23.3507f, 17.5130f, 23.3507f);

INSTANTIATE_TEST_SUITE_P(
    WorkedNumbers, DragTable,
    testing::Values(
        DragCase{"DollyRight", F, F, T, {100, 0}, kDollyIn, kStartDirection, 37.3793f},
        DragCase{"DollyDown", F, F, T, {0, 100}, kDollyIn, kStartDirection, 37.3793f},
        DragCase{"DollyDiagonal", F, F, T, {50, 50}, kDollyIn, kStartDirection, 37.3793f},
        DragCase{"DollyLeft", F, F, T, {-100, 0}, vec3(33.5750f, 25.1813f, 33.5750f), std::nullopt, 53.7463f},
        DragCase{"DollyCancels", F, F, T, {50, -50}, kStartEye, kStartDirection, 44.8219f},
        DragCase{"Dolly185", F, F, T, {185, 0}, kStartUnit * 32.0333f, std::nullopt, 32.0333f},
        DragCase{"Dolly186", F, F, T, {100, 86}, kStartUnit * 31.9752f, std::nullopt, 31.9752f},
        DragCase{"DollyToTheFloor", F, F, T, {3000, 0}, vec3(0.1206f, 0.0905f, 0.1206f), std::nullopt, 1.0f},
        DragCase{"PanRight", F, T, F, {96, 0}, vec3(24.8306f, 21.0000f, 31.1694f), kStartDirection, 44.8219f},
        DragCase{"PanDown", F, T, F, {0, 54}, vec3(26.5151f, 24.9598f, 26.5151f), kStartDirection, 44.8219f},
        DragCase{"TumbleRight", T, F, F, {100, 0}, vec3(-8.4327f, 21.0000f, 38.6897f),
                 vec3(0.1881f, -0.4685f, -0.8632f), 44.8219f},
        DragCase{"TumbleDown", T, F, F, {0, 100}, vec3(2.6333f, 44.6669f, 2.6333f),
                 vec3(-0.0587f, -0.9965f, -0.0587f), 44.8219f},
        DragCase{"TumbleBoth", T, F, F, {100, 100}, vec3(-0.7931f, 44.6669f, 3.6386f),
                 vec3(0.0177f, -0.9965f, -0.0812f), 44.8219f},
        DragCase{"TumbleOverTheTop", T, F, F, {0, 109}, vec3(-0.2162f, 44.8208f, -0.2162f), std::nullopt,
                 44.8219f, 6e-5f}), // x and z are -0.216148 exactly
    caseName<DragCase>);

TEST_F(ControllerTest, TumblePitchesBeforeItYaws)
{
    // Pitch (1 radian about the camera's right) is applied before yaw (-1 radian about world up);
    // the reverse order, worked by hand below, lands over 20 away.
    drag({100, 100}, T, F, F);
    // The other order: the same two turns, the yaw applied first.
    const vec3 axis = glm::normalize(glm::cross(vec3(0, 1, 0), kStartDirection));
    const vec3 yawed = rotateByQuat(glm::angleAxis(-1.0f, vec3(0, 1, 0)), kStartEye);
    const vec3 other = rotateByQuat(glm::angleAxis(1.0f, axis), yawed);
    expectNear(other, vec3(-27.88f, 29.35f, 19.24f), 0.005f);
    EXPECT_GT(glm::distance(camera.getEyePoint(), other), 20.0f);
    EXPECT_NEAR(glm::length(camera.getEyePoint()), 44.82187f, 5e-5f);
}

TEST_F(ControllerTest, TumbleGoesUpsideDownAtTheStepOverTheTop)
{
    const auto cameraUpY = [this] { return rotateByQuat(camera.getOrientation(), vec3(0, 1, 0)).y; };
    // 108 px brings the elevation to about 1.5677 radians, still under π/2, so the camera stays
    // upright; 109 px takes it over the top.
    drag({0, 108}, T, F, F);
    EXPECT_GT(cameraUpY(), 0.0f);
    ui.mouseDrag(ivec2(400, 300 + 109), T, F, F);
    EXPECT_LT(cameraUpY(), 0.0f);

    // The next gesture starts from an upside-down snapshot: a drag right now turns the eye the
    // other way about the world up (towards +x here, where an upright camera would go towards -x).
    const vec3 before = camera.getEyePoint();
    // 10 px is 0.1 radian, turned positive because the snapshot is upside down.
    drag({10, 0}, T, F, F);
    const vec3 moved = camera.getEyePoint() - before;
    const vec3 rightOfUpsideDown = rotateByQuat(glm::angleAxis(0.1f, vec3(0, 1, 0)), before) - before;
    expectNear(moved, rightOfUpsideDown, 1e-4f);
}

TEST_F(ControllerTest, TumbleKeepsTheEyeOnTheSphereAboutThePivot)
{
    drag({-237, 61}, T, F, F);
    EXPECT_NEAR(glm::length(camera.getEyePoint()), 44.82187f, 5e-5f);
    expectNear(camera.getPivotPoint(), vec3(0.0f), 5e-5f);
}

TEST_F(ControllerTest, TumbleAlongTheWorldUpStaysFinite)
{
    // Straight down world up, the yaw and pitch axes are degenerate; the drag must still move the
    // eye and keep it finite on the sphere of radius 30.
    camera.lookAt(vec3(0.0f, 30.0f, 0.0f), vec3(0.0f));
    drag({25, 40}, T, F, F);
    const vec3 eye = camera.getEyePoint();
    EXPECT_TRUE(std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z));
    EXPECT_NEAR(glm::length(eye), 30.0f, 1e-4f);
    EXPECT_NE(eye, vec3(0.0f, 30.0f, 0.0f));
}

TEST_F(ControllerTest, FallbackSizeServesWithoutAWindow)
{
    // With no window the 640 by 480 fallback sets the dolly and pan scales.
    ui.connect(nullptr, 0);
    // 640 by 480 has diagonal 800: Δ = (100, 0) gives t = -0.25 exactly.
    drag({100, 0}, F, F, T);
    EXPECT_NEAR(camera.getPivotDistance(), 44.82187f * std::exp(-0.25f), 5e-5f);
    // Δx of 64 is a tenth of 640: the same pan as 96 of 960.
    camera.lookAt(kStartEye, vec3(0.0f));
    drag({64, 0}, F, T, F);
    expectNear(camera.getEyePoint(), vec3(24.8306f, 21.0000f, 31.1694f), 5e-5f);
}

// ---- gesture choice ----

struct ChoiceCase {
    std::string name;
    bool left, middle, right;
    int gesture;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class GestureChoice : public ControllerTest, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(GestureChoice, PicksByPrecedence)
{
    const ChoiceCase& c = GetParam();
    ui.mouseDown(ivec2(10, 10));
    // The first drag event decides the gesture: right, or left with middle, means dolly; left
    // alone tumble; middle alone pan; no flag leaves no gesture and emits nothing.
    ui.mouseDrag(ivec2(10, 10), c.left, c.middle, c.right);
    EXPECT_EQ(ui.getCurrentGesture(), c.gesture);
    EXPECT_EQ(changes, c.gesture == CameraUi::GESTURE_NONE ? 0 : 1);
    ui.mouseDrag(ivec2(60, 30), c.left, c.middle, c.right);
    const bool moved = camera.getEyePoint() != kStartEye;
    EXPECT_EQ(moved, c.gesture != CameraUi::GESTURE_NONE);
    if (c.gesture == CameraUi::GESTURE_PAN) {
        expectNear(camera.getViewDirection(), kStartDirection, 1e-6f);
    }
    if (c.gesture == CameraUi::GESTURE_DOLLY) {
        EXPECT_LT(camera.getPivotDistance(), 44.8f);
    }
    if (c.gesture == CameraUi::GESTURE_TUMBLE) {
        EXPECT_GT(glm::distance(camera.getViewDirection(), kStartDirection), 0.1f);
    }
}

INSTANTIATE_TEST_SUITE_P(AllFlags, GestureChoice,
                         testing::Values(ChoiceCase{"None", F, F, F, CameraUi::GESTURE_NONE},
                                         ChoiceCase{"Left", T, F, F, CameraUi::GESTURE_TUMBLE},
                                         ChoiceCase{"Middle", F, T, F, CameraUi::GESTURE_PAN},
                                         ChoiceCase{"LeftMiddle", T, T, F, CameraUi::GESTURE_DOLLY},
                                         ChoiceCase{"Right", F, F, T, CameraUi::GESTURE_DOLLY},
                                         ChoiceCase{"LeftRight", T, F, T, CameraUi::GESTURE_DOLLY},
                                         ChoiceCase{"MiddleRight", F, T, T, CameraUi::GESTURE_DOLLY},
                                         ChoiceCase{"All", T, T, T, CameraUi::GESTURE_DOLLY}),
                         caseName<ChoiceCase>);

// ---- snapshot rules ----

struct GestureFlags {
    std::string name;
    bool left, middle, right;
};

void PrintTo(const GestureFlags& c, std::ostream* os) { *os << c.name; }

class Snapshot : public ControllerTest, public testing::WithParamInterface<GestureFlags> {};

TEST_P(Snapshot, FirstDragEventMovesNothingAndEmitsOnce)
{
    const GestureFlags& g = GetParam();
    const CameraPersp before = camera;
    // The snapshot is taken wherever the first drag event is, so the distance from the press point
    // counts for nothing.
    ui.mouseDown(ivec2(5, 5));
    ui.mouseDrag(ivec2(321, 123), g.left, g.middle, g.right);
    expectSamePose(camera, before, 1e-5f);
    EXPECT_EQ(changes, 1);
}

TEST_P(Snapshot, ReturningToTheFirstPositionRestoresThePose)
{
    const GestureFlags& g = GetParam();
    const CameraPersp before = camera;
    ui.mouseDown(ivec2(200, 200));
    ui.mouseDrag(ivec2(200, 200), g.left, g.middle, g.right);
    ui.mouseDrag(ivec2(337, 141), g.left, g.middle, g.right);
    ui.mouseDrag(ivec2(90, 260), g.left, g.middle, g.right);
    ASSERT_GT(glm::distance(camera.getEyePoint(), before.getEyePoint()), 1.0f);
    // Offsets run from the snapshot, not the previous event, so coming back to the first position
    // undoes everything.
    ui.mouseDrag(ivec2(200, 200), g.left, g.middle, g.right);
    expectSamePose(camera, before, 1e-5f);
    EXPECT_EQ(changes, 4);
}

TEST_P(Snapshot, NoFlagMidGestureChangesNothing)
{
    const GestureFlags& g = GetParam();
    drag({30, 40}, g.left, g.middle, g.right, ivec2(100, 100));
    const CameraPersp moved = camera;
    // An event with no flags moves nothing and emits nothing, yet keeps the gesture and its
    // snapshot.
    ui.mouseDrag(ivec2(500, 500), F, F, F);
    expectSamePose(camera, moved, 0.0f);
    EXPECT_EQ(changes, 2);
    // The gesture goes on from its own snapshot.
    ui.mouseDrag(ivec2(130, 140), g.left, g.middle, g.right);
    // (130, 140) is the same offset from (100, 100) as before, so the pose comes back.
    expectSamePose(camera, moved, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Gestures, Snapshot,
                         testing::Values(GestureFlags{"Dolly", F, F, T}, GestureFlags{"Pan", F, T, F},
                                         GestureFlags{"Tumble", T, F, F}),
                         caseName<GestureFlags>);

TEST_F(ControllerTest, GestureChangeMidDragTakesANewSnapshot)
{
    drag({50, 20}, T, F, F, ivec2(100, 100));
    const CameraPersp tumbled = camera;
    // Switching to pan at another position moves nothing on that event.
    ui.mouseDrag(ivec2(180, 100), F, T, F);
    EXPECT_EQ(ui.getCurrentGesture(), CameraUi::GESTURE_PAN);
    expectSamePose(camera, tumbled, 0.0f);
    // The switching event emits without moving: two signals from the tumble, one here.
    EXPECT_EQ(changes, 3);
    // The pan then moves from the tumbled pose and the switching position.
    ui.mouseDrag(ivec2(180 + 96, 100), F, T, F);
    vec3 right, up;
    tumbled.getBillboardVectors(&right, &up);
    // 96 px is a tenth of the width and a tumble keeps the pivot distance, so the pan moves 0.1 ·
    // 44.82187 against the tumbled camera's right.
    expectNear(camera.getEyePoint(), tumbled.getEyePoint() - right * (0.1f * 44.82187f), 5e-5f);
}

TEST_F(ControllerTest, PressDuringAGestureStartsANewOne)
{
    drag({40, 0}, T, F, F, ivec2(100, 100));
    const CameraPersp tumbled = camera;
    // A press ends the gesture under way, so the next drag is a first event again and only takes a
    // snapshot.
    ui.mouseDown(ivec2(140, 100));
    EXPECT_EQ(ui.getCurrentGesture(), CameraUi::GESTURE_NONE);
    ui.mouseDrag(ivec2(300, 300), T, F, F);
    expectSamePose(camera, tumbled, 1e-5f);
}

// ---- guards ----

TEST(CameraUiGuards, NoCameraOrInactiveDoesNothing)
{
    CameraPersp camera;
    const CameraPersp before = camera;
    // Outlives both controllers: their counting slots stay connected to the end of the test.
    int changes = 0;
    CameraUi detached;
    CameraUi inactive(&camera);
    inactive.setActive(false);
    // Without a camera, or while inactive, the controller picks no gesture, moves nothing and
    // emits nothing.
    for (CameraUi* ui : {&detached, &inactive}) {
        changes = 0;
        ui->getSignalCameraChange().connect([&changes] { ++changes; });
        ui->mouseWheel(1.0f);
        ui->mouseDrag(ivec2(0, 0), true, false, false);
        ui->mouseDrag(ivec2(50, 50), true, false, false);
        EXPECT_EQ(ui->getCurrentGesture(), CameraUi::GESTURE_NONE);
        EXPECT_EQ(changes, 0);
    }
    expectSamePose(camera, before, 0.0f);

    // A press while inactive leaves a gesture under way in place.
    inactive.setActive(true);
    inactive.mouseDrag(ivec2(0, 0), false, true, false);
    inactive.setActive(false);
    inactive.mouseDown(ivec2(0, 0));
    EXPECT_EQ(inactive.getCurrentGesture(), CameraUi::GESTURE_PAN);
}

TEST(CameraUiDefaults, DefaultSettings)
{
    // The worked numbers above rest on these: 1.2 a wheel step, the floor of 1, and 640 by 480
    // when no window is connected.
    const CameraUi ui;
    EXPECT_EQ(ui.getCamera(), nullptr);
    EXPECT_EQ(ui.getWindow(), nullptr);
    EXPECT_EQ(ui.getWheelFactor(), 1.2f);
    EXPECT_EQ(ui.getPivotDistanceFloor(), 1.0f);
    EXPECT_TRUE(ui.isActive());
    EXPECT_EQ(ui.getCurrentGesture(), CameraUi::GESTURE_NONE);
    EXPECT_EQ(ui.getFallbackWindowSize(), ivec2(640, 480));
}

} // namespace
