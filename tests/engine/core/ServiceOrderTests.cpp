// World services run in the order of their slots, whatever order they were first used in.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/testing/TestWorld.h"

using namespace engine;
using Strings = std::vector<std::string>;

namespace {

Strings* journal = nullptr;

// Stands in for an engine service of slot `S`, noting each phase it is called for.
template <ServiceSlot S> class Recording final : public WorldService {
public:
    static constexpr ServiceSlot kSlot = S;
    static const char* Name() {
        switch (S) {
        case ServiceSlot::SceneLoading:
            return "scenes";
        case ServiceSlot::Web:
            return "web";
        case ServiceSlot::Physics:
            return "physics";
        case ServiceSlot::Animation:
            return "animation";
        case ServiceSlot::Render:
            return "render";
        default:
            return "other";
        }
    }
    void EarlyFrame() override { Note("early"); }
    void FixedStep() override { Note("fixed"); }
    void Animate() override { Note("animate"); }
    void Render() override { Note("render"); }
    void EndFrame() override { Note("end"); }
    void Shutdown() override { Note("shutdown"); }

private:
    static void Note(const char* phase) {
        if (journal != nullptr) {
            journal->push_back(std::string(Name()) + ":" + phase);
        }
    }
};

using Scenes = Recording<ServiceSlot::SceneLoading>;
using Web = Recording<ServiceSlot::Web>;
using Physics = Recording<ServiceSlot::Physics>;
using Animation = Recording<ServiceSlot::Animation>;
using Render = Recording<ServiceSlot::Render>;

// Creates the five services in the order `create` gives, runs one frame with one fixed step and
// shuts the world down; returns what the services noted.
Strings RunFrame(const std::vector<int>& create) {
    Strings noted;
    journal = &noted;
    {
        testkit::TestWorld::Options options;
        options.frameSeconds = 0.02; // one fixed step per frame
        testkit::TestWorld t(options);
        for (int which : create) {
            switch (which) {
            case 0:
                t.world().Service<Scenes>();
                break;
            case 1:
                t.world().Service<Web>();
                break;
            case 2:
                t.world().Service<Physics>();
                break;
            case 3:
                t.world().Service<Animation>();
                break;
            default:
                t.world().Service<Render>();
                break;
            }
        }
        t.Step();
    }
    journal = nullptr;
    return noted;
}

// Creates the scene-loading stand-in from its first early phase.
struct Starter final : WorldService {
    static constexpr ServiceSlot kSlot = ServiceSlot::Render;
    void EarlyFrame() override {
        journal->push_back("starter:early");
        World::Require().Service<Scenes>();
    }
};

} // namespace

TEST(ServiceOrder, ServicesRunInSlotOrderWhateverTheOrderOfFirstUse) {
    const Strings expected{
        "scenes:early",    "web:early",    "physics:early",    "animation:early",    "render:early",
        "scenes:fixed",    "web:fixed",    "physics:fixed",    "animation:fixed",    "render:fixed",
        "scenes:animate",  "web:animate",  "physics:animate",  "animation:animate",  "render:animate",
        "scenes:render",   "web:render",   "physics:render",   "animation:render",   "render:render",
        "scenes:end",      "web:end",      "physics:end",      "animation:end",      "render:end",
        "scenes:shutdown", "web:shutdown", "physics:shutdown", "animation:shutdown", "render:shutdown",
    };
    const std::vector<std::vector<int>> orders{
        {0, 1, 2, 3, 4}, // slot order
        {4, 3, 2, 1, 0}, // the reverse
        {3, 0, 4, 2, 1}, // an animated object first in the scene file, then the rest
    };
    for (const auto& order : orders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        EXPECT_EQ(RunFrame(order), expected);
    }
}

// A service first used during a phase joins the order at its slot from the next phase on.
TEST(ServiceOrder, AServiceCreatedDuringAPhaseJoinsAtItsSlotFromTheNextPhase) {
    Strings noted;
    journal = &noted;
    {
        testkit::TestWorld t;
        t.world().Service<Starter>();
        t.Step();
    }
    journal = nullptr;
    ASSERT_GE(noted.size(), 3u);
    EXPECT_EQ(noted[0], "starter:early");
    EXPECT_EQ(noted[1], "scenes:animate") << "not called for the phase it was created in";
}
