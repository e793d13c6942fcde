#pragma once
// Vector routines in the packed forms the music analyser works in, over FFTW3 (single precision):
// element-wise multiply, complex-to-split conversion, the packed real forward FFT, the vector
// distance and the scalar multiply.
//
// The packed real FFT of n = 2^log2n points works on split data of n / 2 pairs, the even samples
// in realp and the odd ones in imagp (VectorComplexToSplit). Its result replaces them: realp[0]
// holds the DC term, imagp[0] the Nyquist term, and (realp[k], imagp[k]) for k = 1 .. n/2 - 1 the
// k-th coefficient, every value twice the DFT coefficient (sum of x[j] e^(-2 pi i jk / n)).
// Plans are made with FFTW_ESTIMATE, so the same input gives the same bits in every run.

#include <cstddef>
#include <memory>

struct SplitComplex
{
    float* realp = nullptr;
    float* imagp = nullptr;
};

class RealFFTSetup
{
public:
    // Null for log2n outside 1..24 or when FFTW cannot plan. Creation takes a process-wide lock
    // (FFTW's planner is not thread-safe); one thread at a time per setup.
    static std::unique_ptr<RealFFTSetup> Create(unsigned log2n);
    ~RealFFTSetup();
    RealFFTSetup(const RealFFTSetup&) = delete;
    RealFFTSetup& operator=(const RealFFTSetup&) = delete;

    size_t Size() const { return m_Size; }
    // In place on n / 2 pairs of split data.
    void Forward(SplitComplex data) const;

private:
    RealFFTSetup() = default;
    size_t m_Size = 0;
    float* m_Input = nullptr;
    void* m_Output = nullptr; // fftwf_complex[n / 2 + 1]
    void* m_Plan = nullptr;   // fftwf_plan
};

// out[i] = a[i] x b[i].
void VectorMultiply(const float* a, const float* b, float* out, size_t n);
// Pairs (x[2k], x[2k+1]) into realp[k], imagp[k] for k < pairs.
void VectorComplexToSplit(const float* interleaved, SplitComplex split, size_t pairs);
// out[i] = sqrt(a[i]^2 + b[i]^2).
void VectorDistance(const float* a, const float* b, float* out, size_t n);
// out[i] = a[i] x scale.
void VectorScalarMultiply(const float* a, float scale, float* out, size_t n);
