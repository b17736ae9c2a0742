/*
 * Flattens the canvas hierarchy into one list in drawing order, and hit-tests that list from its
 * end. Build collects and orders the root canvases, then Visit walks down each one, passing
 * placement and group state to the children while appending graphics and noting selectables. Tints
 * come last, because a selectable may target a graphic that the walk has not reached yet. Items
 * hold raw pointers, so Raycast answers for the scene as it was at the last Build.
 */
#include "engine/ui/UIDrawList.h"

#include <algorithm>
#include <cmath>

#include <glm/matrix.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UILayout.h"

namespace engine {

glm::vec4 UIDrawItem::Colour() const {
    glm::vec4 colour = graphic->color * tint;
    colour.a *= alpha;
    return colour;
}

bool UIDrawItem::Contains(const glm::vec2& screenPoint) const {
    const float det = glm::determinant(placement.toScreen);
    // Written as a negated comparison so that a NaN determinant also counts as no hit.
    if (!(std::abs(det) >= 1e-12f)) {
        return false; // folded flat: nothing to hit
    }
    const glm::vec3 local = glm::inverse(placement.toScreen) * glm::vec3(screenPoint, 1.0f);
    return placement.rect.Contains({local.x, local.y});
}

void UIDrawList::Build() {
    items.clear();
    selectables.clear();
    // Root canvases by sorting order. Only equal orders need the hierarchy to decide, which the
    // event system's own (allocating) ordering does; distinct orders, the usual case, need nothing.
    const EventSystem& events = World::Require().Service<EventSystem>();
    roots.clear();
    for (const Ref<Canvas>& ref : events.RegisteredCanvases()) {
        Canvas* canvas = ref.Get();
        if (canvas != nullptr && canvas->isActiveAndEnabled() && canvas->isRootCanvas()) {
            roots.push_back(canvas);
        }
    }
    std::sort(roots.begin(), roots.end(),
              [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    // After sorting, equal orders are neighbours, so one pass finds them. std::sort does not keep
    // the order of equals, hence the whole list is replaced on the first tie.
    for (std::size_t i = 1; i < roots.size(); ++i) {
        if (roots[i]->sortingOrder == roots[i - 1]->sortingOrder) {
            roots = events.RootCanvases();
            break;
        }
    }
    for (Canvas* canvas : roots) {
        const Transform* above = canvas->transform().parent();
        // The walk starts at the canvas itself, so groups on objects above it must be gathered
        // here; Visit adds the canvas object's own group.
        const CanvasGroup::State groups =
            above != nullptr ? CanvasGroup::Resolve(above->gameObject()) : CanvasGroup::State{};
        Visit(canvas->gameObject(), UIPlacement{}, groups, *canvas, true);
    }
    if (selectables.empty()) {
        return;
    }
    // A sorted vector that keeps its capacity: rebuilding every frame allocates nothing once warm.
    byGraphic.clear();
    for (std::size_t i = 0; i < items.size(); ++i) {
        byGraphic.emplace_back(items[i].graphic, i);
    }
    std::sort(byGraphic.begin(), byGraphic.end());
    for (Selectable* selectable : selectables) {
        const Graphic* target = selectable->TargetGraphic();
        // Index 0 makes this the smallest possible pair for the target, so the search lands on its
        // first entry. A null target matches nothing, as listed graphics are never null.
        auto it = std::lower_bound(byGraphic.begin(), byGraphic.end(),
                                   std::pair<const Graphic*, std::size_t>{target, 0});
        // A graphic is listed once, so the first entry of that graphic is the one.
        if (it != byGraphic.end() && it->first == target) {
            items[it->second].tint = selectable->CurrentTint();
        }
    }
}

void UIDrawList::Visit(GameObject& object, const UIPlacement& parent, CanvasGroup::State groups, Canvas& root,
                       bool isRoot) {
    if (object.IsDestroyPending() || !object.activeSelf()) {
        return;
    }
    UIPlacement placement = parent;
    if (isRoot) {
        // A root canvas takes its placement from the screen alone, whatever its parents are.
        placement = UILayout::CanvasPlacement(root);
    } else {
        if (const Canvas* nested = object.GetComponent<Canvas>();
            nested != nullptr && !nested->isActiveAndEnabled()) {
            return;
        }
        // Without a RectTransform the parent's placement stays in force for this object and its
        // children.
        if (const RectTransform* rect = object.rectTransform()) {
            placement = UILayout::ChildPlacement(*rect, parent);
        }
    }
    // The state is passed by value, so a group affects this object and its subtree but not its
    // siblings.
    groups = CanvasGroup::Apply(groups, object);
    for (const auto& component : object.Components()) {
        if (auto* graphic = dynamic_cast<Graphic*>(component.get())) {
            if (graphic->isActiveAndEnabled()) {
                UIDrawItem item;
                item.graphic = graphic;
                item.canvas = &root;
                item.placement = placement;
                item.alpha = groups.alpha;
                item.raycastable = graphic->raycastTarget && groups.blocksRaycasts;
                items.push_back(item);
            }
        } else if (auto* selectable = dynamic_cast<Selectable*>(component.get())) {
            if (selectable->isActiveAndEnabled()) {
                selectables.push_back(selectable);
            }
        }
    }
    // Children come after the object's own graphics, which puts them on top when drawn and first
    // in Raycast.
    for (Transform* child : object.transform().Children()) {
        Visit(child->gameObject(), placement, groups, root, false);
    }
}

// The result points into the item list, so it must not be kept across the next Build.
const UIDrawItem* UIDrawList::Raycast(const glm::vec2& screenPoint) const {
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->raycastable && it->Contains(screenPoint)) {
            return &*it;
        }
    }
    return nullptr;
}

} // namespace engine
