/*
 * Plays a controller's state machines and writes the clips' values into float properties of the
 * object and those below it. A pass binds the controller if needed, then takes the layers one by
 * one through transitions, playback, curves and events; the IK pass is a separate call from the
 * service. Setting a parameter switches nothing by itself, as transitions are evaluated in the
 * next pass. Property hooks and event receivers can switch state, swap the controller or destroy
 * the animator, so the loops compare the state generation and the bind count and hold a Ref to the
 * animator before going on.
 */
#include "engine/animation/Animator.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/animation/AnimationService.h"
#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/data/ComponentRegistry.h"

namespace engine {

namespace {

// The argument an event passes to a method of the given signature.
PersistentArgument ArgumentFor(const AnimationEvent& event, PersistentArgument::Kind kind) {
    // All values are filled in whatever the kind, so no case is needed for each signature.
    PersistentArgument a;
    a.kind = kind;
    a.floatValue = event.floatParameter;
    a.intValue = event.intParameter;
    a.boolValue = event.intParameter != 0;
    a.stringValue = event.stringParameter;
    return a;
}

} // namespace

// --- lifecycle and service hooks -------------------------------------------------------------------

void Animator::OnEnable() {
    AnimationService::Get().Add(*this);
}

void Animator::OnDisable() {
    // Looks the service up without creating it, as Get would; with no service there is no list to
    // leave.
    if (AnimationService* service = World::Require().FindService<AnimationService>()) {
        service->Remove(*this);
    }
    if (!keepAnimatorStateOnDisable) {
        // Dropping the bound mark makes the next EnsureController start over, with parameters
        // reset and each layer in its default state.
        controllerBound = false;
    }
}

void Animator::WarnOnce(const std::string& key, const std::string& message) {
    // The key, not the message, decides what counts as a repeat. Binding a controller again does
    // not clear the keys, so a problem stays reported once for this animator.
    if (warnings.insert(key).second) {
        Debug::LogWarning("Animator on '" + gameObject().name + "': " + message);
    }
}

// Binds lazily: nearly every public call comes through here, so a controller assigned at any
// moment is picked up at its next use. A null controller is bound too, leaving no layers and a
// false result, and is not bound again on later calls.
bool Animator::EnsureController() {
    AnimatorController* current = controller.Get();
    if (!controllerBound || !(boundController == controller)) {
        controllerBound = true;
        // Tells a rebind apart from a state change: new playbacks may repeat an old generation
        // number, but the bind count has moved on.
        ++bindCount;
        boundController = controller;
        parameters.Reset(current);
        // Clearing before the resize discards the old playback, property bindings and fades, so
        // nothing made for the previous controller is left. From here on layers[i] matches layer i
        // of the controller.
        layers.clear();
        if (current != nullptr) {
            layers.resize(current->layers().size());
            for (std::size_t i = 0; i < layers.size(); ++i) {
                const AnimatorController::Layer& layer = current->layers()[i];
                // The base layer always counts fully.
                layers[i].weight = i == 0 ? 1.0f : layer.defaultWeight;
                layers[i].playback.Enter(layer, layer.defaultState, 0.0f);
            }
        }
    }
    return current != nullptr;
}

void Animator::Rebind() {
    controllerBound = false;
    // Binds at once rather than at the next use, so parameters and states already hold their
    // defaults when this returns.
    EnsureController();
}

// --- parameters ------------------------------------------------------------------------------------

AnimatorParameters::Slot* Animator::Parameter(std::string_view name, AnimatorControllerParameterType kind) {
    // Looks up a parameter's slot for the setters and getters, which treat null as nothing to
    // write or a zero value. The slot belongs to the current binding, so callers use it straight
    // away and do not keep it.
    if (!EnsureController()) {
        WarnOnce("controller", "there is no controller to take parameter '" + std::string(name) + "'");
        return nullptr;
    }
    AnimatorParameters::Slot* slot = nullptr;
    switch (parameters.Find(name, kind, slot)) {
    case AnimatorParameters::Lookup::Found:
        return slot;
    case AnimatorParameters::Lookup::Missing:
        WarnOnce("missing:" + std::string(name), "parameter '" + std::string(name) + "' does not exist");
        return nullptr;
    case AnimatorParameters::Lookup::WrongType:
        // The prefix keeps this key apart from the one for a missing parameter, so both problems
        // can be reported for one name.
        WarnOnce("type:" + std::string(name),
                 "parameter '" + std::string(name) + "' is not a " + std::string(EnumToString(kind)));
        return nullptr;
    }
    return nullptr;
}

void Animator::SetTrigger(std::string_view name) {
    if (auto* p = Parameter(name, AnimatorControllerParameterType::Trigger)) {
        // A trigger is held as a bool in its slot, but it is looked up under its own type, so
        // SetBool cannot stand in for this call.
        p->boolValue = true;
    }
}

void Animator::ResetTrigger(std::string_view name) {
    if (auto* p = Parameter(name, AnimatorControllerParameterType::Trigger)) {
        p->boolValue = false;
    }
}

void Animator::SetBool(std::string_view name, bool value) {
    if (auto* p = Parameter(name, AnimatorControllerParameterType::Bool)) {
        p->boolValue = value;
    }
}

bool Animator::GetBool(std::string_view name) {
    auto* p = Parameter(name, AnimatorControllerParameterType::Bool);
    return p != nullptr && p->boolValue;
}

void Animator::SetFloat(std::string_view name, float value) {
    if (auto* p = Parameter(name, AnimatorControllerParameterType::Float)) {
        p->floatValue = value;
    }
}

float Animator::GetFloat(std::string_view name) {
    auto* p = Parameter(name, AnimatorControllerParameterType::Float);
    return p != nullptr ? p->floatValue : 0.0f;
}

void Animator::SetInteger(std::string_view name, int value) {
    if (auto* p = Parameter(name, AnimatorControllerParameterType::Int)) {
        p->intValue = value;
    }
}

int Animator::GetInteger(std::string_view name) {
    auto* p = Parameter(name, AnimatorControllerParameterType::Int);
    return p != nullptr ? p->intValue : 0;
}

// --- playback --------------------------------------------------------------------------------------

void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
    // A negative layer searches all layers in order and the first match wins; otherwise only the
    // given layer is searched. A layer index out of range matches nothing and ends in the warning
    // below.
    if (!EnsureController()) {
        WarnOnce("controller", "there is no controller to play '" + std::string(stateName) + "'");
        return;
    }
    const auto& defs = boundController->layers();
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (layer >= 0 && static_cast<std::size_t>(layer) != i) {
            continue;
        }
        const auto& states = defs[i].states;
        for (std::size_t s = 0; s < states.size(); ++s) {
            if (states[s].name == stateName || states[s].fullPath == stateName) {
                // Enters the state at once, without a cross-fade. A fade still under way on this
                // layer is dropped by EndFade when the curves are next applied.
                layers[i].playback.Enter(defs[i], static_cast<int>(s), normalizedTime);
                return;
            }
        }
    }
    WarnOnce("play:" + std::string(stateName), "state '" + std::string(stateName) + "' could not be found" +
                                                   (layer >= 0 ? " in layer " + std::to_string(layer) : ""));
}

