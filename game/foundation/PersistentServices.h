// PersistentServices: the process-wide service objects the session creates when it is first
// touched, as content/project.json lists them ("persistentServices"), in order:
//
//     "persistentServices": [
//         { "name": "FadeSystem", "component": "FadeSystem", "prefab": "Quorvane/FadeSystem/FadeSystem" },
//         { "name": "Quenta", "component": "Quenta", "prefab": "Quorvane/Quenta/Quenta",
//           "onlyIfAbsent": true } ]
//
// Each entry is a prefab under content/Resources whose root carries the registered component
// `component`, which keeps its object alive across scene loads (and destroys a duplicate). The
// session instantiates them by path, so the foundation never names their types; a layer that adds
// a service appends its entry. A program that does not link the entry's layer (a test of a lower
// layer) skips it, with an information line.
#pragma once

#include <string>
#include <vector>

struct PersistentService {
    std::string name;          // the object's name once created
    std::string component;     // the registered component type that makes the service
    std::string prefab;        // resource path of the prefab, without extension
    bool onlyIfAbsent = false; // skipped while a `component` exists anywhere in the loaded scenes

    template <class V> void Reflect(V& v) {
        v.Field("name", name);
        v.Field("component", component);
        v.Field("prefab", prefab);
        v.Field("onlyIfAbsent", onlyIfAbsent);
    }
};

class PersistentServices {
public:
    // The list of the content's project file; empty when there is no project file. A project file
    // that cannot be read, or lists none, is an engine error: no screen could change scene.
    static std::vector<PersistentService> Load();
    // Creates one service: instantiates its prefab as a root object named `service.name`, unless
    // its component type is not in this program, or `onlyIfAbsent` and a component of that type
    // exists anywhere in the loaded scenes (awake or not). A missing prefab, or one whose root lacks
    // the component, is an engine error. True when an object was created.
    static bool Create(const PersistentService& service);
};
