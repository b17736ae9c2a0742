/*
 * Turns a scene or prefab JSON document into live objects in a target scene. Flattener first
 * expands nested prefab instances into one flat list of descriptions with absolute ids.
 * BuildSceneJson then checks that list, creates the objects parents first, adds components, reads
 * their fields and finally resolves the references SceneContext collected. Descriptions point into
 * the parsed documents, which must therefore live until the build ends. Errors are thrown as
 * SceneFileError; one thrown after creation began leaves the objects made so far in the target
 * scene, for the caller to discard.
 */
#include "engine/data/SceneFile.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <unordered_map>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/data/ComponentRegistry.h"

namespace engine {

// Builds the path without checking that the file exists: "Menu" gives scenes/Menu.scene.json under
// the content root.
std::filesystem::path ScenePath(std::string_view sceneName) {
    return World::Require().ContentRoot() / "scenes" / (std::string(sceneName) + ".scene.json");
}

std::filesystem::path PrefabPath(std::string_view resourcePath) {
    return World::Require().ContentRoot() / "Resources" / (std::string(resourcePath) + ".prefab.json");
}

namespace {

// The outermost file is depth 0, so instances at depths 0 to 15 are expanded and one at depth 16
// fails. This is what ends the recursion of a prefab that contains itself.
constexpr int kMaxPrefabNesting = 16;

// Static because JsonPart::Get returns a reference, which needs an object to refer to even when
// the part is unset.
const JsonValue& EmptyJsonObject() {
    static const JsonValue empty = JsonValue::object(); // a constant, not state
    return empty;
}

// A part of a parsed file (a transform, a component's fields) that is read where it lies and copied
// only when a prefab instance or an override has to change it. Copying every part of every object
// (and freeing the copies) was about a fifth of loading a large scene.
class JsonPart {
public:
    // An edited copy wins over the borrowed value, and an unset part reads as an empty object, so
    // callers need no null check.
    const JsonValue& Get() const {
        if (owned) {
            return *owned;
        }
        return borrowed != nullptr ? *borrowed : EmptyJsonObject();
    }
    // `value` must outlive the part (the documents of a build are kept until it ends).
    void Borrow(const JsonValue& value) {
        borrowed = &value;
        owned.reset();
    }
    bool IsUnset() const { return borrowed == nullptr && !owned; }
    // Copies on the first change and leaves the document untouched, since other readers may point
    // into it. On an unset part it starts from an empty object.
    JsonValue& Edit() {
        if (!owned) {
            owned = Get();
        }
        return *owned;
    }

private:
    const JsonValue* borrowed = nullptr;
    std::optional<JsonValue> owned;
};

struct ComponentDesc {
    std::string type;
    // Empty means the file did not say, which an override must be able to tell from false.
    std::optional<bool> enabled;
    JsonPart fields;
};

// One object after flattening. `id` and `parent` are absolute, and an empty `parent` means a root.
struct ObjectDesc {
    std::string id;
    // Label of the file named in error messages; it is swapped for a while when another file
    // overrides the object.
    std::string file;
    std::string name = "GameObject";
    std::string tag = "Untagged";
    int layer = 0;
    bool active = true;
    std::string parent;
    JsonPart transform;
    // Set by the mere presence of "rect", even an empty one, and makes the object be created with
    // a RectTransform.
    bool hasRect = false;
    JsonPart rect;
    std::vector<ComponentDesc> components;
};

// Being noreturn, it can end a function such as Get without a return statement after it.
[[noreturn]] void Fail(const std::string& file, const std::string& object, const std::string& what) {
    if (object.empty()) {
        throw SceneFileError(file + ": " + what);
    }
    throw SceneFileError(file + ": object '" + object + "': " + what);
}

std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw SceneFileError(file.string() + ": cannot be read");
    }
    // One read of the whole file where its size is known; a stream copy went through two buffers.
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (!ec) {
        std::string text(static_cast<std::size_t>(size), '\0');
        in.read(text.data(), static_cast<std::streamsize>(size));
        // gcount is what was really read, so a file that shrank since its size was taken gives a
        // shorter text without padding zeros.
        text.resize(static_cast<std::size_t>(in.gcount()));
        // Nothing after the expected bytes means the text is complete. An empty file passes here
        // too.
        if (in.peek() == std::char_traits<char>::eof()) {
            return text;
        }
        in.clear();
        in.seekg(0); // the file grew meanwhile: read it the slow way
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

JsonValue ParseFile(const std::filesystem::path& file, const std::string& label) {
    try {
        return ParseJson(ReadText(file));
    } catch (const JsonError& e) {
        throw SceneFileError(label + ": " + e.what());
    }
}

// Gives a path relative to the content root with forward slashes, for messages, or the full path
// if no relative one can be made.
std::string Label(const std::filesystem::path& file) {
    std::error_code ec;
    const auto relative = std::filesystem::relative(file, World::Require().ContentRoot(), ec);
    return ec || relative.empty() ? file.string() : relative.generic_string();
}

// Makes every {"ref": id} inside `value` absolute by prefixing the id of the instance it came from.
void PrefixReferences(JsonValue& value, const std::string& prefix) {
    // Ids of the outermost file are absolute already.
    if (prefix.empty()) {
        return;
    }
    if (value.is_object()) {
        // An object counts as a reference when "ref" is its single key; one with more keys is
        // searched as ordinary data. With the prefix "shop/", {"ref": "door"} becomes {"ref":
        // "shop/door"}.
        if (auto it = value.find("ref"); it != value.end() && it->is_string() && value.size() == 1) {
            *it = prefix + it->get<std::string>();
            return;
        }
        for (auto& [key, child] : value.items()) {
            (void)key;
            PrefixReferences(child, prefix);
        }
    } else if (value.is_array()) {
        for (auto& child : value) {
            PrefixReferences(child, prefix);
        }
    }
}

// Merges one level deep: a key in `from` replaces the whole value in `into`. Merging {"position":
// [1,2,3]} keeps an existing "scale" but replaces all three position numbers.
void MergeObject(JsonValue& into, const JsonValue& from) {
    for (const auto& [key, child] : from.items()) {
        into[key] = child;
    }
}

// `from` lies in one of the build's documents: a part that has nothing yet just points at it.
void MergeObject(JsonPart& into, const JsonValue& from) {
    if (into.IsUnset()) {
        into.Borrow(from);
    } else {
        MergeObject(into.Edit(), from);
    }
}

// Only an absent key gives the fallback. A key that is present with a value of the wrong kind
// fails, and a null where a string is wanted counts as wrong.
template <class T>
T Get(const JsonValue& entry, const char* key, T fallback, const std::string& file,
      const std::string& object) {
    auto it = entry.find(key);
    if (it == entry.end()) {
        return fallback;
    }
    try {
        return it->get<T>();
    } catch (const nlohmann::json::exception&) {
        Fail(file, object, std::string("'") + key + "' has the wrong type (" + it->type_name() + ")");
    }
}

// Expands a document and the prefabs it names into `objects`. Flatten calls FlattenInstance for a
// prefab entry, and that calls Flatten again for the prefab's file with a longer id prefix.
class Flattener {
public:
    // In file order, with an instance's objects standing where the instance entry was.
    std::vector<ObjectDesc> objects;
    std::unordered_map<std::string, std::string> aliases; // instance id -> its prefab root's id
    // Held by pointer so that the documents keep their addresses when the vector grows.
    std::vector<std::unique_ptr<JsonValue>> documents;    // the prefab files read so far

    void Flatten(const JsonValue& doc, const std::string& file, const std::string& prefix, int depth) {
        // The key is tested first because operator[] on a const JSON object requires it to exist.
        if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
            Fail(file, "", "expected an object with an \"objects\" array");
        }
        int anonymous = 0;
        const JsonValue& entries = doc["objects"];
        objects.reserve(objects.size() + entries.size()); // descriptions are large; move them once
        for (const JsonValue& entry : entries) {
            if (!entry.is_object()) {
                Fail(file, "", "every entry of \"objects\" must be an object");
            }
            std::string localId = Get<std::string>(entry, "id", "", file, "");
            if (localId.empty()) {
                // Objects without an id get "#0", "#1" and so on, counted per file; the prefix
                // keeps those of two instances apart.
                localId = "#" + std::to_string(anonymous++);
            }
            const std::string id = prefix + localId;
            const std::string parentLocal = Get<std::string>(entry, "parent", "", file, localId);
            // A root keeps an empty parent, without the prefix, because FlattenInstance recognises
            // the roots of a prefab by it.
            const std::string parent = parentLocal.empty() ? std::string() : prefix + parentLocal;
            if (entry.contains("prefab")) {
                FlattenInstance(entry, file, prefix, id, parent, depth);
            } else {
                objects.push_back(Describe(entry, file, prefix, id, parent));
            }
        }
    }

private:
    ObjectDesc Describe(const JsonValue& entry, const std::string& file, const std::string& prefix,
                        const std::string& id, const std::string& parent) {
        ObjectDesc d;
        d.id = id;
        // Id and file are set before ApplyObjectKeys, which uses both in its error messages.
        d.file = file;
        d.parent = parent;
        ApplyObjectKeys(d, entry, prefix);
        if (auto comps = entry.find("components"); comps != entry.end()) {
            if (!comps->is_array()) {
                Fail(file, id, "\"components\" must be an array");
            }
            for (const JsonValue& c : *comps) {
                d.components.push_back(DescribeComponent(c, file, id, prefix));
            }
        }
        return d;
    }

    static ComponentDesc DescribeComponent(const JsonValue& c, const std::string& file, const std::string& id,
                                           const std::string& prefix) {
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
            Fail(file, id, "every component needs a \"type\" name");
        }
        ComponentDesc cd;
        cd.type = c["type"].get<std::string>();
        if (auto e = c.find("enabled"); e != c.end()) {
            if (!e->is_boolean()) {
                Fail(file, id, "component '" + cd.type + "': \"enabled\" must be true or false");
            }
            cd.enabled = e->get<bool>();
        }
        if (auto f = c.find("fields"); f != c.end()) {
            if (!f->is_object()) {
                Fail(file, id, "component '" + cd.type + "': \"fields\" must be an object");
            }
            // The fields of the outermost file need no change and are borrowed. Inside a prefab
            // the references have to be rewritten, so the fields are copied first.
            if (prefix.empty()) {
                cd.fields.Borrow(*f);
            } else {
                JsonValue& fields = cd.fields.Edit();
                fields = *f;
                PrefixReferences(fields, prefix);
            }
        }
        return cd;
    }