bool Animator::CheckLayer(int layer, std::string_view operation) {
    // EnsureController comes first because it may rebuild the layers whose count is compared here.
    // Having no controller fails the check as well.
    if (EnsureController() && layer >= 0 && static_cast<std::size_t>(layer) < layers.size()) {
        return true;
    }
    // The key holds only the layer, so the first operation to use a bad index is the one named in
    // the log.
    WarnOnce("layer:" + std::to_string(layer),
             std::string(operation) + ": there is no layer " + std::to_string(layer));
    return false;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) {
    if (!CheckLayer(layer, "GetCurrentAnimatorStateInfo")) {
        return {};
    }
    const auto i = static_cast<std::size_t>(layer);
    return layers[i].playback.Info(boundController->layers()[i]);
}

bool Animator::IsInTransition(int layer) {
    return CheckLayer(layer, "IsInTransition") &&
           layers[static_cast<std::size_t>(layer)].playback.InTransition();
}

int Animator::layerCount() {
    // Result ignored on purpose: without a controller the layers are empty and the count is 0.
    EnsureController();
    return static_cast<int>(layers.size());
}

int Animator::GetLayerIndex(std::string_view layerName) {
    if (EnsureController()) {
        const auto& defs = boundController->layers();
        for (std::size_t i = 0; i < defs.size(); ++i) {
            if (defs[i].name == layerName) {
                return static_cast<int>(i);
            }
        }
    }
    return -1;
}

