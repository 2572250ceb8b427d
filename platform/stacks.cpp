// Task stacks: one private anonymous mapping per stack, its lowest page made inaccessible.
// Nothing here knows about tasks; the tasks module decides sizes and what runs on them.
#include "platform/stacks.h"

#include <sys/mman.h>
#include <unistd.h>

namespace platform {

bool mapStack(std::size_t bytes, StackRegion& region) {
  region = StackRegion{};
  long pageSize = sysconf(_SC_PAGESIZE);
  std::size_t page = pageSize > 0 ? static_cast<std::size_t>(pageSize) : 4096u;
  if (bytes == 0 || bytes > (std::size_t{1} << 32)) return false;
  std::size_t usable = (bytes + page - 1) / page * page;
  std::size_t total = usable + page;
  void* p = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                 -1, 0);
  if (p == MAP_FAILED) return false;
  if (mprotect(p, page, PROT_NONE) != 0) {
    munmap(p, total);
    return false;
  }
  region.mapping = p;
  region.mapped = total;
  region.low = static_cast<char*>(p) + page;
  region.size = usable;
  return true;
}

void unmapStack(StackRegion& region) {
  if (region.mapping != nullptr) munmap(region.mapping, region.mapped);
  region = StackRegion{};
}

}  // namespace platform
