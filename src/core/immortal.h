#pragma once
#include <new>

namespace vandrel::detail {

// The one T of the process, made on first use and never destroyed, since
// the allocators' blocks may be freed during exit, after static objects
// are gone. It lives in static storage rather than on the heap: made in
// the middle of a run (an allocator's first use comes with a train's first
// large vector), a heap object would land among the heap's free memory and
// split it, so that the next large vector no longer fits there and takes
// fresh pages.
template <class T>
T& immortal() {
    alignas(T) static unsigned char storage[sizeof(T)];
    static T* const object = ::new (static_cast<void*>(storage)) T;
    return *object;
}

}  // namespace vandrel::detail
