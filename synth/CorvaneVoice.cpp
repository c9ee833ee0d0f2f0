#include "CorvaneVoice.h"

#include "PerformanceControllers.h"

#include "dsp/Float4Lanes.h"
#include "dsp/FloatN.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace corvane
{

void VoiceEnvelope::setParameters (double rate, float attackSeconds, float decaySeconds, float sustain,
                                   float releaseSeconds) noexcept
{
    const auto samples = [rate] (float seconds) { return (float) (rate * (double) seconds); };
    const auto mult = [] (float k, float n) { return n > 0.0f ? std::exp (-k / n) : 0.0f; };

    multiplier[Attack] = mult (attackConstant, samples (attackSeconds));
    offset[Attack] = attackTarget * (1.0f - multiplier[Attack]);

    multiplier[Decay] = mult (decayConstant, samples (decaySeconds));
    offset[Decay] = (sustain - 0.01f) * (1.0f - multiplier[Decay]);

    multiplier[Sustain] = 1.0f;
    offset[Sustain] = 0.0f;

    multiplier[Release] = mult (decayConstant, samples (releaseSeconds));
    offset[Release] = -0.01f * (1.0f - multiplier[Release]);

    sustainLevel = sustain;
}

CorvaneVoice::CorvaneVoice()
{
    for (auto& l : level)
        l = RampedValue (0.0f, levelRampLength);
}

bool CorvaneVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<CorvaneSound*> (sound) != nullptr;
}

void CorvaneVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int)
{
    for (int c = 1; c <= 16; ++c)
        if (isPlayingChannel (c))
            channel = c;

    if (controllers != nullptr)
    {
        const auto& controls = controllers->getControls();
        keyHz = controls.standardTuning ? 0.0 : controls.frequencyOf (midiNoteNumber);
        pitchOffset = controllers->pitchSemitones (channel);

        const float gain = PerformanceControllers::velocityGain (velocity, controls.velocitySensitivity);
        if (gain != velocityGain)
        {
            velocityGain = gain;
            // A silent voice takes the note's level at once; a stolen one glides to it.
            const bool silent = envelope.stage == VoiceEnvelope::Idle || envelope.level == 0.0f;
            for (int n = 0; n < 4; ++n)
            {
                if (silent)
                    level[n].reset (baseLevel[n] * gain);
                else
                    level[n].setTarget (baseLevel[n] * gain);
            }
        }
    }

    if (quenchSeconds > 0.0f)
    {
        quenchSeconds = 0.0f;
        if (haveEnvelopeInputs)
            envelope.setParameters (envelopeInputs.rate, envelopeInputs.attack, envelopeInputs.decay,
                                    envelopeInputs.sustain, envelopeInputs.release);
    }
    envelope.stage = VoiceEnvelope::Attack; // from the present level: a releasing voice restarts smoothly
    bank.reset();
    crossfade.mix = {};
    crossfade.remaining = 0;
    // A new note plays the wave asked for at once.
    std::copy (std::begin (wave), std::end (wave), std::begin (soundingWave));
    waveWaiting = false;
    note = midiNoteNumber;
    bankInputsChanged = true;
    ++laneGeneration;
}

void CorvaneVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        if (envelope.stage != VoiceEnvelope::Idle)
            envelope.stage = VoiceEnvelope::Release;
        return;
    }

    envelope.stage = VoiceEnvelope::Idle;
    envelope.level = 0.0f;
    clearCurrentNote();
}

void CorvaneVoice::quench (float seconds) noexcept
{
    if (envelope.stage == VoiceEnvelope::Idle || seconds <= 0.0f)
        return;
    if (getSampleRate() <= 0.0)
        return stopNote (0.0f, false);

    quenchSeconds = seconds;
    // the release's own curve, over the quench's length (its first step falls by
    // about 1 % of the level at 88.2 kHz: no click)
    const float m = std::exp (-VoiceEnvelope::decayConstant / (float) (getSampleRate() * (double) seconds));
    envelope.multiplier[VoiceEnvelope::Release] = m;
    envelope.offset[VoiceEnvelope::Release] = -0.01f * (1.0f - m);
    envelope.stage = VoiceEnvelope::Release;
}

void CorvaneVoice::setCurrentPlaybackSampleRate (double newRate)
{
    juce::SynthesiserVoice::setCurrentPlaybackSampleRate (newRate);

    if (newRate > 0.0)
    {
        bank.setSampleRate ((float) newRate);
        bankInputsChanged = true;
        ++laneGeneration;
        crossfadeLength = crossfadeLengthAt (newRate);
    }
}

