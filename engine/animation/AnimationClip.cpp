/*
 * Turns the JSON text of a clip into a checked AnimationClip and registers the loader for such
 * files. FromJsonText parses the text into a plain record, and FromRecord validates that record
 * and moves its parts into the clip. Both return null with a reason in error at the first problem,
 * so a half-built clip never reaches the caller.
 */
#include "engine/animation/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/data/Json.h"

namespace engine {

namespace {

// Runs during static initialisation, purely for its side effect; the bool exists only so that
// there is something to initialise.
[[maybe_unused]] const bool registered = [] {
    AssetRegistry::Get().Add(
        AssetType{"AnimationClip", typeid(AnimationClip), {".anim.json"}, LoadTextAsset<AnimationClip>});
    return true;
}();

} // namespace

std::unique_ptr<AnimationClip> AnimationClip::FromRecord(AnimationClipRecord record, std::string& error) {
    auto clip = std::make_unique<AnimationClip>();
    float lastTime = 0.0f;
    for (std::size_t i = 0; i < record.curves.size(); ++i) {
        AnimationCurveRecord& c = record.curves[i];
        const std::string where = "curves[" + std::to_string(i) + "]";
        if (c.type.empty() || c.property.empty()) {
            error = where + ": a curve needs a component \"type\" and a \"property\"";
            return nullptr;
        }
        if (c.keys.empty()) {
            error = where + " (" + c.property + "): a curve needs at least one key";
            return nullptr;
        }
        // Checked before the keys are moved into the curve, since the record no longer holds them
        // afterwards.
        for (const Keyframe& k : c.keys) {
            if (!std::isfinite(k.time) || !std::isfinite(k.value) || k.time < 0.0f) {
                error = where + " (" + c.property + "): key times and values are finite, times not negative";
                return nullptr;
            }
        }
        AnimationCurve curve(std::move(c.keys));
        lastTime = std::max(lastTime, curve.Duration());
        clip->curveList.push_back(
            Curve{std::move(c.path), std::move(c.type), std::move(c.property), std::move(curve)});
    }
    for (std::size_t i = 0; i < record.events.size(); ++i) {
        const AnimationEvent& e = record.events[i];
        if (e.functionName.empty()) {
            error = "events[" + std::to_string(i) + "]: an event needs a \"functionName\"";
            return nullptr;
        }
        if (!std::isfinite(e.time) || e.time < 0.0f) {
            error = "events[" + std::to_string(i) + "] (" + e.functionName + "): the time is not negative";
            return nullptr;
        }
        lastTime = std::max(lastTime, e.time);
    }
    if (record.length && (!std::isfinite(*record.length) || *record.length < 0.0f)) {
        error = "\"length\" is a number of seconds, not negative";
        return nullptr;
    }
    // An explicit length wins even when it is shorter than the last key or event; without one, the
    // latest of these sets it. A clip with a single key at time 0 and no events still gets
    // kMinimumLength.
    clip->clipLength = std::max(record.length.value_or(lastTime), kMinimumLength);
    clip->looping = record.loop;
    clip->eventList = std::move(record.events);
    // An event past the end would never be reached: it fires at the end instead.
    for (AnimationEvent& e : clip->eventList) {
        e.time = std::min(e.time, clip->clipLength);
    }
    // Sorting comes after the clamp and is stable. With a length of 1.5, events at 1.8 and 1.6
    // both move to 1.5 and fire in the order the file lists them, not by their old times.
    std::stable_sort(clip->eventList.begin(), clip->eventList.end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    return clip;
}

std::unique_ptr<AnimationClip> AnimationClip::FromJsonText(std::string_view text, std::string& error) {
    AnimationClipRecord record;
    // Syntax errors and wrongly typed fields that raise JsonError become an error text here, while
    // rules about the values themselves are left to FromRecord.
    try {
        const JsonValue doc = ParseJson(text);
        if (!doc.is_object()) {
            error = "a clip file is a JSON object";
            return nullptr;
        }
        JsonContext ctx;
        ctx.enumsAsNames = true;
        ReadJsonValue(doc, record, ctx);
    } catch (const JsonError& e) {
        error = e.what();
        return nullptr;
    }
    return FromRecord(std::move(record), error);
}

} // namespace engine
