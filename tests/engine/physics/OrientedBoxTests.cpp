// The box-against-box test every trigger overlap rests on.
#include <ostream>
#include <string>

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include "engine/physics/OrientedBox.h"

using engine::OrientedBox;

namespace {

const glm::quat kNone(1.0f, 0.0f, 0.0f, 0.0f);
// Turned 45 degrees about y, then 45 about x: its edges reach out diagonally.
const glm::quat kTilted = glm::angleAxis(glm::radians(45.0f), glm::vec3(1, 0, 0)) *
                          glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0));

struct BoxCase {
    const char* name;
    // Printed as its name, so that the test's name is the same in every build.
    friend void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }
    glm::vec3 centre;
    glm::quat rotation;
    glm::vec3 half;
    bool overlaps; // with the unit cube at the origin
};

class BoxAgainstUnitCube : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoxAgainstUnitCube, AgreesWithTheGeometryBothWaysRound) {
    const OrientedBox cube = OrientedBox::FromPose({0, 0, 0}, kNone, {0.5f, 0.5f, 0.5f});
    const BoxCase& c = GetParam();
    const OrientedBox other = OrientedBox::FromPose(c.centre, c.rotation, c.half);
    EXPECT_EQ(cube.Overlaps(other), c.overlaps);
    EXPECT_EQ(other.Overlaps(cube), c.overlaps);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoxAgainstUnitCube,
    ::testing::Values(BoxCase{"Inside", {0.1f, 0.1f, 0.1f}, kNone, {0.1f, 0.1f, 0.1f}, true},
                      BoxCase{"Around", {0, 0, 0}, kTilted, {3, 3, 3}, true},
                      BoxCase{"FacesTouching", {1.0f, 0, 0}, kNone, {0.5f, 0.5f, 0.5f}, true},
                      BoxCase{"JustApart", {1.001f, 0, 0}, kNone, {0.5f, 0.5f, 0.5f}, false},
                      BoxCase{"CornerOfATurnedBoxIn",
                              {0.5f + 0.7f, 0, 0},
                              glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 0, 1)),
                              {0.5f, 0.5f, 0.5f},
                              true},
                      BoxCase{"CornerOfATurnedBoxOut",
                              {0.5f + 0.72f, 0, 0},
                              glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 0, 1)),
                              {0.5f, 0.5f, 0.5f},
                              false},
                      // Apart only along an axis that is the cross product of two edges: every face
                      // axis still sees the boxes overlap.
                      BoxCase{"EdgesCrossingIn", {0.97f, 0.97f, 0}, kTilted, {0.5f, 0.5f, 0.5f}, true},
                      BoxCase{"EdgesCrossingApart", {1.03f, 1.03f, 0}, kTilted, {0.5f, 0.5f, 0.5f}, false},
                      BoxCase{"FlatAreaUnderABox", {0, -0.5f, 0}, kNone, {2, 0.005f, 2}, true},
                      BoxCase{"FlatAreaBelowIt", {0, -0.52f, 0}, kNone, {2, 0.005f, 2}, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(OrientedBox, BoundsEncloseATurnedBox) {
    const OrientedBox box = OrientedBox::FromPose(
        {1, 2, 3}, glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0)), {1, 0.5f, 1});
    const engine::Bounds b = box.ToBounds();
    EXPECT_EQ(b.center, glm::vec3(1, 2, 3));
    EXPECT_NEAR(b.extents.x, std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(b.extents.y, 0.5f, 1e-5f);
    EXPECT_NEAR(b.extents.z, std::sqrt(2.0f), 1e-5f);
}

} // namespace
