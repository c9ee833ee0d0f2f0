#pragma once

#include "VoxOscillatorBank.h"
#include "dsp/RampedValue.h"

#include <juce_audio_basics/juce_audio_basics.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
 #define CORVANE_VOICE_AVX_ENCODING 1
#else
 #define CORVANE_VOICE_AVX_ENCODING 0
#endif

namespace corvane
{

class PerformanceControllers;

/** The single sound every voice accepts: all notes, all channels. */
class CorvaneSound : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

/** Exponential attack/decay/sustain/release: each step is level = level * multiplier + offset. */
struct VoiceEnvelope
{
    enum Stage : int
    {
        Attack = 0,
        Decay = 1,
        Sustain = 2,
        Release = 3,
        Idle = 4
    };

    static constexpr float attackTarget = 1.08f;
    static constexpr float attackConstant = 2.6026897f;  // ln (1.08 / 0.08)
    static constexpr float decayConstant = 4.6151204f;   // ln (1.01 / 0.01)

    int stage = Idle;
    float level = 0.0f;
    float sustainLevel = 0.0f;
    float multiplier[4] { 0.0f, 0.0f, 1.0f, 0.0f };
    float offset[4] {};

    /** Recomputes the multipliers and offsets from the times (seconds) at the given rate. */
    void setParameters (double rate, float attackSeconds, float decaySeconds, float sustain, float releaseSeconds) noexcept;

    /** Advances one sample and returns the level (0 when idle). */
    float step() noexcept
    {
        switch (stage)
        {
            case Attack:
                level = level * multiplier[Attack] + offset[Attack];
                if (level >= 1.0f) endStage();
                return level;
            case Decay:
                level = level * multiplier[Decay] + offset[Decay];
                if (level <= sustainLevel) endStage();
                return level;
            case Sustain:
                return level;
            case Release:
                level = level * multiplier[Release] + offset[Release];
                if (level <= 0.0f) endStage();
                return level;
            default:
                return 0.0f;
        }
    }

    /** The level has reached the end of its moving stage (attack, decay or release): it
        lands there exactly and the next stage begins. */
    void endStage() noexcept
    {
        switch (stage)
        {
            case Attack: level = 1.0f; stage = Decay; break;
            case Decay: level = sustainLevel; stage = Sustain; break;
            case Release: level = 0.0f; stage = Idle; break;
            default: break;
        }
    }
};

/** One note: four Vox oscillators with smoothed levels under one envelope. */
class CorvaneVoice : public juce::SynthesiserVoice
{
public:
    CorvaneVoice();

    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int pitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    void setCurrentPlaybackSampleRate (double newRate) override;
    using juce::SynthesiserVoice::renderNextBlock;

    /** The per-block settings, already converted to plain values. */
    struct Settings
    {
        float level[4];
        int octave[4];
        int wave[4];
        int semitone[4];
        float fineTune[4];
        float attack, decay, sustain, release;
    };

    void applySettings (const Settings& settings) noexcept;

    /** Brings a sounding voice to silence within `seconds` (All Sound Off): a release of
        that length, kept until the voice's next note, which gets the musician's release
        again. */
    void quench (float seconds) noexcept;

    /** The player's controllers and tuning the voice reads as a note starts (none: 440 Hz
        equal temperament, full level, no bend). */
    void setControllers (const PerformanceControllers* c) noexcept { controllers = c; }
    /** The note's pitch offset in semitones (bend and vibrato), from the next block on. */
    void setPitchOffset (double semitones) noexcept
    {
        if (semitones != pitchOffset)
        {
            pitchOffset = semitones;
            bankInputsChanged = true;
            ++laneGeneration;
        }
    }
    double getPitchOffset() const noexcept { return pitchOffset; }
    /** The MIDI channel of the note (1 ... 16). */
    int getChannel() const noexcept { return channel; }
    /** The note's level for its velocity (1 unless velocity sensitivity is set). */
    float getVelocityGain() const noexcept { return velocityGain; }

    const VoiceEnvelope& getEnvelope() const noexcept { return envelope; }
    const VoxOscillatorBank& getBank() const noexcept { return bank; }
    void setNoiseSeed (uint64_t seed) noexcept { bank.setNoiseSeed (seed); }
    const float* getDetune() const noexcept { return detune; }
    /** Whether a wave change's crossfade runs. */
    bool isCrossfading() const noexcept { return crossfading(); }

    static constexpr int levelRampLength = 256;
    /** A wave changed while the note sounds is crossfaded from the old one over this time:
        short enough to answer the control at once, long enough that the gain's move
        spreads the partials by no more than a few hundred hertz. A change that comes while
        the Vox's crossfade still runs waits for it to end, then the Vox crossfades to the
        wave asked for last: every move of the sound is one whole crossfade between two
        waves, however fast the control moves. */
    static constexpr double crossfadeSeconds = 0.005;
    /** The crossfade's length in samples at a voice rate. */
    static int crossfadeLengthAt (double rate) noexcept;
    static constexpr float outputScale = 0.0625f;

private:
    friend class VoiceGroupRenderer;

