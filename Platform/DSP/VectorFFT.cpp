/*
 * Runs FFTW's real transform behind split arrays and offers plain element-wise loops beside it.
 * Create allocates the buffers and plans over them; Forward interleaves the caller's halves into
 * the input, executes the plan and packs the doubled result back. A process-wide mutex covers
 * planning and destruction but not Forward, which writes the setup's own buffers although it is
 * const.
 */
#include "Platform/DSP/VectorFFT.h"

#include <fftw3.h>

#include <cmath>
#include <mutex>

namespace
{
std::mutex& VectorFFTPlannerLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

std::unique_ptr<RealFFTSetup> RealFFTSetup::Create(unsigned log2n)
{
    if (log2n < 1 || log2n > 24)
        return nullptr;
    std::unique_ptr<RealFFTSetup> setup(new RealFFTSetup());
    setup->m_Size = size_t(1) << log2n;
    // Declared after setup, so on an early return the lock is released before the setup's
    // destructor takes it again; the other order would deadlock, as std::mutex is not recursive.
    std::lock_guard<std::mutex> guard(VectorFFTPlannerLock());
    setup->m_Input = fftwf_alloc_real(setup->m_Size);
    fftwf_complex* output = fftwf_alloc_complex(setup->m_Size / 2 + 1);
    // Stored before the null check, so that the destructor frees whichever buffer was allocated.
    setup->m_Output = output;
    if (setup->m_Input == nullptr || output == nullptr)
        return nullptr;
    setup->m_Plan = fftwf_plan_dft_r2c_1d(static_cast<int>(setup->m_Size), setup->m_Input, output, FFTW_ESTIMATE);
    if (setup->m_Plan == nullptr)
        return nullptr;
    return setup;
}

RealFFTSetup::~RealFFTSetup()
{
    std::lock_guard<std::mutex> guard(VectorFFTPlannerLock());
    if (m_Plan != nullptr)
        fftwf_destroy_plan(static_cast<fftwf_plan>(m_Plan));
    fftwf_free(m_Input);
    fftwf_free(m_Output);
}

void RealFFTSetup::Forward(SplitComplex data) const
{
    const size_t half = m_Size / 2;
    for (size_t k = 0; k < half; ++k)
    {
        m_Input[2 * k] = data.realp[k];
        m_Input[2 * k + 1] = data.imagp[k];
    }
    fftwf_execute(static_cast<fftwf_plan>(m_Plan));
    const fftwf_complex* out = static_cast<const fftwf_complex*>(m_Output);
    data.realp[0] = 2.0f * out[0][0];
    // The DC and Nyquist coefficients of real input have no imaginary part, so both fit in pair 0;
    // for 16 points the Nyquist one is out[8].
    data.imagp[0] = 2.0f * out[half][0];
    for (size_t k = 1; k < half; ++k)
    {
        data.realp[k] = 2.0f * out[k][0];
        data.imagp[k] = 2.0f * out[k][1];
    }
}

void VectorMultiply(const float* a, const float* b, float* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = a[i] * b[i];
}

void VectorComplexToSplit(const float* interleaved, SplitComplex split, size_t pairs)
{
    for (size_t k = 0; k < pairs; ++k)
    {
        split.realp[k] = interleaved[2 * k];
        split.imagp[k] = interleaved[2 * k + 1];
    }
}

void VectorDistance(const float* a, const float* b, float* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = std::sqrt(a[i] * a[i] + b[i] * b[i]);
}

void VectorScalarMultiply(const float* a, float scale, float* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = a[i] * scale;
}
