/*
 * Finds a graphic's root canvas by walking from its own transform up through the parents, keeping
 * the last Canvas met.
 */
#include "engine/ui/Graphic.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"

namespace engine {

Canvas* Graphic::canvas() const {
    Canvas* root = nullptr;
    for (Transform* t = &transform(); t != nullptr; t = t->parent()) {
        if (Canvas* c = t->gameObject().GetComponent<Canvas>()) {
            root = c;
        }
    }
    return root;
}

} // namespace engine
