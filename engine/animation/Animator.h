// Animator: plays an AnimatorController on its object. Parameters (bool, float, int, trigger) drive
// the controller's transitions; the states' clips drive float properties of this object and its
// children and call methods by name on this object's behaviours (disabled ones too, as a message to
// the object would); a humanoid animator offers IK goals for the hands and feet, set by behaviours of
// its object in OnAnimatorIK. Layers apply their curves in order: a later layer whose weight is above
// 0 overrides what it animates (layers do not blend with each other). A transition with a duration
// cross-fades: for that many seconds of the animator's clock each property is written as a linear
// blend of the state being left and the new one (see ApplyFade).
//
// Advanced by the animation service after the coroutine pass (docs/architecture.md, 3.3): first the
// transitions, then time, curves and events; the IK pass follows once every animator has advanced.
//
// Sections: configured fields; parameters; playback; IK; called by the service.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/animation/AnimatedProperty.h"
#include "engine/animation/AnimationEnums.h"
#include "engine/animation/AnimatorController.h"
#include "engine/animation/AnimatorLayerPlayback.h"
#include "engine/animation/AnimatorParameters.h"
#include "engine/animation/AnimatorStateInfo.h"
#include "engine/core/Behaviour.h"
#include "engine/data/RefJson.h"

namespace engine {

class Animator final : public Behaviour {
public:
    // --- configured fields ---------------------------------------------------------------------
    Ref<AnimatorController> controller; // {"asset": "<path>"} in files
    float speed = 1.0f;
    AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;
    bool applyRootMotion = false; // kept for the data's sake: our characters have no root motion
    bool isHuman = false;         // a humanoid: only these run the IK pass
    // Off (the usual behaviour): disabling the animator or deactivating its object sends it back to
    // its default states and parameter values when it next runs.
    bool keepAnimatorStateOnDisable = false;

    template <class V> void Reflect(V& v) {
        v.Field("controller", controller);
        v.Field("speed", speed);
        v.Field("updateMode", updateMode);
        v.Field("applyRootMotion", applyRootMotion);
        v.Field("isHuman", isHuman);
        v.Field("keepAnimatorStateOnDisable", keepAnimatorStateOnDisable);
    }

