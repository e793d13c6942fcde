#pragma once
// Triangle strips over index lists, both ways.
//
// Stripify turns an indexed triangle list into one triangle strip: it links the faces across their
// shared edges, grows strips greedily from the least connected faces, and joins all strips into a
// single strip through degenerate triangles. Every triangle of the list comes back exactly once in
// the strip, with its winding (degenerate input triangles come back as degenerate ones).
//
// The strip readers go the other way: they count the real triangles of a strip and expand it into
// a triangle list, dropping the degenerate triangles and restoring the winding of every second one.
//
// Any thread may stripify: results never depend on earlier calls. Working memory comes from a
// per-thread arena kept between calls (up to 32 MB; more goes back to the heap when the call ends),
// so that repeated calls do not map and unmap fresh pages.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/dynamic_array.h"

// Stripifies index count / 3 triangles (trailing indices are ignored). Clears the output first.
// On success the output holds the single strip and the result is true. The result is false and
// the output empty for no triangles, for an edge that three or more triangles share, for more
// triangles than a face link can name (2^30), and when working memory runs out. Nothing is
// reported: callers decide what a failed stripification means to them.
bool Stripify(const uint32_t* indices, size_t indexCount, std::vector<uint32_t>& output);
bool Stripify(const uint32_t* indices, size_t indexCount, dynamic_array<uint32_t>& output);

// The number of positions i in [0, count - 3] whose indices i, i + 1 and i + 2 are pairwise
// different; 0 for fewer than three indices.
size_t CountTrianglesInStrip(const uint16_t* strip, size_t count);
size_t CountTrianglesInStrip(const uint32_t* strip, size_t count);

// Writes each real triangle of the strip as three indices: (s[i], s[i+1], s[i+2]) at an even
// position i and (s[i+1], s[i], s[i+2]) at an odd one, so that every triangle keeps the winding of
// the first. The destination holds CountTrianglesInStrip × 3 indices.
void ConvertStripToTriangles(const uint16_t* strip, size_t count, uint32_t* destination);
void ConvertStripToTriangles(const uint32_t* strip, size_t count, uint32_t* destination);
void ConvertStripToTriangles16(const uint16_t* strip, size_t count, uint16_t* destination);

// Grows the vector by three indices per real triangle of the strip and expands the strip there.
void AppendStripAsTriangles(const uint16_t* strip, size_t count, std::vector<uint32_t>& triangles);
void AppendStripAsTriangles(const uint32_t* strip, size_t count, std::vector<uint32_t>& triangles);
void AppendStripAsTriangles(const uint16_t* strip, size_t count, dynamic_array<uint32_t>& triangles);
void AppendStripAsTriangles(const uint32_t* strip, size_t count, dynamic_array<uint32_t>& triangles);
