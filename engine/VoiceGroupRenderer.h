#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace corvane
{

class CorvaneVoice;

/** How the sounding voices are computed. Every path renders each voice exactly as
    CorvaneVoice::renderNextBlock does; the wide paths put the four Vox lanes of two
    (AVX2) or four (AVX-512) voices side by side in one vector. */
enum class VoicePath : int
{
    reference = 0, // one voice at a time, four lanes (SSE2 / NEON / scalar)
    avx2 = 1,      // two voices per pass, eight lanes
    avx512 = 2     // four voices per pass, sixteen lanes
};

class VoiceGroupRenderer
{
public:
    /** Whether this machine (and this build) can run the path. */
    static bool isSupported (VoicePath path) noexcept;
    /** The widest supported path. */
    static VoicePath widest() noexcept;
    static const char* nameOf (VoicePath path) noexcept;

    /** Renders the given voices (in the synthesiser's order) into samples
        [startSample, startSample + numSamples) of the buffer, adding to it. */
    static void render (VoicePath path, CorvaneVoice* const* voices, int numVoices, juce::AudioBuffer<float>& buffer,
                        int startSample, int numSamples) noexcept;

private:
    template <typename Traits>
    static int renderGroup (CorvaneVoice* const* voices, int count, float* const* channels, int numChannels,
                            int startSample, int numSamples) noexcept;

    static int renderGroupAvx2 (CorvaneVoice* const* voices, int count, float* const* channels, int numChannels,
                                int startSample, int numSamples) noexcept;
    static int renderGroupAvx512 (CorvaneVoice* const* voices, int count, float* const* channels, int numChannels,
                                  int startSample, int numSamples) noexcept;
};

} // namespace corvane
