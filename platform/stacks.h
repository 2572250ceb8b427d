// Task stacks: anonymous memory for the private stacks of cooperative tasks, each with one
// unmapped page below it, so that a task that runs off the bottom of its stack stops at once
// with a segmentation fault instead of overwriting whatever lies below.
#pragma once

#include <cstddef>

namespace platform {

// One mapped stack. The usable bytes are [low, low + size); the guard page lies just below low.
struct StackRegion {
  void* low = nullptr;     // lowest usable byte, page aligned; nullptr when not mapped
  std::size_t size = 0;    // usable bytes, a whole number of pages
  void* mapping = nullptr; // start of the whole mapping (the guard page)
  std::size_t mapped = 0;  // bytes of the whole mapping
};

// Maps at least bytes usable bytes (rounded up to whole pages) with a guard page below.
// Returns false, leaving region empty, when the memory cannot be had.
[[nodiscard]] bool mapStack(std::size_t bytes, StackRegion& region);

// Gives a stack back and empties the record. An empty record is left alone.
void unmapStack(StackRegion& region);

}  // namespace platform
