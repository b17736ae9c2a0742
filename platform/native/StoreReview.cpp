/*
 * Notes a review request with the hub and, unless the game is headless, builds a card on a canvas
 * of its own. `prompt` refers to the root object of that card and links the functions: ShowCard
 * sets it, Dismiss destroys the object and clears it, and IsPromptShown reads it. A press on
 * either button is recorded and takes the card down.
 */
#include "platform/native/StoreReview.h"

#include <string>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/WorldStatic.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIFactory.h"
#include "platform/native/NativeServices.h"

namespace platform {

namespace {

engine::WorldStatic<engine::Ref<engine::GameObject>> prompt{};

engine::RectTransform& Rect(engine::GameObject* object) {
    // The cast is unchecked, so pass only objects whose transform is a RectTransform; the ones
    // used here come from UIFactory::CreateObject.
    return static_cast<engine::RectTransform&>(object->transform());
}

engine::GameObject* Box(const char* name, engine::Transform* parent, glm::vec2 position, glm::vec2 size,
                        glm::vec4 colour) {
    engine::GameObject* box = engine::UIFactory::CreateObject(name, parent);
    Rect(box).anchoredPosition = position;
    Rect(box).sizeDelta = size;
    box->AddComponent<engine::Image>()->color = colour;
    return box;
}

engine::Text* Label(engine::Transform* parent, const std::string& text, int fontSize, glm::vec2 position,
                    glm::vec2 size) {
    engine::GameObject* holder = engine::UIFactory::CreateObject("Label", parent);
    Rect(holder).anchoredPosition = position;
    Rect(holder).sizeDelta = size;
    auto* label = holder->AddComponent<engine::Text>();
    label->text = text;
    label->fontSize = fontSize;
    label->alignment = engine::TextAnchor::MiddleCenter;
    label->color = {0.1f, 0.12f, 0.18f, 1.0f};
    // The text is no pointer target, so a press on a button's caption, which covers the whole
    // button, is left to the box behind it.
    label->raycastTarget = false;
    return label;
}

// With no card up this only clears the reference, so ShowCard can call it first and a repeated
// request replaces the card instead of stacking a second one.
void Dismiss() {
    if (engine::GameObject* card = prompt.Get().Get()) {
        engine::Object::Destroy(card);
    }
    prompt = engine::Ref<engine::GameObject>();
}

void ShowCard() {
    Dismiss();
    // Its own canvas above every scene canvas, kept across scene loads like a system dialogue.
    engine::GameObject* root = engine::UIFactory::CreateObject("StoreReviewPrompt");
    auto* canvas = root->AddComponent<engine::Canvas>();
    canvas->sortingOrder = 30000;
    engine::RectTransform& rect = Rect(root);
    rect.anchorMin = {0.0f, 0.0f};
    rect.anchorMax = {1.0f, 1.0f};
    rect.sizeDelta = {0.0f, 0.0f};
    engine::Object::DontDestroyOnLoad(root);

    engine::GameObject* card =
        Box("Card", &root->transform(), {0.0f, 0.0f}, {520.0f, 260.0f}, {0.97f, 0.97f, 0.95f, 1.0f});
    Label(&card->transform(), "Enjoying " + engine::Application::productName() + "?", 30, {0.0f, 80.0f},
          {500.0f, 44.0f})
        ->fontStyle = engine::FontStyle::Bold;
    Label(&card->transform(), "Tap Rate to review it in the store.", 22, {0.0f, 30.0f}, {500.0f, 36.0f});
    const struct {
        const char* name;
        const char* text;
        float x;
        glm::vec4 colour;
        glm::vec4 textColour;
    } buttons[] = {{"NotNow", "Not now", -120.0f, {0.84f, 0.86f, 0.9f, 1.0f}, {0.1f, 0.12f, 0.18f, 1.0f}},
                   {"Rate", "Rate", 120.0f, {0.2f, 0.5f, 0.95f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}}};
    // The two centres lie 240 apart and each button is 200 wide, which leaves a gap of 40 between
    // them.
    for (const auto& b : buttons) {
        engine::GameObject* button =
            Box(b.name, &card->transform(), {b.x, -70.0f}, {200.0f, 64.0f}, b.colour);
        // The listener holds its own string, and the hub gets the object name, "NotNow" or "Rate",
        // not the caption.
        button->AddComponent<engine::Button>()->onClick.AddListener([answer = std::string(b.name)] {
            NativeServices::Get().Record("StoreReview", "Answer", answer);
            Dismiss();
        });
        engine::Text* label = Label(&button->transform(), b.text, 26, {0.0f, 0.0f}, {200.0f, 64.0f});
        label->color = b.textColour;
        label->fontStyle = engine::FontStyle::Bold;
    }
    // The root is kept rather than the inner card, so that Dismiss takes canvas, card and buttons
    // down together.
    prompt = engine::Ref<engine::GameObject>(root);
}

} // namespace

void StoreReview::RequestReview() {
    NativeServices::Get().Record("StoreReview", "RequestReview");
    if (!engine::Application::isHeadless()) {
        ShowCard();
    }
}

bool StoreReview::IsPromptShown() {
    engine::GameObject* card = prompt.Get().Get();
    // A card already marked for destruction counts as gone.
    return card != nullptr && !card->IsDestroyPending();
}

} // namespace platform
