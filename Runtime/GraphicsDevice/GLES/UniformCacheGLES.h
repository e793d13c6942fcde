#pragma once
// The per-program uniform cache of the GLES programs: one entry of four 32-bit words per uniform
// location, compared bit for bit before every scalar or vector upload, so that a value that did
// not change since the last draw costs no GL call. Every byte starts as 0xFF (a NaN pattern no
// float value compares equal to bit for bit in practice), so the first upload always happens.
// Single 4 x 4 matrices of the main list are cached likewise, sixteen words per location in a
// table of their own; other matrices and arrays are not cached.
//
// A cache belongs to one GL program and is only used while that program is current.

#include <cstdint>

class GpuProgramParameters;
class BuiltinParamValues;
class ConstantBufferSet;

struct UniformCache
{
    uint32_t* entries = nullptr; // count entries of four words, index = location
    int count = 0;
    uint32_t* matrices = nullptr; // matrixCount entries of sixteen words, index = location
    int matrixCount = 0;
};

// Sizes the cache for parameters: 1 + the largest location among the single (not array) vector
// parameters of the main list, the per-object vector slot and the two fog locations (-1 when the
// program has none), and its matrix table for 1 + the largest location among the single 4 x 4
// matrices of the main list and the built-in 4 x 4 matrix slots outside blocks. Frees what the
// cache held before.
void CreateUniformCache(UniformCache& cache, const GpuProgramParameters& parameters, int fogParamsLocation,
                        int fogColorLocation);
void FreeUniformCache(UniformCache& cache);

// Set N components (1..4) of value at location when they differ from the cached ones. isInteger
// sends them as int32 (truncated toward zero, as for int and bool uniforms) instead of floats.
// A location outside the cache (or -1) is not cached: the value is sent each time when the
// location is not -1.
void SetUniform1(UniformCache& cache, bool isInteger, int location, const float* value);
void SetUniform2(UniformCache& cache, bool isInteger, int location, const float* value);
void SetUniform3(UniformCache& cache, bool isInteger, int location, const float* value);
void SetUniform4(UniformCache& cache, bool isInteger, int location, const float* value);
void SetUniformByColumns(UniformCache& cache, bool isInteger, int location, const float* value, int columns);

// Uploads the values of the (finalized) parameters. With a valueStream the values are read from
// it in PrepareValues' layout: a vector is four floats, a matrix or array a float count and that
// many floats; the main list comes first, then each constant buffer's list. The main list's
// scalars, vectors and single 4 x 4 matrices pass the cache; other matrices go to
// glUniformMatrix4fv (a 3 x 3 matrix's upper-left part to glUniformMatrix3fv) uncached. With constantBuffers (the ES 3.0 device's set)
// every constant buffer of the parameters gets its binding point and its values are written into
// the matching buffer (the caller commits the set); without it they are stepped over. Without a
// stream the built-in values come from builtinValues (a vector by its index, a matrix from the
// matrix block) and ordinary parameters are left alone. Returns the stream position just behind
// the values (where the texture bindings start), null without a stream.
const uint8_t* UploadProgramValues(UniformCache& cache, const GpuProgramParameters& parameters,
                                   const BuiltinParamValues* builtinValues, const uint8_t* valueStream,
                                   ConstantBufferSet* constantBuffers);

// glUniformMatrix4fv of one matrix (uncached).
void SetUniformMatrix4(int location, const float* matrix);
// glUniformMatrix4fv of one matrix when it differs from the cached one (a location outside the
// matrix table, or -1 with no call, as for the vectors).
void SetUniformMatrix4Cached(UniformCache& cache, int location, const float* matrix);
