#pragma once
// Two-level segregated fit pools: constant-time allocation and release with immediate
// coalescing over one contiguous block given by the caller. The control structure lives at the
// start of that block. Every link inside a pool is a 32-bit offset from the pool's start, so the
// layout (and its sizes: 3,196 bytes of cost per pool, 4-byte block granularity, 12-byte
// smallest block) is the same on 32- and 64-bit processors.

#include <cstddef>

using tlsf_t = void*;
using tlsf_walker = void (*)(void* ptr, size_t size, int used, void* user);

inline constexpr size_t kTlsfPoolOverhead = 3196;
inline constexpr size_t kTlsfMinBlockSize = 12;
inline constexpr size_t kTlsfMaxBlockSize = size_t(1) << 30;

// Builds a pool over [memory, memory + bytes) and returns its handle (memory), or null when the
// block space would lie outside 12 .. 2^30 bytes. memory must be 4-byte aligned.
tlsf_t tlsf_create(void* memory, size_t bytes);
void tlsf_destroy(tlsf_t pool);
void* tlsf_allocate(tlsf_t pool, size_t size);
void tlsf_release(tlsf_t pool, void* p);
void* tlsf_reallocate(tlsf_t pool, void* p, size_t size);
// 0 when the pool is consistent, otherwise minus the number of failed tests.
int tlsf_check(tlsf_t pool);
// Calls walker for every block from the lowest address up; without a walker prints each block.
void tlsf_walk(tlsf_t pool, tlsf_walker walker, void* user);
// The data size of a block (a multiple of 4, at least the request); 0 for null.
size_t tlsf_block_size(const void* p);
// Nonzero when p looks like a live block of pool: p lies in the pool's block space, its header says
// used, and the block ends inside the pool where the header above agrees that it is used. This is a
// constant-time plausibility test for callers that want to refuse obviously bad pointers before
// tlsf_release; it cannot tell a stale pointer into the data of a live block from a real one.
int tlsf_block_is_used(tlsf_t pool, const void* p);
