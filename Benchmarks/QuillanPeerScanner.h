#pragma once
// The benchmark peer of the Quillan scanner: a flex-generated scanner (QuillanPeerScanner.l) of the
// same tokens, start conditions and values, which copies its text values onto the same kind of
// string stack. Process-wide, one scan at a time; benchmark use only.

#include <cstddef>

#include "Runtime/Shaders/Quillan/QuillanScanner.h"

class StackAllocator;

void QuillanPeerBeginScan(const char* text, size_t length, StackAllocator* strings);
// The next token (the codes of Quillan::Token, single characters, 0 at the end).
int QuillanPeerScanToken();
const Quillan::TokenValue& QuillanPeerTokenValue();
int QuillanPeerLine();
void QuillanPeerEndScan();
