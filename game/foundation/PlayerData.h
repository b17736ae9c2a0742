// PlayerData: one entry of the save's player list; entry i says whether player i + 1 is unlocked.
#pragma once

class PlayerData {
public:
    bool isUnlocked = false;

    PlayerData() = default;
    explicit PlayerData(bool unlocked) : isUnlocked(unlocked) {}

    template <class V> void Reflect(V& v) { v.Field("isUnlocked", isUnlocked); }
};
