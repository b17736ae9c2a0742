// Selection_UI: the widgets of the player selection screen.
#pragma once

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

// Groups the selection screen's texts, buttons and attribute bars as plain references, without
// behaviour. Reflect passes each one to a visitor under its member name. Code that uses a
// reference must allow for one that was left unset.
struct Selection_UI {
    engine::Ref<engine::Text> PlayerName;
    engine::Ref<engine::Text> PlayerInfoText;
    // A GameObject and not a Text, so the whole info block can be switched with SetActive.
    engine::Ref<engine::GameObject> PlayerInfoObject;
    engine::Ref<engine::Text> CoinsAmount;
    engine::Ref<engine::Button> PurchaseButton_Virtual;
    engine::Ref<engine::Text> PurchaseAmount_Virtual;
    std::vector<engine::Ref<engine::Image>> AtrributeFillBars;
    engine::Ref<engine::Button> PlayLevel;
    engine::Ref<engine::Button> NextPlayer;
    engine::Ref<engine::Button> PreviousPlayer;

    template <class V> void Reflect(V& v) {
        v.Field("PlayerName", PlayerName);
        v.Field("PlayerInfoText", PlayerInfoText);
        v.Field("PlayerInfoObject", PlayerInfoObject);
        v.Field("CoinsAmount", CoinsAmount);
        v.Field("PurchaseButton_Virtual", PurchaseButton_Virtual);
        v.Field("PurchaseAmount_Virtual", PurchaseAmount_Virtual);
        // This key has the same unusual spelling as the member; data stored under it depends on
        // that spelling.
        v.Field("AtrributeFillBars", AtrributeFillBars);
        v.Field("PlayLevel", PlayLevel);
        v.Field("NextPlayer", NextPlayer);
        v.Field("PreviousPlayer", PreviousPlayer);
    }
};