    // Uses the current values as fallbacks, so only the keys present in `entry` change anything.
    // That lets it serve first descriptions, instance keys and overrides alike. For correct
    // messages d.file must name the file that `entry` comes from.
    static void ApplyObjectKeys(ObjectDesc& d, const JsonValue& entry, const std::string& /*prefix*/) {
        d.name = Get<std::string>(entry, "name", d.name, d.file, d.id);
        d.tag = Get<std::string>(entry, "tag", d.tag, d.file, d.id);
        d.layer = Get<int>(entry, "layer", d.layer, d.file, d.id);
        d.active = Get<bool>(entry, "active", d.active, d.file, d.id);
        if (auto t = entry.find("transform"); t != entry.end()) {
            if (!t->is_object()) {
                Fail(d.file, d.id, "\"transform\" must be an object");
            }
            MergeObject(d.transform, *t);
        }
        if (auto r = entry.find("rect"); r != entry.end()) {
            if (!r->is_object()) {
                Fail(d.file, d.id, "\"rect\" must be an object");
            }
            d.hasRect = true;
            MergeObject(d.rect, *r);
        }
    }

    // Expands one prefab entry. An instance "shop" of a prefab with the objects "root" and "door"
    // gives "shop/root" and "shop/door"; "shop" itself becomes an alias of "shop/root", so parents
    // and references can still name the instance.
    void FlattenInstance(const JsonValue& entry, const std::string& file, const std::string& prefix,
                         const std::string& id, const std::string& parent, int depth) {
        if (depth >= kMaxPrefabNesting) {
            Fail(file, id, "prefabs nest too deeply (a prefab that contains itself?)");
        }
        const std::string prefabPath = Get<std::string>(entry, "prefab", "", file, id);
        const std::filesystem::path prefabFile = PrefabPath(prefabPath);
        if (!std::filesystem::exists(prefabFile)) {
            Fail(file, id, "prefab '" + prefabPath + "' not found");
        }
        const std::string prefabLabel = Label(prefabFile);
        // Kept for the whole build: the objects' parts point into it.
        documents.push_back(std::make_unique<JsonValue>(ParseFile(prefabFile, prefabLabel)));
        const JsonValue& prefabDoc = *documents.back();
        // Objects from here on belong to this instance; the loops below and ApplyOverride start at
        // it.
        const std::size_t first = objects.size();
        const std::string childPrefix = id + "/";
        Flatten(prefabDoc, prefabLabel, childPrefix, depth + 1);
        ObjectDesc* root = nullptr;
        for (std::size_t i = first; i < objects.size(); ++i) {
            // Objects still without a parent are the prefab's roots. They all go under the
            // instance's parent, and the first becomes the one that the alias, the instance's keys
            // and untargeted overrides mean.
            if (objects[i].parent.empty()) {
                objects[i].parent = parent;
                if (root == nullptr) {
                    // This pointer stays valid because `objects` does not grow again before the
                    // overrides have been applied.
                    root = &objects[i];
                }
            }
        }
        if (root == nullptr) {
            Fail(file, id, "prefab '" + prefabPath + "' has no root object");
        }
        // The root's id is already fully flattened. If the root of "a" is itself an instance "r"
        // with the root "q", both "a" and "a/r" map to "a/r/q", so one lookup is enough.
        aliases[id] = root->id;
        // The instance's own keys override the prefab root; its references are the scene's.
        const std::string savedFile = root->file;
        root->file = file;
        ApplyObjectKeys(*root, entry, prefix);
        root->file = savedFile;
        if (auto overrides = entry.find("overrides"); overrides != entry.end()) {
            if (!overrides->is_array()) {
                Fail(file, id, "\"overrides\" must be an array");
            }
            for (const JsonValue& o : *overrides) {
                ApplyOverride(o, file, prefix, id, childPrefix, first, root);
            }
        }
    }

