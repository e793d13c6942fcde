#pragma once
// The player's download self-check: the data folder's "dancers.web" (the dancer bundle as an LZMA
// web file) is requested from its file:// URL as a cached request (version 1). The first run
// streams it through the web request and the web-file loader into the bundle cache, running the
// loaders' per-frame update until the request is done; a later run finds the entry in the cache
// and downloads nothing. Either way the bundle's contained file is then opened from the cache
// entry and its "Dancer" prefab fetched (when the object model is up), and the bundle unloaded.
// A cache entry that does not load (a damaged file) is removed from the cache, with a warning
// naming it, and the bundle is downloaded again from its URL; only when that fails too is the
// check a failure.
// Runs after the engine objects are started.

#include <string>

// cacheFolder: the bundle cache's root for this run; empty keeps the default (the user's cache
// folder). Returns 0 when every step succeeded, 1 after reporting what failed.
int RunDownloadSelfCheck(const std::string& dataFolder, const std::string& cacheFolder = std::string());
