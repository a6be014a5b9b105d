// Giving freed memory back to the system: a window that held a large picture or thousands of
// thumbnails frees it when it closes, but the C library keeps freed heap for later use unless
// asked to return it, and the program then stays as large as it ever was.
#pragma once

namespace orvane {

// Returns the heap's free pages to the system; cheap, and harmless when there are none.
void releaseFreedMemory();

// One heap for all threads, called first thing in main(): the C library otherwise gives each
// thread that allocates a heap of its own, and what a closed window's threads freed there
// stays with the program. For a program whose threads allocate little while they work.
void useOneHeap();

} // namespace orvane
