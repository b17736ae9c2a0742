#include "platform/native/NativeServices.h"

#include <utility>

namespace platform {

NativeServices& NativeServices::Get() {
    return engine::World::Require().Service<NativeServices>();
}

void NativeServices::Post(std::function<void()> answer, engine::Object* owner) {
    Answer a;
    a.deliver = std::move(answer);
    if (owner != nullptr) {
        a.owner = engine::Ref<engine::Object>(owner);
        a.owned = true;
    }
    pending.push_back(std::move(a));
}

void NativeServices::Record(std::string service, std::string operation, std::string detail) {
    calls.push_back(NativeCall{std::move(service), std::move(operation), std::move(detail)});
}

int NativeServices::CountCalls(std::string_view service, std::string_view operation) const {
    int count = 0;
    for (const NativeCall& call : calls) {
        if (call.Service == service && call.Operation == operation) {
            ++count;
        }
    }
    return count;
}

void NativeServices::EarlyFrame() {
    // Answers posted while these run (a callback that asks again) wait for the next frame, as the
    // phone's would.
    std::vector<Answer> due = std::move(pending);
    pending.clear();
    for (Answer& answer : due) {
        // An owner on its way out gets no more calls, as it gets no more hooks.
        if (answer.owned && (!answer.owner || answer.owner->IsDestroyPending())) {
            continue;
        }
        answer.deliver();
    }
}

} // namespace platform
