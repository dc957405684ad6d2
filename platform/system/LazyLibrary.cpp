/*
 * One process-wide table, guarded by a mutex, maps each soname to its dlopen handle. open, find
 * and symbol all go through handleOf, so each library is opened at most once, and symbol stops the
 * process when a function is missing.
 */
#include "platform/system/LazyLibrary.h"

#include <QHash>
#include <QMutex>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace {

struct OpenedLibraries {
    QMutex mutex;
    QHash<QByteArray, void*> handles; // nullptr: tried and failed
};

OpenedLibraries& opened() {
    static OpenedLibraries libraries;
    return libraries;
}

void* handleOf(const char* soname) {
    OpenedLibraries& libraries = opened();
    const QMutexLocker lock(&libraries.mutex);
    const QByteArray key(soname);
    const auto found = libraries.handles.constFind(key);
    if (found != libraries.handles.cend())
        return found.value();
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    // A failed open is stored as nullptr too, so a library that cannot be opened is not tried
    // again on every call.
    libraries.handles.insert(key, handle);
    return handle;
}

} // namespace

namespace LazyLibrary {

bool open(const char* soname) {
    return handleOf(soname) != nullptr;
}

void* find(const char* soname, const char* name) {
    void* handle = handleOf(soname);
    return handle ? dlsym(handle, name) : nullptr;
}

void* symbol(const char* soname, const char* name) {
    void* address = find(soname, name);
    if (!address) {
        std::fprintf(stderr, "Vantrel: %s has no function %s; reinstall the program's libraries.\n",
                     soname, name);
        std::abort();
    }
    return address;
}

} // namespace LazyLibrary