float Animator::GetLayerWeight(int layer) {
    return CheckLayer(layer, "GetLayerWeight") ? layers[static_cast<std::size_t>(layer)].weight : 0.0f;
}

void Animator::SetLayerWeight(int layer, float weight) {
    // Layer 0 passes the check but is left alone, as the base layer keeps its weight of 1. Other
    // weights are stored as given, without clamping.
    if (CheckLayer(layer, "SetLayerWeight") && layer > 0) {
        layers[static_cast<std::size_t>(layer)].weight = weight;
    }
}

// --- the animation pass ----------------------------------------------------------------------------

bool Animator::StillRunning() const {
    return isActiveAndEnabled();
}

// One pass over the layers. A return inside the loop gives up the remaining layers, because the
// animator has stopped or its layers have been rebuilt.
void Animator::Advance(float seconds) {
    if (!EnsureController()) {
        return;
    }
    // At speed 2 a frame of 0.02 s advances the states by 0.04 s. At speed 0 the step is 0, yet
    // transitions are still evaluated and curves still written.
    const double step = static_cast<double>(seconds) * static_cast<double>(speed);
    const std::uint32_t binding = bindCount;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const AnimatorController::Layer& def = boundController->layers()[i];
        AnimatorLayerPlayback& playback = layers[i].playback;
        // A transition that switches at once leaves no fade running, so channels are set up only
        // for one that cross-fades.
        if (playback.EvaluateTransitions(def, parameters) && playback.InTransition()) {
            BeginFade(i);
        }
        // Collected in a local list, since a receiver may rebuild the layer while the events are
        // being fired.
        std::vector<AnimationEvent> events;
        playback.Advance(def, step, events);
        const std::uint32_t generation = playback.generation();
        // Curves first, so that an event at the end of a fade sees the screen fully covered.
        if (!ApplyCurves(i) || !SameBinding(binding)) {
            // ApplyCurves is tested first: when it returns false the animator may be gone and no
            // member may be read, not even the bind count.
            return;
        }
        // The generation was taken before the curves ran, so if one of their hooks switched state,
        // FireEvents drops these events.
        if (!events.empty() && !FireEvents(i, generation, events)) {
            return;
        }
        if (!SameBinding(binding)) {
            return; // a receiver swapped the controller: the new one starts in the next pass
        }
    }
}

// Resolves a clip's curves to properties, looking up paths below this object. Every curve yields
// one entry, bound or not, because the writers use the same index for the curve and its property.
void Animator::BindCurves(std::vector<AnimatedProperty>& bindings, const AnimationClip& clip) {
    bindings.clear();
    for (const AnimationClip::Curve& curve : clip.curves()) {
        std::string error;
        AnimatedProperty property;
        GameObject* target = &gameObject();
        if (!curve.path.empty()) {
            Transform* t = transform().Find(curve.path);
            target = t != nullptr ? &t->gameObject() : nullptr;
            if (target == nullptr) {
                error = "no object '" + curve.path + "'";
            }
        }
        if (target != nullptr) {
            property = AnimatedProperty::Bind(*target, curve.type, curve.property, error);
        }
        if (!property.IsBound()) {
            WarnOnce("bind:" + clip.resourcePath + ":" + curve.path + ":" + curve.type + ":" + curve.property,
                     "clip '" + clip.resourcePath + "' cannot animate " + curve.type + "." + curve.property +
                         (curve.path.empty() ? "" : " of '" + curve.path + "'") + ": " + error);
        }
        // Pushed even when binding failed; skipping it would pair every later property with the
        // wrong curve.
        bindings.push_back(std::move(property));
    }
}

