// The enumerations of the user-interface widgets, with the names scene files use for them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/data/Reflect.h"

namespace engine {

// Only overlay canvases exist: the canvas covers the screen and its units scale to pixels.
enum class RenderMode : int32_t { ScreenSpaceOverlay };

// How a canvas turns its units into screen pixels.
enum class CanvasScaleMode : int32_t {
    ConstantPixelSize,   // one unit is `scaleFactor` pixels
    ScaleWithScreenSize, // the reference resolution is stretched to the screen
};

// With ScaleWithScreenSize: which screen side the reference resolution follows.
enum class ScreenMatchMode : int32_t {
    MatchWidthOrHeight, // blend of the width and height ratios (in log space) by matchWidthOrHeight
    Expand,             // the whole reference area stays visible (the smaller ratio)
    Shrink,             // the reference area fills the screen (the larger ratio)
};

enum class ImageType : int32_t { Simple, Filled };

enum class FillMethod : int32_t { Horizontal, Vertical, Radial360 };

// fillOrigin values per method: Horizontal Left/Right, Vertical Bottom/Top, Radial360 Bottom/Right/Top/Left.
enum class OriginHorizontal : int32_t { Left, Right };
enum class OriginVertical : int32_t { Bottom, Top };
enum class Origin360 : int32_t { Bottom, Right, Top, Left };

enum class TextAnchor : int32_t {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

enum class FontStyle : int32_t { Normal, Bold, Italic, BoldAndItalic };

enum class HorizontalWrapMode : int32_t { Wrap, Overflow };

enum class SelectionTransition : int32_t { None, ColorTint };

// The visual state a selectable is drawn in.
enum class SelectionState : int32_t { Normal, Highlighted, Pressed, Disabled };

enum class SliderDirection : int32_t { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

template <> struct EnumNames<RenderMode> {
    static constexpr std::array names{std::string_view("ScreenSpaceOverlay")};
    static constexpr std::array values{RenderMode::ScreenSpaceOverlay};
};
template <> struct EnumNames<CanvasScaleMode> {
    static constexpr std::array names{std::string_view("ConstantPixelSize"),
                                      std::string_view("ScaleWithScreenSize")};
    static constexpr std::array values{CanvasScaleMode::ConstantPixelSize,
                                       CanvasScaleMode::ScaleWithScreenSize};
};
template <> struct EnumNames<ScreenMatchMode> {
    static constexpr std::array names{std::string_view("MatchWidthOrHeight"), std::string_view("Expand"),
                                      std::string_view("Shrink")};
    static constexpr std::array values{ScreenMatchMode::MatchWidthOrHeight, ScreenMatchMode::Expand,
                                       ScreenMatchMode::Shrink};
};
template <> struct EnumNames<ImageType> {
    static constexpr std::array names{std::string_view("Simple"), std::string_view("Filled")};
    static constexpr std::array values{ImageType::Simple, ImageType::Filled};
};
template <> struct EnumNames<FillMethod> {
    static constexpr std::array names{std::string_view("Horizontal"), std::string_view("Vertical"),
                                      std::string_view("Radial360")};
    static constexpr std::array values{FillMethod::Horizontal, FillMethod::Vertical, FillMethod::Radial360};
};
template <> struct EnumNames<TextAnchor> {
    static constexpr std::array names{
        std::string_view("UpperLeft"),  std::string_view("UpperCenter"),  std::string_view("UpperRight"),
        std::string_view("MiddleLeft"), std::string_view("MiddleCenter"), std::string_view("MiddleRight"),
        std::string_view("LowerLeft"),  std::string_view("LowerCenter"),  std::string_view("LowerRight")};
    static constexpr std::array values{
        TextAnchor::UpperLeft,  TextAnchor::UpperCenter,  TextAnchor::UpperRight,
        TextAnchor::MiddleLeft, TextAnchor::MiddleCenter, TextAnchor::MiddleRight,
        TextAnchor::LowerLeft,  TextAnchor::LowerCenter,  TextAnchor::LowerRight};
};
template <> struct EnumNames<FontStyle> {
    static constexpr std::array names{std::string_view("Normal"), std::string_view("Bold"),
                                      std::string_view("Italic"), std::string_view("BoldAndItalic")};
    static constexpr std::array values{FontStyle::Normal, FontStyle::Bold, FontStyle::Italic,
                                       FontStyle::BoldAndItalic};
};
template <> struct EnumNames<HorizontalWrapMode> {
    static constexpr std::array names{std::string_view("Wrap"), std::string_view("Overflow")};
    static constexpr std::array values{HorizontalWrapMode::Wrap, HorizontalWrapMode::Overflow};
};
template <> struct EnumNames<SelectionTransition> {
    static constexpr std::array names{std::string_view("None"), std::string_view("ColorTint")};
    static constexpr std::array values{SelectionTransition::None, SelectionTransition::ColorTint};
};
template <> struct EnumNames<SliderDirection> {
    static constexpr std::array names{std::string_view("LeftToRight"), std::string_view("RightToLeft"),
                                      std::string_view("BottomToTop"), std::string_view("TopToBottom")};
    static constexpr std::array values{SliderDirection::LeftToRight, SliderDirection::RightToLeft,
                                       SliderDirection::BottomToTop, SliderDirection::TopToBottom};
};

} // namespace engine
