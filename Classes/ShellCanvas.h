#pragma once
// The show's overlay canvas: after the first level loads, the player puts a screen-overlay UI
// canvas over the stage with a panel at the bottom left and the show's title laid out in it by the
// UI text generator (Runtime/UI, Runtime/IMGUI/Text). The canvas draws after the cameras each
// frame; its batches are built once and kept while nothing changes. The summary's line gives its
// batches and draws.

// After the first level: builds the overlay (skipped, with one line, without the built-in GUI
// shader or font).
void BuildShowOverlay();
// The summary's line, when the overlay was built.
void PrintShowOverlaySummary();