// Valid only while the layer is in a transition, as both state indices are used unchecked. Either
// clip is null for a state without motion.
std::pair<const AnimationClip*, const AnimationClip*> Animator::FadeClips(std::size_t index) const {
    const AnimatorController::Layer& def = boundController->layers()[index];
    const AnimatorLayerPlayback& playback = layers[index].playback;
    return {def.states[static_cast<std::size_t>(playback.sourceState())].clip.Get(),
            def.states[static_cast<std::size_t>(playback.state())].clip.Get()};
}

// Prepares a cross-fade: binds the curves of both clips and merges them into channels, so that a
// float driven by both sides is written once per pass instead of twice. It must run before the
// first fade values are written, since the start values are read from the live properties.
void Animator::BeginFade(std::size_t index) {
    LayerRuntime& runtime = layers[index];
    const AnimatorLayerPlayback& playback = runtime.playback;
    const auto [source, destination] = FadeClips(index);
    // The source's bindings carry over when they were made for the very state that is fading out.
    if (runtime.hasBindings && runtime.boundGeneration == playback.sourceGeneration()) {
        // The swap saves resolving the source's paths again; the old contents that land in
        // bindings are replaced just below.
        std::swap(runtime.bindings, runtime.sourceBindings);
    } else if (source != nullptr) {
        BindCurves(runtime.sourceBindings, *source);
    } else {
        runtime.sourceBindings.clear();
    }
    if (destination != nullptr) {
        BindCurves(runtime.bindings, *destination);
    } else {
        runtime.bindings.clear();
    }
    // Marks the destination's bindings as current, so ApplyCurves need not bind them again once
    // the fade is over.
    runtime.boundGeneration = playback.generation();
    runtime.hasBindings = true;

    // A channel per float: the source's curves first, then the destination's, paired with a source
    // curve that drives the same float (whatever name the clips gave it).
    runtime.fadeChannels.clear();
    for (std::size_t j = 0; j < runtime.sourceBindings.size(); ++j) {
        if (runtime.sourceBindings[j].IsBound()) {
            runtime.fadeChannels.push_back(FadeChannel{static_cast<int>(j), -1, 0.0f});
        }
    }
    for (std::size_t i = 0; i < runtime.bindings.size(); ++i) {
        const AnimatedProperty& property = runtime.bindings[i];
        if (!property.IsBound()) {
            continue;
        }
        auto paired =
            std::find_if(runtime.fadeChannels.begin(), runtime.fadeChannels.end(), [&](const FadeChannel& c) {
                // Channels added for the destination alone have a source index of -1. The first
                // test rejects them before that index is used.
                return c.destinationCurve < 0 &&
                       runtime.sourceBindings[static_cast<std::size_t>(c.sourceCurve)].SameTarget(property);
            });
        if (paired != runtime.fadeChannels.end()) {
            // If source curve 0 and destination curve 2 drive the same float, the channel goes
            // from (0, -1) to (0, 2).
            paired->destinationCurve = static_cast<int>(i);
        } else {
            runtime.fadeChannels.push_back(FadeChannel{-1, static_cast<int>(i), 0.0f});
        }
    }
    // What a property animated on one side only fades from (or to).
    for (FadeChannel& c : runtime.fadeChannels) {
        if (c.sourceCurve < 0) {
            c.startValue = runtime.bindings[static_cast<std::size_t>(c.destinationCurve)].Get();
        } else if (c.destinationCurve < 0) {
            c.startValue = runtime.sourceBindings[static_cast<std::size_t>(c.sourceCurve)].Get();
        }
    }
    runtime.fadeGeneration = playback.generation();
    runtime.hasFade = true;
}

