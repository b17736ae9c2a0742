// Enumerations of the animation system, with the names they travel by in controller and scene files.
#pragma once

#include <array>
#include <string_view>

#include "engine/data/Reflect.h"

namespace engine {

enum class AnimatorControllerParameterType { Float = 1, Int = 3, Bool = 4, Trigger = 9 };

// How a transition condition compares its parameter: If/IfNot for bools and triggers, the rest for
// numbers against the condition's threshold.
enum class AnimatorConditionMode { If = 1, IfNot = 2, Greater = 3, Less = 4, Equals = 6, NotEqual = 7 };

// Which clock advances an animator: game time (scaled) in the frame, game time in the fixed steps,
// or real time (keeps running while timeScale is 0, as a fade over a paused game needs).
enum class AnimatorUpdateMode { Normal = 0, AnimatePhysics = 1, UnscaledTime = 2 };

enum class AvatarIKGoal { LeftFoot = 0, RightFoot = 1, LeftHand = 2, RightHand = 3 };

template <> struct EnumNames<AnimatorControllerParameterType> {
    static constexpr std::array names{std::string_view("Float"), std::string_view("Int"),
                                      std::string_view("Bool"), std::string_view("Trigger")};
    static constexpr std::array values{
        AnimatorControllerParameterType::Float, AnimatorControllerParameterType::Int,
        AnimatorControllerParameterType::Bool, AnimatorControllerParameterType::Trigger};
};

template <> struct EnumNames<AnimatorConditionMode> {
    static constexpr std::array names{std::string_view("If"),      std::string_view("IfNot"),
                                      std::string_view("Greater"), std::string_view("Less"),
                                      std::string_view("Equals"),  std::string_view("NotEqual")};
    static constexpr std::array values{AnimatorConditionMode::If,      AnimatorConditionMode::IfNot,
                                       AnimatorConditionMode::Greater, AnimatorConditionMode::Less,
                                       AnimatorConditionMode::Equals,  AnimatorConditionMode::NotEqual};
};

template <> struct EnumNames<AnimatorUpdateMode> {
    static constexpr std::array names{std::string_view("Normal"), std::string_view("AnimatePhysics"),
                                      std::string_view("UnscaledTime")};
    static constexpr std::array values{AnimatorUpdateMode::Normal, AnimatorUpdateMode::AnimatePhysics,
                                       AnimatorUpdateMode::UnscaledTime};
};

template <> struct EnumNames<AvatarIKGoal> {
    static constexpr std::array names{std::string_view("LeftFoot"), std::string_view("RightFoot"),
                                      std::string_view("LeftHand"), std::string_view("RightHand")};
    static constexpr std::array values{AvatarIKGoal::LeftFoot, AvatarIKGoal::RightFoot,
                                       AvatarIKGoal::LeftHand, AvatarIKGoal::RightHand};
};

} // namespace engine
