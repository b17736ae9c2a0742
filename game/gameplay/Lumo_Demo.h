// Lumo_Demo: lets scene buttons and events drive the session's gameplay reports during development
// and in the demo levels: complete an objective, lose with a reason, hold and release the
// countdown, switch the controlled player.
#pragma once

#include "engine/core/Behaviour.h"

class Lumo_Demo final : public engine::Behaviour {
public:
    void TaskComplete();
    void GameLoose(int index);
    void PauseTimer();
    void ResumeTimer();
    void SwitchPlayer(int index);
    // The coin store lives in the menus layer; the gameplay scene has none to open.
    void OpenStore();

    template <class V> void Reflect(V& v) {
        v.Method("TaskComplete", &Lumo_Demo::TaskComplete);
        v.Method("GameLoose", &Lumo_Demo::GameLoose);
        v.Method("PauseTimer", &Lumo_Demo::PauseTimer);
        v.Method("ResumeTimer", &Lumo_Demo::ResumeTimer);
        v.Method("SwitchPlayer", &Lumo_Demo::SwitchPlayer);
        v.Method("OpenStore", &Lumo_Demo::OpenStore);
    }
};
