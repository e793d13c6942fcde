/*
 * Turns one 1,024-sample block of the wave buffer into 512 spectrum magnitudes. The constructor
 * builds the window, the work buffers and the transform through initFFT, then records in m_Usable
 * whether all of them exist. From then on a caller fills the wave buffer, picks a block with
 * setWaveBufferIndex and calls computeFFT, which overwrites the same spectrum buffer each time.
 */
#include "App/Main/FFTManager.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
void* AlignedAllocateFFTBuffer(size_t alignment, size_t size) { return std::aligned_alloc(alignment, size); }
} // namespace

CFFTManager& CFFTManager::sharedInstance()
{
    static CFFTManager instance;
    return instance;
}

CFFTManager::CFFTManager(Allocator allocate) : m_Allocate(allocate != nullptr ? allocate : &AlignedAllocateFFTBuffer)
{
    setWaveBufferIndex(0);
    // Has to run before the spectrum buffer is made, because it sets mFFTLength, that buffer's 512
    // floats.
    initFFT(1024);
    m_WaveBuffer = allocateFloats(waveBufferMaxSize() / 4);
    m_SpectrumBuffer = allocateFloats(mFFTLength);
    m_Usable = m_WaveBuffer != nullptr && m_SpectrumBuffer != nullptr && mSpectrumAnalysis != nullptr &&
               mDspSplitComplex.realp != nullptr && mDspSplitComplex.imagp != nullptr && mWindow != nullptr && mWindowedData != nullptr;
}

CFFTManager::~CFFTManager()
{
    finalizeFFT();
    freeFloats(m_WaveBuffer);
    freeFloats(m_SpectrumBuffer);
}

float* CFFTManager::allocateFloats(size_t count)
{
    // aligned_alloc wants a size that is a multiple of the alignment.
    const size_t bytes = (count * sizeof(float) + 15) & ~size_t(15);
    float* buffer = static_cast<float*>(m_Allocate(16, bytes));
    if (buffer != nullptr)
        std::memset(buffer, 0, bytes);
    return buffer;
}

// Buffers go back through std::free, so an Allocator must hand out memory that free accepts. The
// pointer is nulled through the reference, which makes a second call harmless.
void CFFTManager::freeFloats(float*& buffer)
{
    std::free(buffer);
    buffer = nullptr;
}

void CFFTManager::initFFT(uint32_t n)
{
    mFFTNormFactor = static_cast<float>(1.0 / n);
    mFFTLength = n / 2;
    // The exponent of the transform size, for n a power of two: 1023 has 22 leading zero bits, so
    // 32 - 22 = 10 and 2^10 = 1024.
    mLog2N = 32 - static_cast<uint32_t>(std::countl_zero(n - 1));
    mNumberFrames = n;
    mDspSplitComplex.realp = allocateFloats(mFFTLength);
    mDspSplitComplex.imagp = allocateFloats(mFFTLength);
    mSpectrumAnalysis = RealFFTSetup::Create(mLog2N);
    mWindow = allocateFloats(n);
    mWindowedData = allocateFloats(n);
    if (mWindow != nullptr)
        BlackmanHarris(mWindow, n);
}

void CFFTManager::finalizeFFT()
{
    mSpectrumAnalysis.reset();
    freeFloats(mDspSplitComplex.realp);
    freeFloats(mDspSplitComplex.imagp);
    freeFloats(mWindow);
    freeFloats(mWindowedData);
}

void CFFTManager::BlackmanHarris(float* window, uint32_t n)
{
    const double nf = static_cast<double>(static_cast<float>(n));
    for (uint32_t i = 0; i < n; ++i)
    {
        const double a = static_cast<double>(static_cast<float>(static_cast<double>(static_cast<float>(i)) * 6.283185307179586 / nf));
        window[i] = static_cast<float>((std::cos(a) * -0.48829 + 0.35875) + std::cos(2.0 * a) * 0.14128 + std::cos(3.0 * a) * -0.01168);
    }
}

bool CFFTManager::computeFFT()
{
    const uint32_t blocks = waveBufferMaxSize() / waveBufferBlockSize();
    // 32,768 bytes over 4,096 give 8 blocks. Block 7 starts at sample 7168 and ends at 8191, the
    // last float of the buffer.
    if (!m_Usable || m_WaveBufferIndex < 0 || static_cast<uint32_t>(m_WaveBufferIndex) >= blocks)
        return false;
    const float* source = m_WaveBuffer + static_cast<size_t>(m_WaveBufferIndex) * mNumberFrames;
    // The product goes to mWindowedData, so the wave block keeps its plain samples and can be
    // transformed again.
    VectorMultiply(source, mWindow, mWindowedData, mNumberFrames);
    VectorComplexToSplit(mWindowedData, mDspSplitComplex, mFFTLength);
    mSpectrumAnalysis->Forward(mDspSplitComplex);
    VectorDistance(mDspSplitComplex.realp, mDspSplitComplex.imagp, m_SpectrumBuffer, mFFTLength);
    VectorScalarMultiply(m_SpectrumBuffer, mFFTNormFactor, m_SpectrumBuffer, mFFTLength);
    ++m_Transforms;
    return true;
}
