// NativeServices: the per-world hub of the native-services stand-in (alerts, share sheet, review
// prompt, local notifications). A phone answers these services asynchronously, on the main thread;
// so does the stand-in: an answer is posted here and delivered in the next frame, before Update.
// Every facade also notes what it was told, so a test or a person can read the conversation.
//
//     platform::NativeServices::Get().Policy().NotificationPermission = AuthorizationStatus::Denied;
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/World.h"
#include "platform/native/NativePolicy.h"

namespace platform {

// One request a service received.
struct NativeCall {
    std::string Service;   // "LocalNotifications", ...
    std::string Operation; // "CancelAll", "Schedule", ...
    std::string Detail;    // what was passed, in words
};

class NativeServices final : public engine::WorldService {
public:
    static constexpr engine::ServiceSlot kSlot = engine::ServiceSlot::Platform;
    // The hub of the world in force (created on first use).
    static NativeServices& Get();

    NativePolicy& Policy() { return policy; }

    // Delivers `answer` in the next frame's early phase. With an `owner`, the answer is dropped
    // when that object is destroyed (or being destroyed) by then: its callback would point into it.
    void Post(std::function<void()> answer, engine::Object* owner = nullptr);
    std::size_t PendingAnswers() const { return pending.size(); }

    void Record(std::string service, std::string operation, std::string detail = {});
    const std::vector<NativeCall>& Calls() const { return calls; }
    // How many calls of `service` named `operation` were received.
    int CountCalls(std::string_view service, std::string_view operation) const;

    void EarlyFrame() override;

private:
    struct Answer {
        std::function<void()> deliver;
        engine::Ref<engine::Object> owner;
        bool owned = false;
    };

    NativePolicy policy;
    std::vector<Answer> pending;
    std::vector<NativeCall> calls;
};

} // namespace platform
