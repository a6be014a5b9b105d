#include "FreedMemory.h"

#include <malloc.h>

namespace orvane {

void releaseFreedMemory()
{
    malloc_trim(0);
}

void useOneHeap()
{
    mallopt(M_ARENA_MAX, 1);
}

} // namespace orvane
