#pragma once
// The allocator's policy for the program's large blocks.

namespace quarn::platform {

// Blocks of a mebibyte and more (the images the program reads and answers whole) are mapped on
// their own and given back to the system as soon as they are freed. Left to itself, the allocator
// raises that bound to the largest block freed so far, and large blocks are then carved from, and
// kept in, the heaps of the task threads: after a page had asked for thousands of large images at
// once, the program sometimes stayed a gigabyte larger than before.
void give_large_blocks_back();

}  // namespace quarn::platform
