#pragma once
// CFFTManager: the music analyser. It owns the wave buffer the music reader copies the decoded song
// into (32,768 bytes: 8 blocks of 1,024 mono samples), a Blackman-Harris window and the spectrum
// buffer the scripts read through ReadItem (512 magnitudes, 2,048 bytes). computeFFT windows the
// block waveBufferIndex of the wave buffer, transforms it with the packed real FFT
// (Platform/DSP/VectorFFT.h) and leaves spectrum[k] = 2 |X_k| / 1024 (bin 0 combines the DC and
// Nyquist terms): a constant 1.0 gives the window's coefficients 0.7175, 0.48829, 0.14128, 0.01168
// in bins 0-3.
//
// Every buffer is 16-byte aligned (aligned_alloc) and zero-filled. When any of them or the FFT
// set-up could not be made the analyser is unusable: computeFFT does nothing and answers false,
// and the reader hands out no spectrum. An index outside 0-7 transforms nothing either.
//
// Main thread (the reader's preparation only reads waveBufferBlockSize, fixed at construction).

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Platform/DSP/VectorFFT.h"

class CFFTManager
{
public:
    using Allocator = void* (*)(size_t alignment, size_t size);

    // The one instance of the app, made on first use.
    static CFFTManager& sharedInstance();

    // allocate makes the 16-byte aligned buffers (aligned_alloc; tests give one that fails).
    explicit CFFTManager(Allocator allocate = nullptr);
    ~CFFTManager();
    CFFTManager(const CFFTManager&) = delete;
    CFFTManager& operator=(const CFFTManager&) = delete;

    bool isUsable() const { return m_Usable; }

    float* waveBuffer() const { return m_WaveBuffer; }
    static constexpr uint32_t waveBufferMaxSize() { return 32768; }
    uint32_t waveBufferBlockSize() const { return mNumberFrames * 4; }
    float* spectrumBuffer() const { return m_SpectrumBuffer; }
    uint32_t spectrumBufferSize() const { return mFFTLength * 4; }

    int32_t waveBufferIndex() const { return m_WaveBufferIndex; }
    void setWaveBufferIndex(int32_t index) { m_WaveBufferIndex = index; }

    // Transforms the current block into the spectrum buffer; false (nothing changed) when the
    // analyser is unusable or the index lies outside 0-7.
    bool computeFFT();
    // Transforms done since construction.
    int64_t transformCount() const { return m_Transforms; }

    // The four-term Blackman-Harris window in its periodic form (divisor n), with the rounding
    // steps of single precision: w[0] ~ 0.00006, w[n/2] = 1.
    static void BlackmanHarris(float* window, uint32_t n);

    const float* window() const { return mWindow; }

private:
    void initFFT(uint32_t n);
    void finalizeFFT();
    float* allocateFloats(size_t count);
    void freeFloats(float*& buffer);

    Allocator m_Allocate;
    float* m_WaveBuffer = nullptr;
    float* m_SpectrumBuffer = nullptr;
    std::unique_ptr<RealFFTSetup> mSpectrumAnalysis;
    SplitComplex mDspSplitComplex;
    float mFFTNormFactor = 0.0f;
    uint32_t mNumberFrames = 0;
    uint32_t mFFTLength = 0;
    uint32_t mLog2N = 0;
    float* mWindow = nullptr;
    float* mWindowedData = nullptr;
    int32_t m_WaveBufferIndex = 0;
    bool m_Usable = false;
    int64_t m_Transforms = 0;
};