int CorvaneVoice::crossfadeLengthAt (double rate) noexcept
{
    return std::max (1, (int) std::lround (crossfadeSeconds * rate));
}

namespace
{
    /** Every field of the given lanes taken from `from` where mask is set. */
    void takeLanes (VoxLanes<Float4>& into, const VoxLanes<Float4>& from, Float4 mask) noexcept
    {
        constexpr int fields = (int) (sizeof (VoxLanes<Float4>) / sizeof (Float4));
        static_assert (sizeof (VoxLanes<Float4>) == (size_t) fields * sizeof (Float4), "VoxLanes holds only vectors");
        auto* d = reinterpret_cast<Float4*> (&into);
        const auto* s = reinterpret_cast<const Float4*> (&from);
        for (int f = 0; f < fields; ++f)
            d[f] = select (mask, s[f], d[f]);
    }
}

void CorvaneVoice::applySettings (const Settings& s) noexcept
{
    bankInputsChanged = true;
    ++laneGeneration;

    // The exponentials are worth skipping: most blocks bring the same times.
    const EnvelopeInputs in { getSampleRate(), s.attack, s.decay, s.sustain, s.release };
    if (! haveEnvelopeInputs || std::memcmp (&in, &envelopeInputs, sizeof (in)) != 0)
    {
        envelope.setParameters (in.rate, in.attack, in.decay, in.sustain, in.release);
        envelopeInputs = in;
        haveEnvelopeInputs = true;
        if (quenchSeconds > 0.0f && envelope.stage == VoiceEnvelope::Release)
            quench (quenchSeconds); // a quench keeps its length through a change of times
    }

    for (int n = 0; n < 4; ++n)
    {
        baseLevel[n] = s.level[n];
        level[n].setTarget (s.level[n] * velocityGain);
        octave[n] = s.octave[n];

        if (s.wave[n] != wave[n])
        {
            wave[n] = s.wave[n];
            // A silent voice takes it with its next note; a sounding one crossfades to it
            // from its next block on (beginBlock).
            if (isVoiceActive())
                waveWaiting = true;
        }

        semitone[n] = s.semitone[n];
        fineTune[n] = s.fineTune[n];

        int sameOctaveBelow = 0;
        for (int m = 0; m < n; ++m)
            if (octave[m] == octave[n])
                ++sameOctaveBelow;
        detune[n] = 2.0e-6f * (float) sameOctaveBelow;
    }
}

int CorvaneVoice::startWaveChanges() noexcept
{
    waveWaiting = false;
    int started = 0;
    for (int n = 0; n < 4; ++n)
    {
        if (wave[n] == soundingWave[n])
            continue;
        if (crossfade.mix.position[n] < 1.0f)
        {
            // Cutting into a running crossfade would drop the wave fading in (or out) by its
            // share so far: a step. The running one ends first.
            waveWaiting = true;
            continue;
        }

        soundingWave[n] = wave[n];
        started |= 1 << n;

        // The old wave goes on as it was, in the crossfade's lane, and gives way to the new
        // one, which the block's update gives its constants.
        const Float4 lane = Float4 (0.0f, 1.0f, 2.0f, 3.0f) == Float4 ((float) n);
        takeLanes (crossfade.old, bank.getLanes(), lane);
        auto& mix = crossfade.mix;
        mix.position = select (lane, Float4 (0.0f), mix.position);
        mix.step = select (lane, Float4 (1.0f / (float) crossfadeLength), mix.step);
        const Float4 floor (VoxCrossfade<Float4>::powerFloor);
        mix.oldPower = select (lane, floor, mix.oldPower);
        mix.newPower = select (lane, floor, mix.newPower);
        mix.differencePower = select (lane, floor, mix.differencePower);
        crossfade.remaining = crossfadeLength;
        bankInputsChanged = true;
        ++laneGeneration;
    }
    return started;
}

bool CorvaneVoice::beginBlock() noexcept
{
    if (envelope.stage == VoiceEnvelope::Idle)
        return false;

    const int started = waveWaiting ? startWaveChanges() : 0;

    // The oscillator constants change only with the settings, the note or the rate: most
    // blocks (all of them at a host's shortest) need no new ones.
    if (bankInputsChanged)
    {
        bank.updateBlock (note, octave, semitone, fineTune, soundingWave, detune, baseLevel, keyHz, pitchOffset);
        bankInputsChanged = false;
        ++laneGeneration;
    }

    // A wave taken up mid-note starts from the filter states it would have reached by
    // now, not from the old wave's: those would ring out through the new wave's filters
    // for a cycle or more (from a square into Plasma, whose filters differ most, a swell
    // of more than a decibel under fast automation). The old wave goes on with its own.
    for (int n = 0; n < 4; ++n)
        if ((started >> n) & 1)
            bank.settleFilters (n);

    return true;
}

