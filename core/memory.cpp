#include "core/memory.hpp"

// Any C library header tells which library this is.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zorvane::core {

void return_free_memory() {
#if defined(__GLIBC__)
    // Every arena, the ones the helper threads of a load or save used included, gives back
    // its free pages, not only the top of the main heap.
    (void)::malloc_trim(0);
#endif
}

}  // namespace zorvane::core
