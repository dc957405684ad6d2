#pragma once
// Functions of a shared library that is opened on the first call rather than when the program
// starts, so that libraries the start and the log-in never need cost the start nothing.
//
// LAZY_LIBRARY_FUNCTION(library, name) defines the function `name` itself (the library's
// header gives its type) as one jump through a slot. The slot first holds a resolver with the
// function's own signature: it opens the library, looks the function up, puts it in the slot and
// makes the call. Later calls jump straight into the library. A function of the library that the
// program calls must be listed, or the program does not link.
//
// The jump is written for x86-64; elsewhere the build links such libraries directly.

namespace LazyLibrary {

// Opens the library once per process. Returns false when it cannot be opened.
bool open(const char* soname);

// The address of `name` in the library (its own dependencies included), opening it when needed;
// nullptr when the library cannot be opened or has no such function.
void* find(const char* soname, const char* name);

// As find(), for functions the program cannot do without: a missing one means an installation
// that does not match the program, and the program stops with a message naming it.
void* symbol(const char* soname, const char* name);

template <class F> struct Resolver;
template <class R, class... A> struct Resolver<R(A...)> {
    template <R (**Slot)(A...), const char* Soname, const char* Name>
    static R firstCall(A... args) {
        auto real = reinterpret_cast<R (*)(A...)>(symbol(Soname, Name));
        __atomic_store_n(Slot, real, __ATOMIC_RELEASE);
        return real(args...);
    }
};

} // namespace LazyLibrary

#define LAZY_LIBRARY_FUNCTION(soname, name)                                                      \
    extern "C" {                                                                                 \
    extern decltype(&name) lazy_slot_##name;                                                     \
    }                                                                                            \
    namespace {                                                                                  \
    constexpr char lazy_name_##name[] = #name;                                                   \
    }                                                                                            \
    decltype(&name) lazy_slot_##name = &LazyLibrary::Resolver<decltype(name)>::firstCall<       \
        &lazy_slot_##name, soname, lazy_name_##name>;                                           \
    asm(".pushsection .text\n"                                                                   \
        ".globl " #name "\n"                                                                     \
        ".type " #name ", @function\n" #name ":\n"                                               \
        "\tendbr64\n"                                                                            \
        "\tjmp *lazy_slot_" #name "(%rip)\n"                                                     \
        ".size " #name ", . - " #name "\n"                                                       \
        ".popsection\n");
