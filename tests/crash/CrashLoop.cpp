// lumo-crash-loop: the program scripts/crash-test.sh kills at random moments. It uses the game's
// real save system, preference store and notification store on a data folder given on the
// command line.
//
//   lumo-crash-loop save DIR    loads what DIR holds, then saves ever higher progress in a loop:
//                              the save file, a preference and a scheduled reminder, and prints
//                              "saved N" (flushed) once all three hold N
//   lumo-crash-loop check DIR N exits 0 when all three load with progress N or more, consistent;
//                              otherwise prints what was found and exits 1
//
// Progress N is level N with 10 N coins and N player records, the preference "Progress" = N and a
// reminder "progress" whose body is N, so a torn or mixed write cannot pass for a whole one.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/World.h"
#include "engine/data/PlayerPrefs.h"
#include "game/foundation/Lumo_SaveSystem.h"
#include "game/foundation/SaveData.h"
#include "platform/native/LocalNotifications.h"

namespace {

std::unique_ptr<engine::World> OpenWorld(const std::filesystem::path& folder) {
    engine::WorldConfig config;
    config.persistentDataPath = folder;
    config.headless = true;
    config.consoleLog = false;
    return std::make_unique<engine::World>(std::move(config));
}

struct Found {
    int save = -1;      // -1: the save was reset or is inconsistent
    int preference = 0; // 0: none stored yet
    int notification = 0;
};

Found Load(engine::World& world) {
    (void)world;
    Found found;
    SaveData::Instance = std::make_unique<SaveData>();
    Lumo_SaveSystem::LoadProgress();
    const SaveData& s = *SaveData::Instance.Get();
    // Judged by the values alone: a reset reads as level 1 with no coins, which is progress 0.
    if (s.Coins == 10 * s.Level && static_cast<int>(s.PlayersData.size()) == s.Level) {
        found.save = s.Level;
    } else if (s.Level == 1 && s.Coins == 0 && s.PlayersData.empty()) {
        found.save = 0;
    }
    found.preference = engine::PlayerPrefs::GetInt("Progress", 0);
    for (const platform::ScheduledNotification& n : platform::LocalNotifications::PendingNotifications()) {
        if (n.Notification.Identifier == "progress") {
            found.notification = std::atoi(n.Notification.Body.c_str());
        }
    }
    return found;
}

int Save(const std::filesystem::path& folder) {
    auto world = OpenWorld(folder);
    const Found start = Load(*world);
    int n = std::max({start.save, start.preference, start.notification, 0});
    while (true) {
        ++n;
        SaveData& s = *SaveData::Instance.Get();
        s.Level = n;
        s.Coins = 10 * n;
        s.PlayersData.resize(static_cast<std::size_t>(n));
        Lumo_SaveSystem::SaveProgress();
        engine::PlayerPrefs::SetInt("Progress", n);
        if (!engine::PlayerPrefs::Save()) {
            std::fprintf(stderr, "lumo-crash-loop: the preferences could not be saved\n");
            return 1;
        }
        platform::TimeIntervalTrigger trigger;
        trigger.TimeInterval = 3600.0;
        trigger.Repeats = true;
        platform::LocalNotifications::ScheduleNotification(
            platform::LocalNotifications::CreateNotification("progress", "Come back", std::to_string(n),
                                                             trigger),
            nullptr);
        std::printf("saved %d\n", n);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "save" && argc == 3) {
        return Save(argv[2]);
    }
    if (mode == "check" && argc == 4) {
        auto world = OpenWorld(argv[2]);
        const int least = std::atoi(argv[3]);
        const Found f = Load(*world);
        if (f.save >= least && f.preference >= least && f.notification >= least) {
            return 0;
        }
        std::printf("lost: expected progress %d or more; save %d, preference %d, reminder %d\n", least,
                    f.save, f.preference, f.notification);
        return 1;
    }
    std::fprintf(stderr, "usage: lumo-crash-loop save DIR | check DIR N\n");
    return 2;
}
