#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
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

/** The Vox-major lanes of one synthesiser's voice groups, kept from one block to the next
    while the same voices sound unchanged: at a host's shortest blocks, gathering every
    voice's oscillator fields into vectors anew costs as much as several samples of the
    voices themselves. A group's lanes are taken up again only when its voices are the same,
    in the same order, and none of them has changed since (CorvaneVoice::laneGeneration);
    otherwise they are gathered afresh. The voices' own fields are still brought up to date
    after every block. Audio thread only. */
class VoiceGroupLanes
{
public:
    VoiceGroupLanes() = default;

    /** How many sounding voices the last render computed one at a time, outside any group. */
    int getVoicesRenderedAlone() const noexcept { return voicesAlone; }

private:
    friend class VoiceGroupRenderer;

    static constexpr int maxSlots = 8;
    static constexpr int maxVoicesPerSlot = 16;
    static constexpr size_t poolBytes = 16384; // two groups of 16, four of 8 or eight of 4
    static constexpr size_t bytesPerVoice = 464; // its four Vox's lanes, its level targets

    struct Slot
    {
        int voicesPerVector = 0; // 0: holds nothing
        int count = 0;
        const CorvaneVoice* voices[maxVoicesPerSlot] {};
        uint32_t generations[maxVoicesPerSlot] {};
        int steps[4] {};
        bool levelsRest = false; // no voice's level ramp ran at the end of the last block
    };

    Slot slots[maxSlots];
    int voicesAlone = 0;
    size_t slotBytes = 0; // the room of each slot: the widest group of the path last rendered
    alignas (64) unsigned char pool[poolBytes];

    JUCE_DECLARE_NON_COPYABLE (VoiceGroupLanes)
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
    /** The same, keeping the groups' lanes in `lanes` from one call to the next. */
    static void render (VoicePath path, CorvaneVoice* const* voices, int numVoices, juce::AudioBuffer<float>& buffer,
                        int startSample, int numSamples, VoiceGroupLanes* lanes) noexcept;

private:
    template <typename Traits>
    static int renderGroup (CorvaneVoice* const* voices, int count, float* const* channels, int numChannels,
                            int startSample, int numSamples, VoiceGroupLanes* lanes, int slot) noexcept;

    static int renderGroupAvx2 (CorvaneVoice* const* voices, int count, float* const* channels, int numChannels,
                                int startSample, int numSamples, VoiceGroupLanes* lanes, int slot) noexcept;
    static int renderGroupPortable (CorvaneVoice* const* voices, int count, float* const* channels, int numChannels,
                                int startSample, int numSamples, VoiceGroupLanes* lanes, int slot) noexcept;
    static int renderGroupAvx512 (CorvaneVoice* const* voices, int count, float* const* channels, int numChannels,
                                  int startSample, int numSamples, VoiceGroupLanes* lanes, int slot) noexcept;
};

} // namespace corvane
