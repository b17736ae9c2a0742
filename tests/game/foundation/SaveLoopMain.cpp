// lumo-save-loop: saves progress in a loop, for tests that kill a saving process at random moments.
//
//   lumo-save-loop DIR [COUNT]   load DIR's save, then COUNT times (default 100000): one coin more,
//                                the save written, the preference "SaveLoop.Coins" written, and
//                                "saved N" printed (flushed) once both are on disk
//   lumo-save-loop DIR 0         load only
//
// It always prints "loaded N" first (N: the coins of the save found, 0 for a new one). Exit status:
// 0 done, 2 bad arguments, 3 the save was reset (progress lost), 4 the save could not be read,
// 5 a write failed. Whatever was printed as saved must load again after a kill: coins never go back.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/World.h"
#include "engine/data/PlayerPrefs.h"
#include "game/foundation/Lumo_SaveSystem.h"
#include "game/foundation/SaveData.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: lumo-save-loop DIR [COUNT]\n");
        return 2;
    }
    const long count = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 100000;
    if (count < 0) {
        std::fprintf(stderr, "lumo-save-loop: COUNT must be 0 or more\n");
        return 2;
    }
    engine::WorldConfig config;
    config.persistentDataPath = argv[1];
    engine::World world(config);

    SaveData::Instance = std::make_unique<SaveData>();
    const SaveLoadResult loaded = Lumo_SaveSystem::LoadProgress();
    SaveData& record = *SaveData::Instance.Get();
    std::printf("loaded %d (preference %d)\n", record.Coins,
                engine::PlayerPrefs::GetInt("SaveLoop.Coins", 0));
    std::fflush(stdout);
    if (loaded == SaveLoadResult::Reset) {
        return 3;
    }
    if (loaded == SaveLoadResult::Unreadable) {
        return 4;
    }
    for (long i = 0; i < count; ++i) {
        record.Coins += 1;
        engine::PlayerPrefs::SetInt("SaveLoop.Coins", record.Coins);
        if (!Lumo_SaveSystem::SaveProgress() || !engine::PlayerPrefs::Save()) {
            return 5;
        }
        std::printf("saved %d\n", record.Coins);
        std::fflush(stdout);
    }
    return 0;
}
