// The configured records of the gameplay scene: the levels (with their spawn points, loose items,
// objectives and time-based rewards), the loss reasons, the playable characters and vehicles, and
// the widgets of the gameplay screen. All of them are filled from the scene file and only read by
// the game controller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/data/PersistentEvent.h"
#include "engine/texture/Texture.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/foundation/Enums.h"

// Where a player starts. PlayerIndex counts from 0 into the controller's Players (player 1 is
// index 0). A level's primary spawn point sits under a holder object of its own, which is
// destroyed once the level is activated.
struct PlayerSpawn {
    int32_t PlayerIndex = 0;
    engine::Ref<engine::Transform> SpawnPoint;

    template <class V> void Reflect(V& v) {
        v.Field("PlayerIndex", PlayerIndex);
        v.Field("SpawnPoint", SpawnPoint);
    }
};

// A loose object placed at its spawn point when the level starts.
struct ItemSpawner {
    engine::Ref<engine::GameObject> Item;
    engine::Ref<engine::Transform> SpawnPoint;

    template <class V> void Reflect(V& v) {
        v.Field("Item", Item);
        v.Field("SpawnPoint", SpawnPoint);
    }
};

// One objective: its instruction line, its optional marker in the world, and the listeners run
// when it is completed (before the level is evaluated).
struct ObjectivesInfo {
    std::string Instruction;
    engine::Ref<engine::GameObject> ObjectiveMarker;
    engine::PersistentEvent<> OnObjectiveComplete;

    template <class V> void Reflect(V& v) {
        v.Field("Instruction", Instruction);
        v.Field("ObjectiveMarker", ObjectiveMarker);
        v.Field("OnObjectiveComplete", OnObjectiveComplete);
    }
};

// A window of the share of level time left at the win (whole percent, both ends included) and the
// amount it pays.
struct RewardInfo {
    glm::vec2 MinMaxTime{0.0f, 0.0f};
    int32_t RewardAmount = 0;

    template <class V> void Reflect(V& v) {
        v.Field("MinMaxTime", MinMaxTime);
        v.Field("RewardAmount", RewardAmount);
    }
};

// One reward paid at a win; entry i is shown in GamePlayUI::RewardsText[i].
struct RewardData {
    CurrencyTypes RewardType = CurrencyTypes::Coins;
    std::vector<RewardInfo> RewardConditions;

    template <class V> void Reflect(V& v) {
        v.Field("RewardType", RewardType);
        v.Field("RewardConditions", RewardConditions);
    }
};

struct LevelData {
    std::string LevelName; // for the designer only
    engine::Ref<engine::GameObject> LevelObject;
    std::string LevelBrief;
    PlayerSpawn PrimaryPlayer;
    bool EnableSecondaryPlayers = false;
    std::vector<PlayerSpawn> SecondaryPlayers;
    std::vector<ItemSpawner> Items;
    std::vector<ObjectivesInfo> Objectives;
    bool EnableTimer = false;
    int32_t Minutes = 0;
    int32_t Seconds = 0;
    bool EnableRewards = false;
    std::vector<RewardData> LevelRewards;

    // Minutes * 60 + Seconds.
    int32_t TotalSeconds() const { return Minutes * 60 + Seconds; }

    template <class V> void Reflect(V& v) {
        v.Field("LevelName", LevelName);
        v.Field("LevelObject", LevelObject);
        v.Field("LevelBrief", LevelBrief);
        v.Field("PrimaryPlayer", PrimaryPlayer);
        v.Field("EnableSecondaryPlayers", EnableSecondaryPlayers);
        v.Field("SecondaryPlayers", SecondaryPlayers);
        v.Field("Items", Items);
        v.Field("Objectives", Objectives);
        v.Field("EnableTimer", EnableTimer);
        v.Field("Minutes", Minutes);
        v.Field("Seconds", Seconds);
        v.Field("EnableRewards", EnableRewards);
        v.Field("LevelRewards", LevelRewards);
    }
};

// A loss reason: entry i of the controller's Reasons is shown for a loss reported with reason i.
struct GameOverReason {
    engine::Ref<engine::Sprite> Icon;
    std::string Reason;

    template <class V> void Reflect(V& v) {
        v.Field("Icon", Icon);
        v.Field("Reason", Reason);
    }
};

// One playable character or vehicle of the gameplay scene. The controller uses PlayerObject and
// PlayerControls; the descriptive and availability fields come from the shared player roster
// file (PlayerRoster.h) when the scene starts.
struct PlayerAttributes {
    std::string PlayerName;
    engine::Ref<engine::GameObject> PlayerObject;
    std::string PlayerInfo;
    std::vector<int32_t> Attributes;
    ItemPurchaseTypes PurchaseType = ItemPurchaseTypes::None;
    int32_t VirtualItemPrice = 0;
    int32_t LevelRequired = 0;
    engine::Ref<engine::CanvasGroup> PlayerControls;

    template <class V> void Reflect(V& v) {
        v.Field("PlayerName", PlayerName);
        v.Field("PlayerObject", PlayerObject);
        v.Field("PlayerInfo", PlayerInfo);
        v.Field("Attributes", Attributes);
        v.Field("PurchaseType", PurchaseType);
        v.Field("VirtualItemPrice", VirtualItemPrice);
        v.Field("LevelRequired", LevelRequired);
        v.Field("PlayerControls", PlayerControls);
    }
};

// The gameplay screen's widgets.
struct GamePlayUI {
    engine::Ref<engine::GameObject> PauseScreen;
    engine::Ref<engine::GameObject> LevelBrief;
    engine::Ref<engine::GameObject> LevelComplete;
    engine::Ref<engine::GameObject> LevelFailed;
    engine::Ref<engine::GameObject> GameComplete;
    engine::Ref<engine::GameObject> RewardsPanel;
    std::vector<engine::Ref<engine::Text>> RewardsText;
    engine::Ref<engine::GameObject> ReasonPanel;
    engine::Ref<engine::Image> ReasonIcon;
    engine::Ref<engine::Text> ReasonText;
    engine::Ref<engine::GameObject> GameTimer;
    engine::Ref<engine::Text> TimerText;
    engine::Ref<engine::Text> BriefingText;
    engine::Ref<engine::Text> ObjectiveText; // carries an animator; its parent is the objective line
    engine::Ref<engine::GameObject> AdLoadScreen;

    template <class V> void Reflect(V& v) {
        v.Field("PauseScreen", PauseScreen);
        v.Field("LevelBrief", LevelBrief);
        v.Field("LevelComplete", LevelComplete);
        v.Field("LevelFailed", LevelFailed);
        v.Field("GameComplete", GameComplete);
        v.Field("RewardsPanel", RewardsPanel);
        v.Field("RewardsText", RewardsText);
        v.Field("ReasonPanel", ReasonPanel);
        v.Field("ReasonIcon", ReasonIcon);
        v.Field("ReasonText", ReasonText);
        v.Field("GameTimer", GameTimer);
        v.Field("TimerText", TimerText);
        v.Field("BriefingText", BriefingText);
        v.Field("ObjectiveText", ObjectiveText);
        v.Field("AdLoadScreen", AdLoadScreen);
    }
};
