// Components that record what the engine did to them, for the core tests.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/core/WorldStatic.h"
#include "engine/data/PersistentEvent.h"

namespace coretest {

// The hook journal of the world in force: "label:Hook" entries in call order.
inline engine::WorldStatic<std::vector<std::string>> journal;

inline void Note(const std::string& entry) {
    journal.Get().push_back(entry);
}
std::vector<std::string> Journal();
// The entries that end in `hook`, without it: Only("Awake") -> {"a", "b"}.
std::vector<std::string> Only(const std::string& hook);

class Recorder : public engine::Behaviour {
public:
    std::string Label = "r";
    int Counter = 0;
    engine::Ref<Recorder> Other;
    engine::Ref<engine::GameObject> Target;

    template <class V> void Reflect(V& v) {
        v.Field("Label", Label);
        v.Field("Counter", Counter);
        v.Field("Other", Other);
        v.Field("Target", Target);
        v.Method("Bump", &Recorder::Bump);
        v.Method("Add", &Recorder::Add);
        v.Method("Say", &Recorder::Say);
        v.Method("Flag", &Recorder::Flag);
    }

    void Bump() { Note(Label + ":Bump"); }
    void Add(int n) { Counter += n; }
    void Say(const std::string& text) { Note(Label + ":Say:" + text); }
    void Flag(bool on) { Note(Label + (on ? ":Flag:on" : ":Flag:off")); }

protected:
    void Awake() override { Note(Label + ":Awake"); }
    void OnEnable() override { Note(Label + ":OnEnable"); }
    void Start() override { Note(Label + ":Start"); }
    void Update() override { Note(Label + ":Update"); }
    void OnDisable() override { Note(Label + ":OnDisable"); }
    void OnDestroy() override { Note(Label + ":OnDestroy"); }
};

// A behaviour whose only hook is Update; counts frames.
class Counter final : public engine::Behaviour {
public:
    int updates = 0;

protected:
    void Update() override { ++updates; }
};

class Clicker final : public engine::Behaviour {
public:
    engine::PersistentEvent<> onClick;
    engine::PersistentEvent<int> onValue;
    template <class V> void Reflect(V& v) {
        v.Field("onClick", onClick);
        v.Field("onValue", onValue);
    }
};

} // namespace coretest
