/*
 * Reads back the hook journal, whole or filtered by hook, and registers the two recording
 * components by name.
 */
#include "tests/engine/core/CoreTestSupport.h"

#include "engine/data/ComponentRegistry.h"

namespace coretest {

std::vector<std::string> Journal() {
    return journal.Get();
}

std::vector<std::string> Only(const std::string& hook) {
    std::vector<std::string> labels;
    const std::string suffix = ":" + hook;
    for (const std::string& e : journal.Get()) {
        // The strict comparison leaves out an entry with an empty label, so ":Awake" alone gives
        // nothing.
        if (e.size() > suffix.size() && e.compare(e.size() - suffix.size(), suffix.size(), suffix) == 0) {
            labels.push_back(e.substr(0, e.size() - suffix.size()));
        }
    }
    return labels;
}

} // namespace coretest

ENGINE_REGISTER_COMPONENT_AS(coretest::Recorder, "Recorder")
ENGINE_REGISTER_COMPONENT_AS(coretest::Clicker, "Clicker")
