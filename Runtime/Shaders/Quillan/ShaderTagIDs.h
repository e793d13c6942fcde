#pragma once
// Shader tag ids: the key and value texts of the tags on subshaders and passes become integers
// once, when a shader source is parsed, so that tags are compared and stored as numbers. Texts
// that differ only in the case of ASCII letters (A-Z, a-z; no other byte is folded) are one id:
// "Queue", "QUEUE" and "queue" are the same tag. A new text gets the number of texts held so far
// (0, 1, 2, ...) and is kept as it was first seen.
//
// The map is process-wide, empty at start, grows while shaders are parsed and is emptied by
// CleanupShaderTagIDs at the shader runtime's shut-down (ids then start from 0 again).
//
// Main thread only; the map is not locked.

#include <map>
#include <string_view>

// The tags of a subshader or a pass: key id to value id.
using ShaderTagMap = std::map<int, int>;

// The id of the text, added when new.
int ShaderTagIDFromName(std::string_view name);
// The text of an id as first stored; "<unknown tag>" for an id never handed out (and -1). The
// pointer stays valid until CleanupShaderTagIDs.
const char* GetShaderTagName(int id);
// Empties the map.
void CleanupShaderTagIDs();
