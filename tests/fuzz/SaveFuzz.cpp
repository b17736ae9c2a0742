// The save loader through its public entry points: any file content is loaded, or reset to a
// fresh record; then the game saves, and that save loads again with the same progress (what one
// launch kept, the next never loses).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/core/Application.h"
#include "engine/testing/TestWorld.h"
#include "game/foundation/Lumo_SaveSystem.h"
#include "game/foundation/SaveData.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

engine::testkit::TestWorld& World() {
    static engine::testkit::TestWorld* world = new engine::testkit::TestWorld();
    return *world;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World();
    const std::filesystem::path file =
        std::filesystem::path(engine::Application::persistentDataPath()) / "SavedGame.json";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    SaveData::Instance = std::make_unique<SaveData>();
    Lumo_SaveSystem::LoadProgress();
    const SaveData first = *SaveData::Instance.Get();
    Lumo_SaveSystem::SaveProgress();
    fuzz::Check(std::filesystem::exists(file), "a save left no save file");

    SaveData::Instance = std::make_unique<SaveData>();
    Lumo_SaveSystem::LoadProgress();
    const SaveData& second = *SaveData::Instance.Get();
    fuzz::Check(second.Level == first.Level && second.Coins == first.Coins &&
                    second.PlayersData.size() == first.PlayersData.size() &&
                    second.TesselAdsCounter == first.TesselAdsCounter,
                "a save loads back with other progress");
    return 0;
}