    /** The start of every rendered block: false for an idle voice; otherwise brings
        the oscillator constants up to date. */
    bool beginBlock() noexcept;
    /** Whether a Vox's level is still ramping to its target. Ramps start only with new
        settings, between blocks. */
    bool levelsRamping() const noexcept
    {
        return level[0].isRamping() || level[1].isRamping() || level[2].isRamping() || level[3].isRamping();
    }

    /** renderNextBlock for a voice whose block has begun (beginBlock). */
    void renderBegunBlock (float* const* channels, int numChannels, int startSample, int numSamples) noexcept;

    /** A crossfade has run on by this many samples outside the voice's own render. */
    void endCrossfadeSamples (int samples) noexcept
    {
        crossfade.remaining -= samples;
        if (crossfade.remaining <= 0)
            endCrossfade();
    }
    void endCrossfade() noexcept
    {
        crossfade.remaining = 0;
        crossfade.mix = {};
    }

    /** The samples of a block, after beginBlock, added into the channels; the same code
        with the three-operand (VEX) encoding on x86-64 processors with AVX. */
    void renderRunsVex (float* const* channels, int numChannels, int startSample, int numSamples) noexcept;
    void renderRunsBody (float* const* channels, int numChannels, int startSample, int numSamples) noexcept;
    /** The runs of a block, with the oscillators' samples of each run from
        oscillators (bank, out, count). */
    template <typename Oscillators>
    void renderRunsWith (float* const* channels, int numChannels, int startSample, int numSamples,
                         Oscillators&& oscillators) noexcept;

#if CORVANE_VOICE_AVX_ENCODING
    /** renderNextBlock for the voices the wide paths render alone, on processors with
        AVX2: the Vox waves are shaped two samples to an eight-lane vector, the filters
        still run one sample after another. The same results to the bit. */
    void renderNextBlockWide (float* const* channels, int numChannels, int startSample, int numSamples) noexcept;
    void renderBegunBlockWide (float* const* channels, int numChannels, int startSample, int numSamples) noexcept;
#endif

    /** A wave change while the note sounds: the changed Vox's old wave runs on beside the
        new one, from the state it had, and is crossfaded into it. Every path renders it: the
        grouped paths run the old waves as a second vector beside each crossfading Vox. */
    struct WaveCrossfade
    {
        VoxLanes<Float4> old;         // the waves before the change, lane for lane
        VoxCrossfade<Float4> mix;     // per lane, the position, its step and the waves' powers
        int remaining = 0;            // samples until every lane's crossfade has ended
    };

    /** Whether a wave crossfade runs. */
    bool crossfading() const noexcept { return crossfade.remaining > 0; }

    /** Starts the crossfades of the Vox whose wave asked for differs from the one they
        sound, where no crossfade runs; the others wait for theirs to end. Returns the
        Vox started (bit n: Vox n + 1), whose filters the block's update then settles. */
    int startWaveChanges() noexcept;

    VoxOscillatorBank bank;
    RampedValue level[4];
    int octave[4] {};
    int semitone[4] {};
    int wave[4] {};          // as the settings ask
    int soundingWave[4] {};  // as the oscillators play it: the wave a crossfade heads for
    bool waveWaiting = false; // some Vox's wave differs from the one asked for
    float fineTune[4] {};
    float detune[4] {};
    WaveCrossfade crossfade;
    int crossfadeLength = crossfadeLengthAt (88200.0);
    VoiceEnvelope envelope;
    int note = 60;
    int channel = 1;
    double keyHz = 0.0;       // the tuning's frequency for the note; 0: the bank's 440 Hz formula
    double pitchOffset = 0.0; // semitones of bend and vibrato
    float velocityGain = 1.0f;
    float baseLevel[4] {};    // the Vox levels before velocity, from which the detune is computed
    const PerformanceControllers* controllers = nullptr;
    bool bankInputsChanged = true; // since the bank's constants were last brought up to date

    // Moves on whenever the bank's lanes or the level targets change other than by the
    // voice groups' own steps: kept group lanes gathered before are stale.
    uint32_t laneGeneration = 0;

    // The envelope inputs its constants were computed from.
    struct EnvelopeInputs { double rate; float attack, decay, sustain, release; };
    EnvelopeInputs envelopeInputs {};
    bool haveEnvelopeInputs = false;
    float quenchSeconds = 0.0f; // > 0 while a quench's release stands in for the musician's
};

} // namespace corvane
