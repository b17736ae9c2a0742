// Lumo_Initializer: the remote project configuration, placed in the game's first scene. At every
// launch it waits for a working internet connection (probing LumoSettings::ProbeURL, again every 60
// seconds of real time while that fails), fetches this project's record from the back end and
// overrides the shipped settings in memory for the run, then fetches the placement table and starts
// the mediation controller (through IAdController, which may be absent in a build or a test).
//
// A placements reply replaces the table only when every row names a placement and a type by their
// exact enumerator names; a second initializer (its scene loaded again) destroys itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Task.h"
#include "engine/net/WWWForm.h"
#include "game/foundation/AdPlacements.h"
#include "game/foundation/LumoWireRecords.h"

class Lumo_Initializer final : public engine::Behaviour {
public:
    static Lumo_Initializer* Instance();

    // Rows of a placements reply as a table, or null when any row names an unknown placement or
    // type (the whole reply is refused, nothing half-applied).
    static std::optional<std::vector<AdPlacements>>
    ParsePlacements(const std::vector<AdPlacementsServer>& rows);

    // Where it is in its one pass per launch.
    enum class Step { Idle, Probing, FetchingRecord, FetchingPlacements, Done, Failed };
    Step CurrentStep() const { return step; }

protected:
    void Awake() override;
    void Start() override;

private:
    engine::Coroutine CheckInternetConnection(double waitTime);
    engine::Coroutine FetchProjectData();
    engine::Coroutine FetchProjectPlacements();
    // Posts the project's form to the back end's `path`: its body, or nothing (the transport error
    // shown) when the request failed.
    engine::Task<std::optional<std::string>> PostToBackend(const char* path, engine::WWWForm form);
    static std::string Describe();

    Step step = Step::Idle;
    bool claimed = false;
};