// Writes the layer's current values. False means the animator has stopped and must not be touched;
// true covers all other cases, including a hook that switched state part way.
bool Animator::ApplyCurves(std::size_t index) {
    LayerRuntime& runtime = layers[index];
    const AnimatorController::Layer& def = boundController->layers()[index];
    const int state = runtime.playback.state();
    // No state has been entered, so there is nothing to sample.
    if (state < 0) {
        return true;
    }
    if (runtime.hasFade) {
        if (runtime.playback.InTransition()) {
            return ApplyFade(index);
        }
        // The fade has ended (or Play cut it short): the destination alone drives from here.
        if (const CurvePass pass = EndFade(index); pass != CurvePass::Done) {
            // A switch is no reason to stop the animator, so it counts as success; only Stopped
            // returns false.
            return pass == CurvePass::Switched;
        }
    }
    const AnimationClip* clip = def.states[static_cast<std::size_t>(state)].clip.Get();
    if (clip == nullptr || clip->curves().empty()) {
        return true;
    }
    // Bindings are made once per entered state, as the generation shows, and reused by later
    // passes. Objects moved or renamed meanwhile are not looked up again until the state changes.
    if (!runtime.hasBindings || runtime.boundGeneration != runtime.playback.generation()) {
        BindCurves(runtime.bindings, *clip);
        runtime.boundGeneration = runtime.playback.generation();
        runtime.hasBindings = true;
    }
    // The weight acts as a switch: at 0 or below nothing is written, above 0 the values are
    // written in full. Playback has already advanced, so the layer's events still fire.
    if (index > 0 && runtime.weight <= 0.0f) {
        return true;
    }
    const float t = runtime.playback.SampleTime(def);
    const std::uint32_t generation = runtime.playback.generation();
    const std::uint32_t binding = bindCount;
    Ref<Animator> self(this);
    const auto& curves = clip->curves();
    for (std::size_t i = 0; i < curves.size() && i < runtime.bindings.size(); ++i) {
        AnimatedProperty& property = runtime.bindings[i];
        // Read before writing: the hooks may rebuild the bindings or destroy the animator.
        const bool runsHooks = property.RunsHooks();
        property.Set(curves[i].curve.Evaluate(t));
        // Activating or enabling runs hooks, which may do anything to this animator.
        if (runsHooks) {
            if (!self || !StillRunning()) {
                return false;
            }
            if (!SameBinding(binding) || layers[index].playback.generation() != generation) {
                // The bindings and the clip in use may now belong to a state that was left, so the
                // remaining curves are skipped.
                return true;
            }
        }
    }
    return true;
}

// Writes one blended value per channel, with the same meaning of the result as ApplyCurves. A
// layer of no weight writes nothing while its fade time runs on.
bool Animator::ApplyFade(std::size_t index) {
    LayerRuntime& runtime = layers[index];
    const AnimatorLayerPlayback& playback = runtime.playback;
    const auto [source, destination] = FadeClips(index);
    if (index > 0 && runtime.weight <= 0.0f) {
        return true;
    }
    const AnimatorController::Layer& def = boundController->layers()[index];
    const float w = playback.FadeWeight();
    const float sourceTime = playback.SourceSampleTime(def);
    const float destinationTime = playback.SampleTime(def);
    const std::uint32_t generation = playback.generation();
    const std::uint32_t binding = bindCount;
    Ref<Animator> self(this);
    for (std::size_t i = 0; i < runtime.fadeChannels.size(); ++i) {
        const FadeChannel c = runtime.fadeChannels[i];
        // An index of -1 turns into a huge number here, so from and to are used only after the
        // matching curve index has been checked.
        const auto from = static_cast<std::size_t>(c.sourceCurve);
        const auto to = static_cast<std::size_t>(c.destinationCurve);
        // A side without a curve uses the value stored when the fade began. If the source curve
        // gives 1, that value is 0.2 and the weight is 0.25, the result is 0.8.
        const float a = c.sourceCurve >= 0 ? source->curves()[from].curve.Evaluate(sourceTime) : c.startValue;
        const float b = c.destinationCurve >= 0 ? destination->curves()[to].curve.Evaluate(destinationTime)
                                                : c.startValue;
        // For a paired channel both bindings reach the same float, so either would do; a
        // source-only channel has just the source's.
        AnimatedProperty& property =
            c.destinationCurve >= 0 ? runtime.bindings[to] : runtime.sourceBindings[from];
        if (const CurvePass pass =
                WriteProperty(index, property, std::lerp(a, b, w), generation, binding, self);
            pass != CurvePass::Done) {
            return pass == CurvePass::Switched;
        }
    }
    return true;
}