    // Changes one object of the instance just expanded. `target` is an id as written in the
    // prefab; an empty one means the prefab's root.
    void ApplyOverride(const JsonValue& o, const std::string& file, const std::string& prefix,
                       const std::string& id, const std::string& childPrefix, std::size_t first,
                       ObjectDesc* root) {
        if (!o.is_object()) {
            Fail(file, id, "every override must be an object");
        }
        const std::string target = Get<std::string>(o, "target", "", file, id);
        ObjectDesc* d = nullptr;
        if (target.empty()) {
            d = root;
        } else {
            std::string wanted = childPrefix + target;
            // The target may itself be a nested instance, which has no description of its own; its
            // alias leads to the root object that stands for it.
            if (auto alias = aliases.find(wanted); alias != aliases.end()) {
                wanted = alias->second;
            }
            // Starting at `first` keeps the search within this instance.
            for (std::size_t i = first; i < objects.size(); ++i) {
                if (objects[i].id == wanted) {
                    d = &objects[i];
                    break;
                }
            }
        }
        if (d == nullptr) {
            Fail(file, id, "override target '" + target + "' is not an object of the prefab");
        }
        const std::string savedFile = d->file;
        d->file = file;
        ApplyObjectKeys(*d, o, prefix);
        if (auto comps = o.find("components"); comps != o.end()) {
            if (!comps->is_array()) {
                Fail(file, id, "override \"components\" must be an array");
            }
            for (const JsonValue& c : *comps) {
                // Takes the prefix of the overriding file, not the instance's, so references in an
                // override name objects of that file.
                ComponentDesc over = DescribeComponent(c, file, id, prefix);
                ComponentDesc* existing = nullptr;
                for (ComponentDesc& mine : d->components) {
                    // The type name is the only handle on a component, so the first one of that
                    // type is changed. A type the object lacks is added as a new component.
                    if (mine.type == over.type) {
                        existing = &mine;
                        break;
                    }
                }
                if (existing == nullptr) {
                    d->components.push_back(std::move(over));
                } else {
                    // An override that does not mention "enabled" keeps the prefab's setting.
                    if (over.enabled) {
                        existing->enabled = over.enabled;
                    }
                    // Fields merge key by key: those not named keep the prefab's values, while a
                    // named list or record is replaced whole.
                    MergeObject(existing->fields.Edit(), over.fields.Get());
                }
            }
        }
        d->file = savedFile;
    }
};