template <typename Oscillators>
CORVANE_VOX_INLINE void CorvaneVoice::renderRunsWith (float* const* channels, int numChannels, int startSample,
                                                     int numSamples, Oscillators&& oscillators) noexcept
{
    ++laneGeneration; // the phases and filters move on outside any voice group

    const Float4 levelTargets (level[0].getTarget(), level[1].getTarget(), level[2].getTarget(), level[3].getTarget());
    // Ramps start only between blocks; one that lands within the block goes on returning its target.
    const bool levelsMoving = levelsRamping();

    // Rendered in short runs, each in four passes over local buffers, so that the
    // oscillator loops have no branches and store nothing the compiler must assume
    // aliases the voice's state: the envelope up to the sample where it may end, the
    // oscillators (crossfaded from their old waves while a wave change's crossfade runs)
    // and levels, then the four-lane sums, four samples at a time.
    constexpr int runLength = 64;
    alignas (16) float run[runLength];
    alignas (16) float envelopeRun[runLength];
    alignas (16) Float4 products[runLength];
    VoxOscillatorBank localBank = bank;
    WaveCrossfade fade = crossfade;
    VoiceEnvelope env = envelope;
    bool finished = false;

    for (int runStart = startSample; runStart < startSample + numSamples && ! finished; runStart += runLength)
    {
        const int n = std::min (runLength, startSample + numSamples - runStart);

        int produced = 0;
        for (; produced < n; ++produced)
        {
            const float e = env.step();
            if (env.stage == VoiceEnvelope::Idle)
            {
                finished = true;
                break;
            }
            envelopeRun[produced] = e;
        }

        // The oscillators and levels also step on the sample on which the envelope ends.
        const int stepped = finished ? produced + 1 : produced;
        const auto levelsAt = [&]
        {
            return levelsMoving ? Float4 (level[0].next(), level[1].next(), level[2].next(), level[3].next())
                                : levelTargets;
        };
        if (fade.remaining > 0)
        {
            // Both waves from the same noise, so the bank's draws go on as without a crossfade.
            auto& lanes = localBank.getLanes();
            auto& seed = localBank.getSeedRef();
            for (int i = 0; i < stepped; ++i)
            {
                const Float4 r = VoxOscillatorBank::draw4 (seed);
                const Float4 o = lanes.next (r);
                const Float4 old = fade.old.next (r);
                products[i] = fade.mix.next (o, old) * levelsAt();
            }
            fade.remaining -= stepped;
        }
        else
        {
            oscillators (localBank, products, stepped);
            for (int i = 0; i < stepped; ++i)
                products[i] = products[i] * levelsAt();
        }

        int i = 0;
        for (; i + 4 <= produced; i += 4)
        {
            const Float4 sums = lanes::sumsOfFour (products[i], products[i + 1], products[i + 2], products[i + 3]);
            (sums * Float4::load (envelopeRun + i) * outputScale).store (run + i);
        }
        for (; i < produced; ++i)
            run[i] = horizontalSum (products[i]) * envelopeRun[i] * outputScale;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* dest = channels[ch] + runStart;
            for (int k = 0; k < produced; ++k)
                dest[k] += run[k];
        }
    }

    bank = localBank;
    crossfade = fade;
    envelope = env;
    if (crossfade.remaining <= 0)
        endCrossfade();

    if (finished)
        clearCurrentNote();
}

namespace
{
    /** The bank's samples one after another. */
    struct SampleBySample
    {
        CORVANE_VOX_INLINE void operator() (VoxOscillatorBank& bank, Float4* out, int count) const noexcept
        {
            // bank.next(), with the top octaves' corrections left out of the loop where no
            // lane needs them.
            auto& lanes = bank.getLanes();
            auto& seed = bank.getSeedRef();
            if (lanes.anyFold())
                for (int i = 0; i < count; ++i)
                    out[i] = lanes.next<true> (VoxOscillatorBank::draw4 (seed));
            else
                for (int i = 0; i < count; ++i)
                    out[i] = lanes.next<false> (VoxOscillatorBank::draw4 (seed));
        }
    };
}

CORVANE_VOX_INLINE void CorvaneVoice::renderRunsBody (float* const* channels, int numChannels, int startSample,
                                                     int numSamples) noexcept
{
    renderRunsWith (channels, numChannels, startSample, numSamples, SampleBySample {});
}

void CorvaneVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (beginBlock())
        renderBegunBlock (outputBuffer.getArrayOfWritePointers(), outputBuffer.getNumChannels(), startSample, numSamples);
}

