// ProjectMeta: the development project's meta record. It has no fields of its own; only
// SharedUtils::GetMeta() produces it, as a probe that the project's meta file is there.
#pragma once

class ProjectMeta {
public:
    template <class V> void Reflect(V& /*v*/) {}
};
