// Render textures as assets: a scene names one for a video player's target and for the image that
// shows it, and both get the same texture; unusable files are refused with the reason.
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/data/Resources.h"
#include "engine/data/SceneManager.h"
#include "engine/testing/TestWorld.h"
#include "engine/texture/Texture.h"
#include "engine/ui/RawImage.h"
#include "engine/video/VideoPlayer.h"

using namespace engine;

namespace {

// Loads render textures from a content folder and compares the pointers that come back. The first
// test resolves two component references through a loaded scene, then asks Resources for the same
// path under the base type, the exact type and a wrong type. The second test walks a table of bad
// files and expects null together with one matching log entry. Both build their worlds with the
// same content root.
testkit::TestWorld::Options WithContent() {
    testkit::TestWorld::Options options;
    options.contentRoot = testkit::SourcePath("tests/engine/video/content");
    return options;
}

TEST(RenderTextureAssets, AVideoTargetAndTheImageShowingItShareOneTexture) {
    testkit::TestWorld t(WithContent());
    ASSERT_TRUE(SceneManager::LoadSceneNow("Screen"));
    GameObject* view = GameObject::Find("View");
    ASSERT_NE(view, nullptr);
    RenderTexture* target = view->GetComponent<VideoPlayer>()->targetTexture.Get();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(view->GetComponent<RawImage>()->texture.Get(), target) << "one object for both references";
    EXPECT_EQ(target->width(), 320);
    EXPECT_EQ(target->height(), 180);
    EXPECT_FALSE(target->IsCreated()) << "no pixels until something draws into it";
    // These loads run after the scene has resolved its references, so equality with target shows
    // that a lookup by path returns the object already in use and not a second copy.
    EXPECT_EQ(Resources::Load<Texture>("Targets/Video"), target);
    EXPECT_EQ(Resources::Load<RenderTexture>("Targets/Video"), target);
    EXPECT_TRUE(Resources::Exists("Targets/Video"));
    EXPECT_EQ(Resources::Load<Texture2D>("Targets/Video"), nullptr) << "a render texture is no picture";
}

TEST(RenderTextureAssets, UnusableSizesAreRefusedWithTheReason) {
    struct Case {
        const char* path;
        const char* reason;
    };
    const Case cases[] = {
        {"Targets/Huge", "\"width\" must be between 1 and 4096 (got 5000)"},
        {"Targets/Empty", "\"width\" must be between 1 and 4096 (got 0)"},
        {"Targets/Fraction", "\"width\" must be a whole number"},
        {"Targets/NoHeight", "\"height\" must be a whole number"},
        {"Targets/List", "an object with \"width\" and \"height\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A new world for each case starts with its own log, so the count below covers this file's
        // two loads and nothing from earlier rows.
        testkit::TestWorld t(WithContent());
        EXPECT_EQ(Resources::Load<RenderTexture>(c.path), nullptr);
        EXPECT_EQ(Resources::Load<Texture>(c.path), nullptr) << "the alias finds the same refusal";
        EXPECT_EQ(t.logs().Count(LogLevel::Error, c.reason), 1) << "logged once, then remembered as missing";
    }
}

} // namespace
