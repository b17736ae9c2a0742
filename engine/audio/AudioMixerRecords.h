// The records of a mixer file, content/Resources/<path>.mixer.json:
//
//   { "type": "AudioMixer",
//     "fields": {
//       "groups": [ { "name": "Master", "volume": 0 },
//                   { "name": "Music", "parent": "Master", "volume": -3 },
//                   { "name": "SFX", "parent": "Master" } ],
//       "exposedParameters": [ { "name": "MusicVolume", "group": "Music" },
//                              { "name": "SFXVolume", "group": "SFX" } ] } }
//
// Volumes are in decibels (0 = unchanged). A group names its parent by name, and the parent is
// listed before it, so a file cannot describe a loop. An exposed parameter sets its group's volume.
#pragma once

#include <string>
#include <vector>

namespace engine {

struct AudioMixerGroupRecord {
    std::string name;
    std::string parent; // empty: a top group
    float volume = 0.0f;

    template <class V> void Reflect(V& v) {
        v.Field("name", name);
        v.Field("parent", parent);
        v.Field("volume", volume);
    }
};

struct AudioMixerParameterRecord {
    std::string name;
    std::string group;

    template <class V> void Reflect(V& v) {
        v.Field("name", name);
        v.Field("group", group);
    }
};

struct AudioMixerRecord {
    std::vector<AudioMixerGroupRecord> groups;
    std::vector<AudioMixerParameterRecord> exposedParameters;

    template <class V> void Reflect(V& v) {
        v.Field("groups", groups);
        v.Field("exposedParameters", exposedParameters);
    }
};

} // namespace engine
