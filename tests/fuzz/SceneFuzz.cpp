// The scene and prefab loader: any text is built into a staging scene or refused with
// SceneFileError or JsonError, and a refused build leaves no object behind. Components of the
// engine and of the game are registered, so fields of every kind are read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/World.h"
#include "engine/data/Json.h"
#include "engine/data/SceneFile.h"
#include "engine/testing/TestWorld.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

engine::testkit::TestWorld& World() {
    static engine::testkit::TestWorld* world = new engine::testkit::TestWorld();
    return *world;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::World& world = World().world();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::JsonValue document;
    try {
        document = engine::ParseJson(text);
    } catch (const engine::JsonError&) {
        return 0;
    }
    engine::SceneData* scratch = world.CreateScene("fuzz", engine::SceneKind::Staging);
    try {
        (void)engine::BuildSceneJson(document, "fuzz.scene.json", *scratch);
    } catch (const engine::SceneFileError&) {
    } catch (const engine::JsonError&) {
    }
    world.DiscardStagedScene(scratch);
    return 0;
}