// Closes a fade and reports whether the caller may go on with the destination's curves.
Animator::CurvePass Animator::EndFade(std::size_t index) {
    LayerRuntime& runtime = layers[index];
    // Cleared before any write, because a hook run below can lead to an early return and the fade
    // must not be ended twice.
    runtime.hasFade = false;
    // Play changes the generation: a fade it cut short is dropped as it stands.
    const bool ranItsCourse = runtime.fadeGeneration == runtime.playback.generation();
    if (ranItsCourse && (index == 0 || runtime.weight > 0.0f)) {
        const std::uint32_t generation = runtime.playback.generation();
        const std::uint32_t binding = bindCount;
        Ref<Animator> self(this);
        for (std::size_t i = 0; i < runtime.fadeChannels.size(); ++i) {
            const FadeChannel c = runtime.fadeChannels[i];
            if (c.destinationCurve >= 0) {
                continue; // the destination's own curves write these
            }
            AnimatedProperty& property = runtime.sourceBindings[static_cast<std::size_t>(c.sourceCurve)];
            // The last blended write may have come at a weight below 1, so source-only properties
            // are set to their exact final value here. Nothing else would write them afterwards.
            if (const CurvePass pass =
                    WriteProperty(index, property, c.startValue, generation, binding, self);
                pass != CurvePass::Done) {
                return pass;
            }
        }
    }
    runtime.sourceBindings.clear();
    runtime.fadeChannels.clear();
    return CurvePass::Done;
}

Animator::CurvePass Animator::WriteProperty(std::size_t index, AnimatedProperty& property, float value,
                                            std::uint32_t generation, std::uint32_t binding,
                                            const Ref<Animator>& self) {
    // Read before writing: the hooks may rebuild the bindings or destroy the animator.
    const bool runsHooks = property.RunsHooks();
    // After this call the property reference may dangle, so only the flag read beforehand is used.
    property.Set(value);
    // Activating or enabling runs hooks, which may do anything to this animator.
    if (runsHooks) {
        // The Ref is tested first, as StillRunning reads members of an animator that may have been
        // destroyed. Properties that run no hooks skip these checks.
        if (!self || !StillRunning()) {
            return CurvePass::Stopped;
        }
        if (!SameBinding(binding) || layers[index].playback.generation() != generation) {
            return CurvePass::Switched;
        }
    }
    return CurvePass::Done;
}

// Calls the named method on every component of the object that has it, event by event. False means
// the animator was destroyed or disabled by a receiver; a change of state only ends the remaining
// events and returns true.
bool Animator::FireEvents(std::size_t layerIndex, std::uint32_t generation,
                          const std::vector<AnimationEvent>& events) {
    Ref<Animator> self(this);
    const std::uint32_t binding = bindCount;
    std::vector<Ref<Behaviour>> receivers;
    for (const AnimationEvent& event : events) {
        // A receiver (or a hook run by a curve) that switched state ends the old state's events.
        if (!SameBinding(binding) || layers[layerIndex].playback.generation() != generation) {
            // Checked between events, not between receivers: if the first of two receivers
            // switches state, the second still gets the current event.
            return true;
        }
        // A snapshot of the receivers: a receiver may add or destroy components.
        receivers.clear();
        for (const auto& c : gameObject().Components()) {
            if (auto* b = dynamic_cast<Behaviour*>(c.get());
                b != nullptr && !b->IsDestroyPending() && ComponentTypeOf(*b)) {
                receivers.emplace_back(b);
            }
        }
        bool received = false;
        for (const Ref<Behaviour>& ref : receivers) {
            Behaviour* c = ref.Get();
            if (c == nullptr || c->IsDestroyPending()) {
                continue;
            }
            const MethodInfo* method = ComponentTypeOf(*c)->FindMethod(*c, event.functionName);
            if (method == nullptr) {
                continue;
            }
            // Set before the call, so a method that throws still counts as a receiver and causes
            // no warning about a missing one.
            received = true;
            // An exception is logged and goes no further, so one failing receiver does not keep
            // the others, or the other animators of the pass, from running.
            try {
                method->invoke(*c, ArgumentFor(event, method->argument));
            } catch (const std::exception& e) {
                Debug::LogError("Exception in animation event '" + event.functionName + "': " + e.what());
            } catch (...) {
                Debug::LogError("Exception in animation event '" + event.functionName + "'");
            }
            if (!self || !StillRunning()) {
                return false;
            }
        }
        if (!received) {
            WarnOnce("event:" + event.functionName,
                     "animation event '" + event.functionName + "' has no receiver on this object");
        }
    }
    return true;
}

