// MainMenu_UI: the main menu's buttons whose visibility the menu decides from the project settings.
#pragma once

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"

// Holds references to menu objects and has no logic of its own. Reflect hands each one to a
// visitor under a string name. A new button therefore needs both a member and a Field line, or the
// visitor never sees it.
struct MainMenu_UI {
    engine::Ref<engine::GameObject> RateUs;
    engine::Ref<engine::GameObject> MoreGames;
    engine::Ref<engine::GameObject> Reset;
    engine::Ref<engine::GameObject> GameStore;
    engine::Ref<engine::GameObject> Facebook;
    engine::Ref<engine::GameObject> Youtube;
    engine::Ref<engine::GameObject> Instagram;

    template <class V> void Reflect(V& v) {
        v.Field("RateUs", RateUs);
        v.Field("MoreGames", MoreGames);
        v.Field("Reset", Reset);
        v.Field("GameStore", GameStore);
        v.Field("Facebook", Facebook);
        v.Field("Youtube", Youtube);
        v.Field("Instagram", Instagram);
    }
};
