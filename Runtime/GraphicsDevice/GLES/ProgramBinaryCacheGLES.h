#pragma once
// The program-binary cache: linked GLSL ES programs stored as driver binaries in the folder
// "OrvelShaderCache" of the user's cache folder, and loaded from there on later runs so that
// programs need not be compiled again. Used only where the driver offers program binaries.
//
// One file per program, named by a 32-character key (hexadecimal) that digests the vertex and
// fragment text together with the GL renderer and version strings, so a driver update or another
// GPU never gets a binary it did not make. Contents: the binary format (int32, native order)
// followed by the binary. Files are written through the atomic writer (AtomicFileWriter.h): a
// fresh temporary file and a rename, so a reader never sees half a file and a link at the name is
// replaced, never written through. A file that is short, larger than 64 MB, unreadable (no
// regular file) or rejected by the driver is ignored and rebuilt by the next successful link,
// never trusted. A cache folder that is a symbolic link, or no folder, is refused with a warning
// (once per path), and the cache stays off.
//
// Main thread only (it runs inside program creation).

#include <cstddef>
#include <cstdint>
#include <string>

// Turns the cache on when the driver can use it: off for the renderers "Immersion" and "GC1000",
// when the entry points to get or load a binary are missing, or when the driver lists no binary
// format. Then the cache folder is made (when it cannot be, or it is a link or no folder, the cache
// stays off). True when on.
// Both devices' capability set-up calls it after loading their entry points.
bool InitProgramBinaryCache();
bool IsProgramBinaryCacheEnabled();
// Turns the cache off (device shut-down, tests).
void ShutdownProgramBinaryCache();

// The folder used instead of "<user cache folder>/OrvelShaderCache/" (tests point it at a private
// temporary folder); empty restores the default. Takes effect at the next InitProgramBinaryCache.
void SetProgramBinaryCacheFolderOverride(const std::string& folder);
// The folder in use, ending in '/'; empty while the cache is off.
const std::string& GetProgramBinaryCacheFolder();

// The 32-character key of a program's two texts for the given driver strings.
std::string ComputeProgramBinaryKey(const std::string& vertexText, const std::string& fragmentText,
                                    const std::string& renderer, const std::string& version);
// The key for the current driver (the strings read by InitProgramBinaryCache).
std::string ComputeProgramBinaryKey(const std::string& vertexText, const std::string& fragmentText);

// Splits a cache file's bytes into format and binary. False for a file too short to hold a format
// and at least one byte of binary.
bool ParseProgramBinaryFile(const uint8_t* data, size_t size, uint32_t& format, const uint8_t*& binary,
                            size_t& binaryLength);

// Loads the cached binary of key into program (whose attributes are already bound). True when the
// program linked from it; false (nothing cached, a bad file, a binary the driver refused) means
// compile from source. A refused file is deleted.
bool LoadProgramBinary(unsigned program, const std::string& key);
// Stores the binary of a linked program under key. Failures are silent: the cache is an
// optimisation, and the program works without it.
void StoreProgramBinary(unsigned program, const std::string& key);