// Resolves {"ref": id} fields once every object of the file exists.
class SceneContext final : public JsonContext {
public:
    // Where a reference was found is kept as pointers into the build's descriptions (the message is
    // made only if it fails): copying the file, object and field names for every reference added up.
    struct Pending {
        std::string id;
        std::function<bool(GameObject*)> resolve;
        // These point into Flattener::objects, which must not change from the first field read
        // until the last reference is resolved.
        const ObjectDesc* object;
        const ComponentDesc* component;
        std::string path;

        std::string Where() const { return component->type + (path.empty() ? "" : "." + path); }
    };
    std::vector<Pending> pending;
    // The builder sets this and currentComponent before reading a component, so that OnReference
    // can record where a reference was found.
    const ObjectDesc* currentObject = nullptr;
    const ComponentDesc* currentComponent = nullptr;

    void OnReference(std::string_view id, std::function<bool(GameObject*)> resolve) override {
        // The path is copied because it changes as reading goes on.
        pending.push_back(
            Pending{std::string(id), std::move(resolve), currentObject, currentComponent, path});
    }
};

// Takes exactly three numbers. `key` serves the error message.
glm::vec3 ReadVec3(const JsonValue& v, const ObjectDesc& d, const char* key) {
    if (!v.is_array() || v.size() != 3) {
        Fail(d.file, d.id, std::string("transform '") + key + "' must be 3 numbers");
    }
    glm::vec3 out;
    for (int i = 0; i < 3; ++i) {
        if (!v[static_cast<std::size_t>(i)].is_number()) {
            Fail(d.file, d.id, std::string("transform '") + key + "' must be 3 numbers");
        }
        out[i] = v[static_cast<std::size_t>(i)].get<float>();
    }
    return out;
}