// --- IK --------------------------------------------------------------------------------------------

void Animator::RunIKPass() {
    // Calls the IK callback of the object's other behaviours for each layer that asks for it.
    if (!EnsureController()) {
        return;
    }
    // The indices are gathered up front because a callback may swap the controller and rebuild the
    // layers while the loop below runs.
    std::vector<int> ikLayers;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (boundController->layers()[i].ikPass) {
            ikLayers.push_back(static_cast<int>(i));
        }
    }
    if (ikLayers.empty()) {
        return;
    }
    if (!isHuman) {
        WarnOnce("ik", "a layer has an IK pass but the animator is not a humanoid (isHuman)");
        return;
    }
    Ref<Animator> self(this);
    std::vector<Ref<Behaviour>> targets;
    for (const auto& c : gameObject().Components()) {
        if (auto* b = dynamic_cast<Behaviour*>(c.get()); b != nullptr && b != this) {
            // Held as Refs, since a callback may destroy a behaviour whose turn is still to come.
            targets.emplace_back(b);
        }
    }
    for (int layer : ikLayers) {
        for (const Ref<Behaviour>& ref : targets) {
            Behaviour* b = ref.Get();
            if (b == nullptr) {
                continue;
            }
            // Opens the IK setters for the length of one callback. The animator's survival is
            // checked before the flag is reset, because the reset writes to a member.
            inIKPass = true;
            World::SendAnimatorIK(*b, layer);
            if (!self) {
                return;
            }
            inIKPass = false;
            if (!StillRunning()) {
                return;
            }
        }
    }
}

// Guards the four setters below: outside a callback it logs and the goal stays unchanged. The
// warning is not limited to once, so a misplaced call logs each time.
bool Animator::IKSetterAllowed(std::string_view setter) {
    if (inIKPass) {
        return true;
    }
    Debug::LogWarning("Animator on '" + gameObject().name + "': " + std::string(setter) +
                      " works only inside OnAnimatorIK; ignored");
    return false;
}

void Animator::SetIKPositionWeight(AvatarIKGoal goal, float weight) {
    if (IKSetterAllowed("SetIKPositionWeight")) {
        // The enum value is the index, so LeftHand uses entry 2. A weight of 1.5 is stored as 1
        // and -0.5 as 0.
        ikGoals.at(static_cast<std::size_t>(goal)).positionWeight = std::clamp(weight, 0.0f, 1.0f);
    }
}

void Animator::SetIKRotationWeight(AvatarIKGoal goal, float weight) {
    if (IKSetterAllowed("SetIKRotationWeight")) {
        ikGoals.at(static_cast<std::size_t>(goal)).rotationWeight = std::clamp(weight, 0.0f, 1.0f);
    }
}

void Animator::SetIKPosition(AvatarIKGoal goal, const glm::vec3& position) {
    if (IKSetterAllowed("SetIKPosition")) {
        ikGoals.at(static_cast<std::size_t>(goal)).position = position;
    }
}

void Animator::SetIKRotation(AvatarIKGoal goal, const glm::quat& rotation) {
    if (IKSetterAllowed("SetIKRotation")) {
        ikGoals.at(static_cast<std::size_t>(goal)).rotation = rotation;
    }
}

} // namespace engine

ENGINE_REGISTER_COMPONENT_AS(engine::Animator, "Animator")
