#pragma once

#include <dlfcn.h>

namespace testsupport {

// Whether the CAPI library the program loads can be had here; the tests
// that need it are skipped where it cannot.
inline bool CapiLibraryInstalled() {
    void* handle = dlopen("libcapi20.so.3", RTLD_NOW | RTLD_LOCAL);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

}  // namespace testsupport