// Keys that are absent leave the transform as it was created.
void ApplyTransform(Transform& t, const ObjectDesc& d) {
    const JsonValue& j = d.transform.Get();
    if (auto p = j.find("position"); p != j.end()) {
        t.localPosition = ReadVec3(*p, d, "position");
    }
    if (auto r = j.find("rotation"); r != j.end()) {
        // Four numbers are a quaternion in the order x, y, z, w, while the constructor here takes
        // w first. It is normalised because written numbers are rarely exactly of unit length.
        if (r->is_array() && r->size() == 4) {
            t.localRotation = glm::normalize(glm::quat(r->at(3).get<float>(), r->at(0).get<float>(),
                                                       r->at(1).get<float>(), r->at(2).get<float>()));
        } else {
            // Three numbers are angles in degrees about x, y and z: [0, 90, 0] becomes a
            // quaternion with w and y near 0.707.
            t.localRotation = glm::quat(glm::radians(ReadVec3(*r, d, "rotation")));
        }
    }
    if (auto s = j.find("scale"); s != j.end()) {
        t.localScale = ReadVec3(*s, d, "scale");
    }
}

void ApplyRect(RectTransform& rect, const ObjectDesc& d) {
    // A copy, because keys are added below and the description is const.
    JsonValue fields = d.rect.Get();
    // Friendlier names used by hand-written files.
    if (auto s = fields.find("size"); s != fields.end()) {
        // Where both names are present, the friendlier one wins.
        fields["sizeDelta"] = *s;
    }
    if (auto p = fields.find("position"); p != fields.end()) {
        fields["anchoredPosition"] = *p;
    }
    JsonContext ctx;
    ctx.path = "rect";
    try {
        detail::JsonReadVisitor visitor{fields, ctx};
        rect.Reflect(visitor);
    } catch (const JsonError& e) {
        Fail(d.file, d.id, e.what());
    }
}

} // namespace

