// UIFactory: user-interface objects made from code (scene files make them with a "rect" block).
#pragma once

#include <string>

namespace engine {

class GameObject;
class Transform;

class UIFactory {
public:
    // A new active object with a RectTransform (default anchors, pivot and 100x100 size) under
    // `parent`, or at the root of the active scene. The world owns it.
    static GameObject* CreateObject(std::string name, Transform* parent = nullptr);
};

} // namespace engine
