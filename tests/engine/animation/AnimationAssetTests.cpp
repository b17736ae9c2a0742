/*
 * Feeds malformed JSON to the controller and clip parsers and checks that each text yields null
 * and an error naming its fault, then checks what a well-formed clip derives from its keys and
 * events. The refusal tests are tables of a text and a fragment of the expected message, run by
 * one loop. Each test first builds a TestWorld on the test content, because parsing a controller
 * looks up the clips it names and the last test loads assets by path.
 */
#include <gtest/gtest.h>

#include "engine/animation/AnimationClip.h"
#include "tests/engine/animation/AnimationTestRig.h"

using namespace engine;
using animtest::Content;

// Each row has to fail for the reason it is listed under, since the loop checks the message as
// well as the null result. A new row should therefore be valid JSON with one fault, unless it is
// meant to test the parse itself, as the last row is.
TEST(AnimationAssets, BrokenControllersAreRefusedWithTheirFault) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // The fragments are matched case-sensitively and quote the offending name, so rewording a
    // parser message breaks its row. The "Colour" row also has an empty layer list but expects
    // "unknown enumerator", which pins that a bad parameter type is reported ahead of missing
    // layers.
    const Case cases[] = {
        {R"({ "layers": [ ] })", "at least one layer"},
        {R"({ "layers": [ { "states": [ { "name": "A" }, { "name": "A" } ] } ] })", "state 'A'"},
        {R"({ "layers": [ { "defaultState": "B", "states": [ { "name": "A" } ] } ] })", "default state 'B'"},
        {R"({ "layers": [ { "states": [ { "name": "A", "clip": "AnimTest/Missing" } ] } ] })",
         "clip 'AnimTest/Missing' not found"},
        {R"({ "layers": [ { "states": [ { "name": "A" } ],
                            "transitions": [ { "from": "A", "to": "C", "hasExitTime": true } ] } ] })",
         "no state 'C' to go to"},
        {R"({ "layers": [ { "states": [ { "name": "A" } ],
                            "transitions": [ { "from": "Z", "to": "A", "hasExitTime": true } ] } ] })",
         "no state 'Z' to leave"},
        {R"({ "layers": [ { "states": [ { "name": "A" } ], "transitions": [ { "from": "A", "to": "A" } ] } ] })",
         "needs a condition or an exit time"},
        {R"({ "layers": [ { "states": [ { "name": "A" } ], "transitions": [ { "from": "A", "to": "A",
              "conditions": [ { "parameter": "Q", "mode": "If" } ] } ] } ] })",
         "no parameter 'Q'"},
        {R"({ "parameters": [ { "name": "F", "type": "Float" } ],
              "layers": [ { "states": [ { "name": "A" } ], "transitions": [ { "from": "A", "to": "A",
              "conditions": [ { "parameter": "F", "mode": "If" } ] } ] } ] })",
         "'If' does not fit the Float parameter 'F'"},
        {R"({ "parameters": [ { "name": "T", "type": "Trigger" } ],
              "layers": [ { "states": [ { "name": "A" } ], "transitions": [ { "from": "A", "to": "A",
              "conditions": [ { "parameter": "T", "mode": "Greater" } ] } ] } ] })",
         "'Greater' does not fit the Trigger parameter 'T'"},
        {R"({ "parameters": [ { "name": "P", "type": "Bool" }, { "name": "P", "type": "Int" } ],
              "layers": [ { "states": [ { "name": "A" } ] } ] })",
         "parameter 'P'"},
        {R"({ "parameters": [ { "name": "P", "type": "Colour" } ], "layers": [ ] })", "unknown enumerator"},
        {R"({ "layers": [ { "states": [ { "name": "A" } ], "transitions": [ { "from": "Any State",
              "to": "A", "hasExitTime": true } ] } ] })",
         "has no exit time"},
        {R"({ "layers": [ )", "parse"},
    };
    // Must exist before the loop: the "AnimTest/Missing" row is only a fair test when clip lookup
    // works and this one path is absent.
    testkit::TestWorld t(Content());
    for (const Case& c : cases) {
        // Declared inside the loop so that a message left by the previous row cannot satisfy the
        // next one.
        std::string error;
        EXPECT_EQ(AnimatorController::FromJsonText(c.text, error), nullptr) << c.text;
        // Matches a fragment, not the whole message, so the parser may add context such as a layer
        // or state around it.
        EXPECT_NE(error.find(c.expected), std::string::npos) << "got: " << error;
    }
}