SceneBuild BuildSceneFile(const std::filesystem::path& file, SceneData& target) {
    const std::string label = Label(file);
    if (!std::filesystem::exists(file)) {
        throw SceneFileError(label + ": file not found");
    }
    // The parsed document is a temporary that lives until BuildSceneJson has returned, which is as
    // long as the descriptions point into it.
    return BuildSceneJson(ParseFile(file, label), label, target);
}

// `document` must stay alive and unchanged during the call. The order of the stages matters:
// checks, objects, components, fields, references, each relying on the one before.
SceneBuild BuildSceneJson(const JsonValue& document, const std::string& fileLabel, SceneData& target) {
    Flattener flat;
    flat.Flatten(document, fileLabel, "", 0);

    // Validate everything before the first object exists.
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < flat.objects.size(); ++i) {
        const ObjectDesc& d = flat.objects[i];
        // emplace refuses a key that is already there, which is how a duplicate shows up.
        if (!index.emplace(d.id, i).second) {
            Fail(d.file, d.id, "duplicate object id");
        }
    }
    // Maps an absolute id to its place in flat.objects, or null if there is none. Aliases are
    // tried first, so the id of a prefab instance leads to its root object.
    auto resolveId = [&](const std::string& id) -> const std::size_t* {
        const std::string* key = &id;
        if (!flat.aliases.empty()) {
            if (auto alias = flat.aliases.find(id); alias != flat.aliases.end()) {
                key = &alias->second;
            }
        }
        auto it = index.find(*key);
        return it == index.end() ? nullptr : &it->second;
    };
    for (const ObjectDesc& d : flat.objects) {
        if (!d.parent.empty() && resolveId(d.parent) == nullptr) {
            Fail(d.file, d.id, "parent '" + d.parent + "' not found");
        }
        for (const ComponentDesc& c : d.components) {
            // Checked here so that the loop that adds components can use the result of Find
            // without a test.
            const ComponentType* type = ComponentRegistry::Get().Find(c.type);
            if (type == nullptr) {
                Fail(d.file, d.id, "unknown component type '" + c.type + "'");
            }
            if (!type->create) {
                Fail(d.file, d.id, "component type '" + c.type + "' cannot be added from data");
            }
        }
    }
    // Parent cycles, and every object's depth below its root: each chain is walked up once, up to an
    // object whose depth is known; meeting the walk's own path again is a cycle.
    const std::size_t count = flat.objects.size();
    // Also stands for "depth not known yet" in `depth` and "not visited" in `walkedBy`.
    constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);
    std::vector<std::size_t> parentOf(count, kNoParent);
    for (std::size_t i = 0; i < count; ++i) {
        if (!flat.objects[i].parent.empty()) {
            // Cannot be null, as the loop above has checked that each parent exists.
            parentOf[i] = *resolveId(flat.objects[i].parent);
        }
    }
    std::vector<std::size_t> depth(count, kNoParent);
    std::vector<std::size_t> walkedBy(count, kNoParent);
    std::vector<std::size_t> path;
    for (std::size_t i = 0; i < count; ++i) {
        path.clear();
        std::size_t at = i;
        while (depth[at] == kNoParent) {
            if (parentOf[at] == kNoParent) {
                depth[at] = 0;
                break;
            }
            // Stores the number of the walk, not a flag, so nothing has to be reset between walks.
            // If A's parent is B and B's is A, the walk from A marks both, meets A again with its
            // own number and fails; an object that is its own parent fails the same way.
            if (walkedBy[at] == i) {
                Fail(flat.objects[i].file, flat.objects[i].id, "its parents form a cycle");
            }
            walkedBy[at] = i;
            path.push_back(at);
            at = parentOf[at];
        }
        // The path runs from the start upwards, so going backwards finds each parent's depth
        // known. For C under B under root A the path is C, B; A has depth 0, then B gets 1 and C
        // gets 2.
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            depth[*it] = depth[parentOf[*it]] + 1;
        }
    }

    // Objects are made parents first (in file order within one depth) and each child goes under its
    // parent as soon as it exists: it is then the last root of the scene, so taking it out of the
    // roots is O(1). Creating all objects as roots first made that O(n) per child.
    std::vector<std::size_t> creation(count);
    for (std::size_t i = 0; i < count; ++i) {
        creation[i] = i;
    }
    // Stability is what keeps file order among objects of equal depth.
    std::stable_sort(creation.begin(), creation.end(),
                     [&](std::size_t a, std::size_t b) { return depth[a] < depth[b]; });
    World& world = World::Require();
    SceneBuild build;
    std::vector<GameObject*> built(count, nullptr);
    for (const std::size_t i : creation) {
        const ObjectDesc& d = flat.objects[i];
        GameObject* go = world.CreateGameObject(d.name, &target, d.hasRect);
        go->tag = d.tag;
        go->layer = d.layer;
        go->SetActive(d.active); // no hooks: the target scene is not a loaded one
        // Stored by description index, not creation order, so that `built`, `parentOf` and
        // flat.objects line up.
        built[i] = go;
        if (parentOf[i] != kNoParent) {
            // The parent has a smaller depth, so it has been created already.
            world.Reparent(*go, built[parentOf[i]]);
        }
    }
    build.fileOrder = built;
    // Collected by description index, which gives the roots in file order too.
    for (std::size_t i = 0; i < count; ++i) {
        if (parentOf[i] == kNoParent) {
            build.roots.push_back(built[i]);
        }
    }
    SceneContext ctx;
    ctx.enumsAsNames = true;
    std::vector<std::pair<Component*, const ComponentDesc*>> added;
    for (std::size_t i = 0; i < flat.objects.size(); ++i) {
        const ObjectDesc& d = flat.objects[i];
        GameObject* go = built[i];
        ApplyTransform(go->transform(), d);
        if (d.hasRect) {
            ApplyRect(*go->rectTransform(), d);
        }
        for (const ComponentDesc& c : d.components) {
            Component* component = AddComponentOfType(*go, *ComponentRegistry::Get().Find(c.type));
            if (c.enabled.has_value()) {
                // "enabled" has no effect on a component that is not a Behaviour.
                if (auto* b = dynamic_cast<Behaviour*>(component)) {
                    b->SetEnabled(*c.enabled);
                }
            }
            added.emplace_back(component, &c);
        }
    }
    // Fields once every component exists, so that references can name any of them.
    std::size_t at = 0;
    for (std::size_t i = 0; i < flat.objects.size(); ++i) {
        const ObjectDesc& d = flat.objects[i];
        for (std::size_t k = 0; k < d.components.size(); ++k, ++at) {
            auto [component, desc] = added[at];
            const ComponentType* type = ComponentTypeOf(*component);
            // Skipped before the readFields test, so a component type without configurable fields
            // may still be listed with none or with {}.
            if (desc->fields.Get().empty()) {
                continue;
            }
            if (!type->readFields) {
                Fail(d.file, d.id, "component '" + desc->type + "' has no configurable fields");
            }
            ctx.currentObject = &d;
            ctx.currentComponent = desc;
            // A path left over from the previous component would show up in this one's messages.
            ctx.path.clear();
            try {
                type->readFields(*component, desc->fields.Get(), ctx);
            } catch (const JsonError& e) {
                Fail(d.file, d.id, "component '" + desc->type + "': " + e.what());
            }
        }
    }
    // References come last, once all fields have been read. Their ids are absolute, since prefab
    // fields were prefixed during flattening.
    for (SceneContext::Pending& p : ctx.pending) {
        const std::size_t* targetIndex = resolveId(p.id);
        if (targetIndex == nullptr) {
            Fail(p.object->file, p.object->id, p.Where() + ": dangling reference to '" + p.id + "'");
        }
        // False means the object exists but could not fill the field, for example because it has
        // no component of the field's type.
        if (!p.resolve(built[*targetIndex])) {
            Fail(p.object->file, p.object->id,
                 p.Where() + ": '" + p.id + "' lacks the component this reference needs");
        }
    }
    return build;
}

} // namespace engine
