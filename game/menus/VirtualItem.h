// VirtualItem: one item of the coin store, configured in the store's data. Its button has the
// children "Name" (text), "Price" (text) and "Icon" (image), which the store fills in.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Ref.h"
#include "engine/texture/Texture.h"
#include "engine/ui/Button.h"
#include "game/foundation/Enums.h"

struct VirtualItem {
    std::string Name;
    std::string Description;
    std::string Identifier;
    CurrencyTypes Currency = CurrencyTypes::Coins;
    int32_t Price = 0;
    engine::Ref<engine::Sprite> Icon;
    engine::Ref<engine::Button> ItemButton;

    template <class V> void Reflect(V& v) {
        v.Field("Name", Name);
        v.Field("Description", Description);
        v.Field("Identifier", Identifier);
        v.Field("Currency", Currency);
        v.Field("Price", Price);
        v.Field("Icon", Icon);
        v.Field("ItemButton", ItemButton);
    }
};
