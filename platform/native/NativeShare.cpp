/*
 * Collects a text, a link and a callback, then turns a Show call into a recorded request and a
 * later result. Show picks between a two-button modal panel and a posted policy answer, and both
 * routes end in Report, which records the result and runs the callback. Each route carries its own
 * copies of what it needs, so the builder may be gone before the answer comes.
 */
#include "platform/native/NativeShare.h"

#include <memory>
#include <utility>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/data/Reflect.h"
#include "platform/native/NativePanels.h"
#include "platform/native/NativeServices.h"

namespace platform {

namespace {

constexpr const char* kService = "Share";

// Records the result before checking the owner, so the log has it even when the callback is
// dropped. `owned` is needed because an empty `owner` alone could mean either that none was given
// or that it has since been destroyed.
void Report(const NativeShare::Callback& callback, ShareResult result,
            const engine::Ref<engine::Object>& owner, bool owned) {
    NativeServices::Get().Record(kService, "Result", std::string(engine::EnumToString(result)));
    if (owned && (!owner || owner->IsDestroyPending())) {
        return;
    }
    if (callback) {
        callback(result, result == ShareResult::Done ? "Stand-in" : "");
    }
}

} // namespace

NativeShare& NativeShare::AddText(std::string value) {
    text = std::move(value);
    return *this;
}

NativeShare& NativeShare::AddURL(std::string value) {
    url = std::move(value);
    return *this;
}

NativeShare& NativeShare::SetCallback(Callback onResult) {
    callback = std::move(onResult);
    return *this;
}

void NativeShare::Show(engine::Object* owner) {
    NativeServices& services = NativeServices::Get();
    services.Record(kService, "Show", text + (url.empty() ? "" : " | " + url));
    const engine::Ref<engine::Object> ownerRef(owner);
    const bool owned = owner != nullptr;
    if (NativePanels::UsePanels()) {
        // One line per line of the text, without the blanks around them, then the link.
        std::string body;
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                end = text.size();
            }
            std::string line = text.substr(start, end - start);
            // A line of blanks ends up empty: this erase gets npos as its count and clears it, and
            // the next one starts at npos + 1, which is 0. So "  Hi \n\nBye" gives "Hi\nBye".
            line.erase(0, line.find_first_not_of(' '));
            line.erase(line.find_last_not_of(' ') + 1);
            if (!line.empty()) {
                body += (body.empty() ? "" : "\n") + line;
            }
            start = end + 1;
        }
        if (!url.empty()) {
            body += (body.empty() ? "" : "\n") + url;
        }
        std::vector<PanelButton> buttons;
        buttons.push_back(PanelButton{"Cancel", true, [cb = callback, ownerRef, owned] {
                                          Report(cb, ShareResult::Cancelled, ownerRef, owned);
                                      }});
        buttons.push_back(PanelButton{"Share", false, [cb = callback, ownerRef, owned] {
                                          Report(cb, ShareResult::Done, ownerRef, owned);
                                      }});
        NativePanels::Get().ShowModal("Share", "Share", std::move(body), std::move(buttons));
        return;
    }
    const ShareResult answer = services.Policy().ShareAnswer;
    // The owner is not passed to Post, because the hub would then skip the whole answer and the
    // result would go unrecorded.
    services.Post([cb = callback, answer, ownerRef, owned] { Report(cb, answer, ownerRef, owned); });
}

} // namespace platform
