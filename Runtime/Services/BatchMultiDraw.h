#pragma once
// SetBatchMultiDraw (one per renderer kind): held and called by orvel_rendering
// (BatchRenderer.cpp); docs/upcalls.md lists who fills it and when.

struct BatchItem;
class VertexChannelBindings;

// The multi-draw routine of a renderer kind (registered by the layer that owns the renderer
// class; an unregistered kind draws its items one by one).
using BatchMultiDrawFunction = void (*)(const BatchItem* items, int count, const VertexChannelBindings& channels);
void SetBatchMultiDraw(int rendererKind, BatchMultiDrawFunction function);
BatchMultiDrawFunction GetBatchMultiDraw(int rendererKind);
