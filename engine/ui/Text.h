// Text: a label drawn in its rectangle with the renderer's font. Line breaking and glyphs belong
// to the renderer; this holds what it needs to know.
#pragma once

#include <string>

#include "engine/ui/Enums.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Text final : public Graphic {
public:
    std::string text;
    int fontSize = 14; // in canvas units
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    float lineSpacing = 1.0f;

    Text() { color = {0.196f, 0.196f, 0.196f, 1.0f}; } // dark grey, readable on the default white

    void SetText(const std::string& value) { text = value; }

    template <class V> void Reflect(V& v) {
        v.Field("text", text);
        ReflectGraphic(v);
        v.Field("fontSize", fontSize);
        v.Field("fontStyle", fontStyle);
        v.Field("alignment", alignment);
        v.Field("horizontalOverflow", horizontalOverflow);
        v.Field("lineSpacing", lineSpacing);
        v.Method("SetText", &Text::SetText);
        v.Method("SetEnabled", static_cast<void (Text::*)(bool)>(&Behaviour::SetEnabled));
    }
};

} // namespace engine