void CorvaneVoice::renderBegunBlock (float* const* channels, int numChannels, int startSample, int numSamples) noexcept
{
#if CORVANE_VOICE_AVX_ENCODING
    // The same four-lane code, with the three-operand (VEX) encoding where the processor
    // has it: fewer register copies, the same arithmetic to the bit.
    static const bool vex = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx") != 0;
    }();
    if (vex)
    {
        renderRunsVex (channels, numChannels, startSample, numSamples);
        return;
    }
#endif
    renderRunsBody (channels, numChannels, startSample, numSamples);
}

#if CORVANE_VOICE_AVX_ENCODING
__attribute__ ((target ("avx"))) void CorvaneVoice::renderRunsVex (float* const* channels, int numChannels, int startSample,
                                                                  int numSamples) noexcept
{
    renderRunsBody (channels, numChannels, startSample, numSamples);
}

namespace
{
    CORVANE_VOX_INLINE Float8 join (Float4 first, Float4 second) noexcept
    {
        return wide::F8 (__builtin_shufflevector (first.v, second.v, 0, 1, 2, 3, 4, 5, 6, 7));
    }

    CORVANE_VOX_INLINE Float4 firstHalf (Float8 x) noexcept { return __m128 (__builtin_shufflevector (x.v, x.v, 0, 1, 2, 3)); }
    CORVANE_VOX_INLINE Float4 secondHalf (Float8 x) noexcept { return __m128 (__builtin_shufflevector (x.v, x.v, 4, 5, 6, 7)); }

    /** The bank's samples in pairs: a pair's wave shapes (jitter, sine, square and BLEP
        corrections, about two thirds of the work) in one eight-lane vector, the first
        sample in the low half; then each sample's filters in turn. Every lane computes
        what the one-sample step computes, in the same order, and the phase moves on one
        sample at a time in both halves, so the results are the same to the bit. */
    struct TwoSamplesPerVector
    {
        CORVANE_VOX_INLINE void operator() (VoxOscillatorBank& bank, Float4* out, int count) const noexcept
        {
            VoxLanes<Float4>& lanes = bank.getLanes();
            int i = 0;
            if (count >= 2)
            {
                VoxLanes<Float8> pair; // what shape() reads, for both samples
                const auto both = [] (Float4 x) noexcept { return join (x, x); };
                pair.jitterScale = both (lanes.jitterScale);
                pair.isPlasma = both (lanes.isPlasma);
                pair.blepOn = both (lanes.blepOn);
                pair.dt = both (lanes.dt);
                pair.invDt = both (lanes.invDt);
                pair.oneMinusDt = both (lanes.oneMinusDt);
                pair.squareFold = both (lanes.squareFold);
                pair.plasmaFold = both (lanes.plasmaFold);
                const Float8 omega = both (lanes.omega);
                uint64_t& seed = bank.getSeedRef();

                Float8 phase = join (lanes.phase, VoxLanes<Float4>::advanced (lanes.phase, lanes.omega));
                const auto pairs = [&] (auto mayFold)
                {
                    for (; i + 2 <= count; i += 2)
                    {
                        const Float4 r0 = VoxOscillatorBank::draw4 (seed);
                        const Float4 r1 = VoxOscillatorBank::draw4 (seed);
                        pair.phase = phase;
                        const auto w = pair.template shape<decltype (mayFold)::value> (join (r0, r1));
                        out[i] = lanes.finish ({ firstHalf (w.s), firstHalf (w.q), firstHalf (w.blepPart) });
                        out[i + 1] = lanes.finish ({ secondHalf (w.s), secondHalf (w.q), secondHalf (w.blepPart) });
                        phase = VoxLanes<Float8>::advanced (VoxLanes<Float8>::advanced (phase, omega), omega);
                    }
                };
                if (lanes.anyFold())
                    pairs (std::true_type {});
                else
                    pairs (std::false_type {});
                lanes.phase = firstHalf (phase);
            }
            for (; i < count; ++i)
                out[i] = bank.next();
        }
    };
}

__attribute__ ((target ("avx2"))) void CorvaneVoice::renderNextBlockWide (float* const* channels, int numChannels,
                                                                         int startSample, int numSamples) noexcept
{
    if (beginBlock())
        renderBegunBlockWide (channels, numChannels, startSample, numSamples);
}

__attribute__ ((target ("avx2"))) void CorvaneVoice::renderBegunBlockWide (float* const* channels, int numChannels,
                                                                          int startSample, int numSamples) noexcept
{
    renderRunsWith (channels, numChannels, startSample, numSamples, TwoSamplesPerVector {});
}
#endif

} // namespace corvane
