#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>

namespace corvane
{

class CorvaneVoice;

/** How the sounding voices are computed. Every path renders each voice exactly as
    CorvaneVoice::renderNextBlock does; the grouped paths compute several voices per pass,
    one vector per Vox holding that Vox of every voice of the group. */
enum class VoicePath : int
{
    reference = 0,  // the portable path: four voices per Float4 (SSE2 / NEON / scalar)
    avx2 = 1,       // eight voices per eight-lane vector
    avx512 = 2,     // sixteen voices per sixteen-lane vector
    oneVoice = 3    // one voice at a time: the plain render the others are tested against
};

class VoiceGroupRenderer
{
public:
    /** Whether this machine (and this build) can run the path. */
    static bool isSupported (VoicePath path) noexcept;
    /** The widest supported path. */
    static VoicePath widest() noexcept;
    static const char* nameOf (VoicePath path) noexcept;

    /** The name of the environment variable that picks a path, for benchmarks, tests
        and support: "reference", "avx2" or "avx512". */
    static constexpr const char* environmentVariable = "CORVANE_VOICE_PATH";

    struct Choice
    {
        VoicePath path;
        std::string message; // the line to print, empty when nothing was asked for
    };

    /** The path for a value of the environment variable (null or empty: not set) on a
        machine that supports the paths `supported` accepts: the named path, or the widest
        supported one when the machine lacks it or the name is unknown. */
    static Choice choose (const char* value, bool (*supported) (VoicePath));

    /** The path new synthesisers use: the environment variable's choice on this machine,
        otherwise the widest. When the variable is set, the choice is printed on standard
        error, once per process. */
    static VoicePath defaultPath();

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
    static int renderGroupPortable (CorvaneVoice* const* voices, int count, float* const* channels, int numChannels,
                                int startSample, int numSamples) noexcept;
    static int renderGroupAvx512 (CorvaneVoice* const* voices, int count, float* const* channels, int numChannels,
                                  int startSample, int numSamples) noexcept;
};

} // namespace corvane