    // --- parameters ----------------------------------------------------------------------------
    // A name the controller does not have, or of another type, logs an engine warning (once per
    // animator and name) and changes nothing; getters then give false or 0.
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name);
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name);
    void SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name);

    // --- playback ------------------------------------------------------------------------------
    // Switches to `stateName` (or "<layer>.<state>") at `normalizedTime`, restarting it also when it
    // is already playing. Layer -1 means the first layer that has such a state. Takes effect now;
    // the new clip's curves and events follow in the next animation pass.
    void Play(std::string_view stateName, int layer = -1, float normalizedTime = 0.0f);
    // The state the layer plays; during a cross-fade, the one it fades to.
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer);
    // True while the layer cross-fades from one state to another.
    bool IsInTransition(int layer);
    int layerCount();
    int GetLayerIndex(std::string_view layerName);
    float GetLayerWeight(int layer);
    void SetLayerWeight(int layer, float weight);
    // Back to the default states and parameter values; binds the clips' properties afresh.
    void Rebind();
    static std::int32_t StringToHash(std::string_view name) { return AnimatorHash(name); }

    // --- IK ------------------------------------------------------------------------------------
    // The setters work only inside OnAnimatorIK of this animator's pass; elsewhere they log an
    // engine warning and change nothing. The goals keep their last values and can be read at any
    // time (by tests, and by the renderer, which places the hands of our box characters there).
    struct IKGoal {
        float positionWeight = 0.0f;
        float rotationWeight = 0.0f;
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    };
    void SetIKPositionWeight(AvatarIKGoal goal, float weight);
    void SetIKRotationWeight(AvatarIKGoal goal, float weight);
    void SetIKPosition(AvatarIKGoal goal, const glm::vec3& position);
    void SetIKRotation(AvatarIKGoal goal, const glm::quat& rotation);
    float GetIKPositionWeight(AvatarIKGoal goal) const { return Goal(goal).positionWeight; }
    float GetIKRotationWeight(AvatarIKGoal goal) const { return Goal(goal).rotationWeight; }
    glm::vec3 GetIKPosition(AvatarIKGoal goal) const { return Goal(goal).position; }
    glm::quat GetIKRotation(AvatarIKGoal goal) const { return Goal(goal).rotation; }
    const IKGoal& Goal(AvatarIKGoal goal) const { return ikGoals.at(static_cast<std::size_t>(goal)); }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class AnimationService;

    // One property during a cross-fade: the curve of the source clip and of the destination clip
    // that drive it (-1 for none), and its value when the fade began, for the side without a curve.
    struct FadeChannel {
        int sourceCurve = -1;
        int destinationCurve = -1;
        float startValue = 0.0f;
    };

    struct LayerRuntime {
        AnimatorLayerPlayback playback;
        // The flags every pass reads come first, next to the playback.
        bool hasBindings = false;
        bool hasFade = false; // a fade began and is not yet dropped: fadeChannels are its own
        std::uint32_t boundGeneration = 0;
        std::uint32_t fadeGeneration = 0; // the destination's generation
        float weight = 1.0f;
        std::vector<AnimatedProperty> bindings; // one per curve of the current state's clip
        // Kept between fades so that their buffers are reused.
        std::vector<AnimatedProperty> sourceBindings; // one per curve of the fading source's clip
        std::vector<FadeChannel> fadeChannels;
    };

    // --- called by the service ------------------------------------------------------------------
    // One step of `seconds` of this animator's clock. May destroy this animator (through an event
    // receiver): the caller holds a Ref and must not touch it afterwards without checking.
    void Advance(float seconds);
    // OnAnimatorIK on this object's behaviours for each layer with an IK pass (humanoids only).
    void RunIKPass();

    // Follows a changed controller: defaults, default states. False when there is none.
    bool EnsureController();
    // True while the controller bound at `bindSerial` is still the one in use.
    bool SameBinding(std::uint32_t serial) const {
        return bindCount == serial && boundController == controller;
    }
    AnimatorParameters::Slot* Parameter(std::string_view name, AnimatorControllerParameterType kind);
    bool CheckLayer(int layer, std::string_view operation);
    // How a pass over a layer's properties went: all written, cut short by a hook that switched the
    // layer's state or the controller, or stopped because the animator was destroyed or disabled.
    enum class CurvePass { Done, Switched, Stopped };

    // Curves of layer `index`; false when this animator was destroyed on the way.
    bool ApplyCurves(std::size_t index);
    // The same during a cross-fade: each property once, blended between the two states.
    bool ApplyFade(std::size_t index);
    // Called when layer `index` takes a transition that fades: binds both clips, pairs their curves
    // by the float they drive and notes the values the properties start from.
    // The clips of the fading-out and the fading-in state of layer `index`.
    std::pair<const AnimationClip*, const AnimationClip*> FadeClips(std::size_t index) const;
    void BeginFade(std::size_t index);
    // Drops the fade of layer `index`; one that ran its course first takes the properties that only
    // the source animated to where they fade to.
    CurvePass EndFade(std::size_t index);
    CurvePass WriteProperty(std::size_t index, AnimatedProperty& property, float value,
                            std::uint32_t generation, std::uint32_t binding, const Ref<Animator>& self);
    void BindCurves(std::vector<AnimatedProperty>& bindings, const AnimationClip& clip);
    // Calls the event on this object's components; false once this animator should stop (it was
    // destroyed, disabled or deactivated by a receiver).
    bool FireEvents(std::size_t layerIndex, std::uint32_t generation,
                    const std::vector<AnimationEvent>& events);
    bool StillRunning() const;
    bool IKSetterAllowed(std::string_view setter);
    void WarnOnce(const std::string& key, const std::string& message);

    Ref<AnimatorController> boundController;
    bool controllerBound = false;
    std::uint32_t bindCount = 0; // bumped on every rebuild of the runtime state
    AnimatorParameters parameters;
    std::vector<LayerRuntime> layers;
    std::array<IKGoal, 4> ikGoals{};
    bool inIKPass = false;
    std::unordered_set<std::string> warnings;
    int serviceSlot = -1;
};

} // namespace engine
