/*
 * Runs the launch's remote configuration as a chain of coroutines: a connection probe, then the
 * project record, then the placement table, with `step` marking the stage reached. Only the probe
 * repeats; a failure in either fetch sets Failed and ends the chain there. Each fetch gets its
 * reply through PostToBackend and checks it for a refusal and for readable contents before it
 * hands anything to LumoSettings, so a bad reply leaves the values in force unchanged. The
 * mediation controller is started from the record stage, so it is not started here when that stage
 * fails.
 */
#include "game/foundation/Lumo_Initializer.h"

#include "engine/core/Application.h"
#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/PersistentSingleton.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/data/Json.h"
#include "engine/data/Reflect.h"
#include "engine/web/WebRequest.h"
#include "game/foundation/IAdController.h"
#include "game/foundation/JsonHelper.h"
#include "game/foundation/LumoSettings.h"
#include "game/foundation/SharedUtils.h"

ENGINE_REGISTER_COMPONENT(Lumo_Initializer)

namespace {

engine::PersistentSingleton<Lumo_Initializer> singleton;

// The retry message in CheckInternetConnection spells this out as 1 minute, so change both
// together.
constexpr double kProbeRetrySeconds = 60.0;

// The enumerator's name, such as "Google", is also the Platform value of both forms, so renaming
// an enumerator changes what the back end receives.
std::string PlatformName() {
    return std::string(engine::EnumToString(LumoSettings::GetPlatform()));
}

} // namespace

Lumo_Initializer* Lumo_Initializer::Instance() {
    return singleton.Get();
}

std::string Lumo_Initializer::Describe() {
    return "Project ID: " + std::to_string(LumoSettings::GetProjectID()) + " - Platform: " + PlatformName();
}

void Lumo_Initializer::Awake() {
    // A scene loaded again brings a second initializer: the first one has done (or is doing) the
    // launch's configuration, so the copy goes.
    claimed = singleton.Claim(*this);
}

void Lumo_Initializer::Start() {
    // Only Awake sets `claimed`, so a copy that lost the claim begins no second chain even if its
    // Start still runs.
    if (!claimed) {
        return;
    }
    // Gives SharedUtils the shipped values first, so the probe's messages already follow the
    // asset's log switch.
    LumoSettings::OverrideSharedData();
    StartCoroutine(CheckInternetConnection(0.0));
}

// An empty list gives an empty table, not null, and the caller then applies it like any other.
std::optional<std::vector<AdPlacements>>
Lumo_Initializer::ParsePlacements(const std::vector<AdPlacementsServer>& rows) {
    std::vector<AdPlacements> table;
    table.reserve(rows.size());
    for (const AdPlacementsServer& row : rows) {
        PlacementNames name{};
        PlacementTypes type{};
        // Names only, exact case: numeric text such as "7" names nothing.
        if (!engine::EnumFromString(row.Placement, name) ||
            !engine::EnumFromString(row.PlacementType, type)) {
            return std::nullopt;
        }
        // Reply order is kept and duplicates are not merged; LumoSettings::GetPlacementByName
        // takes the first row of a name, so a later one is not found by it.
        table.emplace_back(row.Use != 0, name, type);
    }
    return table;
}

// `waitTime` doubles as loop state: 0 makes the first probe immediate, and each failure sets it to
// 60 for the next pass. There is no limit on attempts.
engine::Coroutine Lumo_Initializer::CheckInternetConnection(double waitTime) {
    step = Step::Probing;
    for (;;) {
        if (waitTime > 0.0) {
            // Real time matters: at the default PauseTimeScale of 0.01, 60 seconds of game time
            // would last 6000 real seconds.
            co_await engine::WaitForSecondsRealtime(waitTime);
        }
        auto request = engine::WebRequest::Get(LumoSettings::GetProbeURL());
        co_await request.Send();
        const bool reached = request.result() == engine::WebResult::Success;
        request.Dispose();
        if (reached) {
            break;
        }
        SharedUtils::ShowMessage_Lumo("Could not connect to server. Please check your internet connection. "
                                      "Trying again after 1 minute.");
        waitTime = kProbeRetrySeconds;
    }
    SharedUtils::ShowMessage_Lumo("Internet connection is available. Initializing the framework !");
    StartCoroutine(FetchProjectData());
}

