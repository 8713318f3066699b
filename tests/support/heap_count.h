// Counts heap allocations made by the whole process: every operator new and,
// outside a sanitizer build, every malloc, calloc, realloc and aligned
// allocation as well. Link heap_count.cpp into a program to turn it on.
#pragma once

#include <cstdint>

namespace heap {

// Allocations since the process started.
uint64_t allocations();

// True where the C allocator's entry points are counted too; a sanitizer
// build keeps the sanitizer's own allocator and counts operator new alone.
bool countsMalloc();

}  // namespace heap