TEST(AnimationAssets, BrokenClipsAreRefusedWithTheirFault) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Fragments with escaped quotes require the message to name the JSON field itself: the first
    // curve lacks "property", and the event has a time but no "functionName".
    const Case cases[] = {
        {R"({ "curves": [ { "type": "Image", "keys": [ { "time": 0, "value": 1 } ] } ] })", "\"property\""},
        {R"({ "curves": [ { "type": "Image", "property": "a", "keys": [ ] } ] })", "at least one key"},
        {R"({ "curves": [ { "type": "Image", "property": "a", "keys": [ { "time": -1, "value": 1 } ] } ] })",
         "not negative"},
        {R"({ "events": [ { "time": 0.1 } ] })", "\"functionName\""},
        {R"({ "length": -2 })", "\"length\""},
        {R"({ "loop": "yes" })", "expected boolean"},
        {R"([ 1, 2 ])", "JSON object"},
    };
    testkit::TestWorld t(Content());
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(AnimationClip::FromJsonText(c.text, error), nullptr) << c.text;
        EXPECT_NE(error.find(c.expected), std::string::npos) << "got: " << error;
    }
}

// With no "length" given, the clip lasts until its latest key or event; with one given, that
// length wins and later events are pulled back to it.
TEST(AnimationAssets, ClipsTakeTheirLengthFromTheLastKeyOrEventAndEndEventsAtTheEnd) {
    testkit::TestWorld t(Content());
    std::string error;
    // Keys and events are both listed latest first, so a parser that trusted file order would take
    // 0.2 or 0.1 as the end. The last key is at 0.5 and the last event at 0.75, giving a length of
    // 0.75.
    auto derived = AnimationClip::FromJsonText(R"({ "curves": [ { "type": "T", "property": "p",
        "keys": [ { "time": 0.5, "value": 1 }, { "time": 0.2, "value": 0 } ] } ],
        "events": [ { "time": 0.75, "functionName": "B" }, { "time": 0.1, "functionName": "A" } ] })",
                                               error);
    ASSERT_NE(derived, nullptr) << error;
    EXPECT_FLOAT_EQ(derived->length(), 0.75f);
    // Stops the test here if an event was dropped, before the next line indexes the list.
    ASSERT_EQ(derived->events().size(), 2u);
    EXPECT_EQ(derived->events()[0].functionName, "A") << "sorted by time";

    // The event at 2 s lies beyond the stated 0.5 s, so it is moved to 0.5 and neither discarded
    // nor allowed to stretch the clip.
    auto clipped = AnimationClip::FromJsonText(
        R"({ "length": 0.5, "events": [ { "time": 2, "functionName": "Late" } ] })", error);
    ASSERT_NE(clipped, nullptr) << error;
    EXPECT_FLOAT_EQ(clipped->events()[0].time, 0.5f) << "an event past the end fires at the end";

    // Files load through the resource cache by path.
    auto* fromFile = Resources::Load<AnimationClip>("AnimTest/Pulse");
    ASSERT_NE(fromFile, nullptr);
    EXPECT_FLOAT_EQ(fromFile->length(), 0.5f);
    // The state count belongs to the shared test controller, so adding a state to that content
    // means changing this number too.
    EXPECT_EQ(Resources::Load<AnimatorController>("AnimTest/Test")->layers()[0].states.size(), 8u);
}
