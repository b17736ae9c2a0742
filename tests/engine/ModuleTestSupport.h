// Helpers of the tests of the engine's dlopen'd modules (the HTTP transport, the video decoder):
// whether a shared object is mapped into this process, and how a forked child reports its verdict.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <link.h>

namespace moduletest {

// True when a shared object whose path contains `fragment` is mapped into this process.
inline bool IsMapped(const char* fragment) {
    struct Search {
        const char* fragment;
        bool found;
    } search{fragment, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name != nullptr &&
                std::string(info->dlpi_name).find(s->fragment) != std::string::npos) {
                s->found = true;
            }
            return 0;
        },
        &search);
    return search.found;
}

// Ends the child with status 0 when `ok`, else prints `what` and ends with status 1.
[[noreturn]] inline void Finish(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "%s\n", what.c_str());
        std::fflush(stderr);
    }
    std::_Exit(ok ? 0 : 1);
}

} // namespace moduletest
