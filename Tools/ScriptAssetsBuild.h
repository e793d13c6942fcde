#pragma once
// The script assets of the data files: one MonoScript per script class of the game's script module
// (GameScriptClasses.h), naming the class by module, namespace and name. The player binds each to
// its class when it loads it (the data builder runs no managed runtime, so the classes are listed
// by name rather than read from the module).

#include <cstdint>
#include <vector>

class MonoScript;
class Object;
class SerializedFileWriter;
struct GameScriptClass;

// A new script asset for the class of the module (run-time instance ID; text empty, properties
// hash 0, not an editor script). Null (reported) when class 115 is not registered.
MonoScript* MakeScriptAsset(const GameScriptClass& scriptClass, const char* assemblyName);

// Makes the script assets of every class of the game's module, adds them to the writer under local
// IDs from nextLocalID (advanced past them) and appends them to madeObjects, which the caller
// destroys once the file is written. Returns their instance IDs in list order (the scripts that the
// MonoManager lists); empty when none could be made.
std::vector<int> AddGameScriptAssets(SerializedFileWriter& writer, int32_t& nextLocalID,
                                     std::vector<Object*>& madeObjects);