engine::Coroutine Lumo_Initializer::FetchProjectData() {
    step = Step::FetchingRecord;
    // Only -1 stops the fetch; 0, the field's default, is sent as an ID.
    if (LumoSettings::GetProjectID() == -1) {
        SharedUtils::ShowError_Lumo("Project Id hasn't been assigned. Please sync this project !");
        step = Step::Failed;
        co_return;
    }
    engine::WWWForm form;
    form.AddField("ProjectId", std::to_string(LumoSettings::GetProjectID()));
    form.AddField("Signature", LumoSettings::GetSignature().value_or(""));
    form.AddField("Version", engine::Application::version());
    form.AddField("Platform", PlatformName());
    const std::optional<std::string> reply =
        co_await PostToBackend("/lumo/fetchproject.php", std::move(form));
    // PostToBackend has already shown the transport error, so only the step is left to set.
    if (!reply) {
        step = Step::Failed;
        co_return;
    }
    const std::string& body = *reply;
    // Tested before parsing, so a refusal is reported as a project that is not synced rather than
    // as unreadable JSON.
    if (SharedUtils::HasError_Lumo(body, false)) {
        SharedUtils::ShowError_Lumo("Project record not synced to server for " + Describe());
        step = Step::Failed;
        co_return;
    }
    // All six members are passed on, present in the reply or not. A body of {"TestAds":true}
    // therefore also passes ShowAds as true and both campaign values as LocalCampaign, whatever
    // the asset held.
    LumoVariables record;
    try {
        record = engine::Json::FromJson<LumoVariables>(body);
    } catch (const engine::JsonError& e) {
        SharedUtils::ShowError_Lumo(std::string("Project record from server could not be read: ") + e.what());
        step = Step::Failed;
        co_return;
    }
    LumoSettings::OverrideProjectSettings(record.TestAds, record.ShowAds, record.ShowCrossPromo,
                                          record.EnableLog, record.CampaignType, record.CampaignOverride);
    // Still under the log switch of before this reply: SharedUtils is refreshed just after.
    SharedUtils::ShowMessage_Lumo("Project record fetched from server for " + Describe());
    // Has to come after the override, whose values it copies, and before Initialize, so that the
    // mediation settings have been read again when the controller starts.
    LumoSettings::OverrideSharedData();
    // Not awaited: the controller below can start before the placements reply arrives, and a
    // failed placements fetch does not hold it back.
    StartCoroutine(FetchProjectPlacements());
    // The session creates the controller with GameManager, but nothing guarantees it exists (a
    // build without advertising, a test): check before starting it.
    if (IAdController* ads = IAdController::Instance()) {
        ads->Initialize();
    } else {
        engine::Debug::LogWarning("Lumo_Initializer: no mediation controller to start");
    }
}

// `form` is taken by value so the task owns it while suspended; `path` is a bare pointer, so its
// text must outlive the call, as the callers' literals do.
engine::Task<std::optional<std::string>> Lumo_Initializer::PostToBackend(const char* path,
                                                                         engine::WWWForm form) {
    auto request = engine::WebRequest::Post(LumoSettings::GetBackendURL() + path, form);
    co_await request.Send();
    std::optional<std::string> body;
    if (request.result() == engine::WebResult::Success) {
        // Copied out before Dispose. An empty body still counts as a reply, leaving its contents
        // for the caller to judge.
        body = request.text();
    } else {
        SharedUtils::ShowError_Lumo(request.error());
    }
    request.Dispose();
    co_return body;
}

// A failure here does not undo the record stage: its overrides stay in force although the step
// ends as Failed.
engine::Coroutine Lumo_Initializer::FetchProjectPlacements() {
    step = Step::FetchingPlacements;
    if (LumoSettings::GetProjectID() == -1) {
        SharedUtils::ShowError_Lumo("Project Id hasn't been assigned. Please sync this project !");
        step = Step::Failed;
        co_return;
    }
    engine::WWWForm form;
    form.AddField("ProjectId", std::to_string(LumoSettings::GetProjectID()));
    form.AddField("Signature", LumoSettings::GetSignature().value_or(""));
    form.AddField("Platform", PlatformName());
    const std::optional<std::string> reply =
        co_await PostToBackend("/lumo/fetchadplacements.php", std::move(form));
    if (!reply) {
        step = Step::Failed;
        co_return;
    }
    const std::string& body = *reply;
    // "failed" is no refusal here: a valid table names the placement LevelFailed.
    if (SharedUtils::HasError_Lumo(body, true)) {
        SharedUtils::ShowError_Lumo("Project ad placements were not synced to server for " + Describe());
        step = Step::Failed;
        co_return;
    }
    std::optional<std::vector<AdPlacements>> table;
    // Unreadable JSON throws, while an unknown name comes back as a null table; hence the separate
    // check and message after this block.
    try {
        table = ParsePlacements(JsonHelper::FromJson<AdPlacementsServer>(body));
    } catch (const engine::JsonError& e) {
        SharedUtils::ShowError_Lumo(std::string("Project ad placements from server could not be read: ") +
                                    e.what());
        step = Step::Failed;
        co_return;
    }
    if (!table) {
        SharedUtils::ShowError_Lumo(
            "Project ad placements from server name an unknown placement or type for " + Describe());
        step = Step::Failed;
        co_return;
    }
    LumoSettings::OverridePlacements(std::move(*table));
    SharedUtils::ShowMessage_Lumo("Project ad placements fetched from server for " + Describe());
    // Done speaks for the two fetches only; a run without a mediation controller reaches it too.
    step = Step::Done;
}
