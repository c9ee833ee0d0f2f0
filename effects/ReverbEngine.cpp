/*
 * A reverb for mono or stereo float buffers. Input passes through a peak pre-EQ, early-reflection
 * taps, an input diffuser, parallel damped combs plus two modulated lines, an output diffuser, a
 * peak post-EQ and a dry/wet mix; only the mono path runs the pre-delay line. Each setting is a
 * TrackedRamp that advanceRamps moves one sample at a time, recomputing the dependent coefficients
 * only when that ramp moved and setting rampsIdle once all rest, after which stereo blocks switch
 * from per-sample stereoSample to stage-by-stage stereoPiece. prepare must run before process,
 * which returns at once while sampleRate is not positive; type and pre-delay changes wait until
 * applyPendingChanges runs at the start of process or skipSilence. trackSilence and skipSilence
 * let the caller bypass work once the tank has decayed below flushLevel.
 */
#include "ReverbEngine.h"

#include "dsp/DelayOverflow.h"
#include "dsp/Float4Lanes.h"
#include "dsp/FloatN.h"

#include <algorithm>
#include <cmath>

namespace corvane
{

namespace
{
    // The fixed settings the engine runs with.
    constexpr float fixedPreDelayMs = 0.5f;
    // Frequency in Hz, Q, and gain in dB; prepare converts the gain with dbToGain into the linear
    // value Equaliser::design expects.
    constexpr float fixedPreEqHz = 234.39494f, fixedPreEqQ = 0.414103f, fixedPreEqDb = -3.0359249f;
    constexpr float fixedPostEqHz = 5009.8164f, fixedPostEqQ = 0.1f, fixedPostEqDb = 2.871815f;
    // The decay target prepare sets on every call; setDecay can move it afterwards.
    constexpr float preparedDecaySeconds = 10.0f;
    constexpr float fixedDampingHz = 13825.726f;
    constexpr float fixedSpread = 1.0f;
    constexpr float fixedModRateHz = 0.2f;
    constexpr float fixedModDepth = 0.3f;
    constexpr float fixedDiffusion = 0.8f;
    constexpr float fixedErLrMix = 0.6f;
    // Index into typePresets that prepare queues as pendingType, so the switch happens at the next
    // applyPendingChanges.
    constexpr int typeInUse = 1; // Type Two

    // Length in samples of the pre-delay crossfade, e.g. 4096 samples is about 85 ms at 48000 Hz.
    constexpr int preDelayCrossfade = 4096;

    // Delays in seconds, multiplied by the sample rate in setType; the gains alternate in sign
    // lane by lane.
    const Float4 outputDiffuserDelays { 0.00938f, 0.011f, 0.00938f, 0.011f };
    const Float4 outputDiffuserGains { -0.6f, 0.6f, -0.6f, 0.6f };
    // The right combs use the left delay plus this many seconds, e.g. 0.00043 s is 20.64 samples
    // at 48000 Hz.
    constexpr float rightCombOffsetSeconds = 0.00043f;

    // Added to the modulation rate in Hz by updateModulationRate so each lane of each line gets
    // its own LFO rate; the B offsets are the A offsets in reverse lane order.
    const Float4 modRateOffsetA { -0.02f, -0.01f, 0.0f, 0.01f };
    const Float4 modRateOffsetB { 0.01f, 0.0f, -0.01f, -0.02f };
    // Added after the depth has been scaled to samples in updateModulationDepth, so these offsets
    // are in samples; B is A in reverse lane order.
    const Float4 modDepthOffsetA { -0.05f, -0.03f, 0.0f, -0.02f };
    const Float4 modDepthOffsetB { -0.02f, 0.0f, -0.03f, -0.05f };

    // Decibels to linear amplitude, e.g. 1 dB gives about 1.122 and -6 dB about 0.501.
    float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }

    // Rounds up so the line holds at least that many seconds, e.g. 0.1 s at 48000 Hz gives 4800
    // frames.
    int capacityFor (double seconds, float sr) { return (int) std::ceil (seconds * (double) sr); }

    /** The alternating dB offset of left early-reflection tap j (0 to 19). */
    float leftTapOffsetDb (int j)
    {
        // Even taps are cut and odd taps boosted, the size growing with j: tap 0 gives -2.8 dB,
        // tap 1 about +2.826 dB, tap 19 +3.3 dB.
        const float sign = (j % 2 == 0) ? -1.0f : 1.0f;
        return sign * (2.8f + (float) j * 0.5f / 19.0f);
    }

    Float4 lanesOf (const float* v) { return Float4 (v[0], v[1], v[2], v[3]); }

    /** Lanes 1 and 3 from a, lanes 0 and 2 from b. */
    Float4 oddFromFirst (Float4 a, Float4 b) noexcept
    {
        // Comparing with zero builds the lane mask { false, true, false, true }; select takes a
        // where the mask is true.
        const Float4 odd = Float4 (0.0f, 1.0f, 0.0f, 1.0f) != Float4 (0.0f);
        return select (odd, a, b);
    }

    /** Lane 3 from a, lanes 0 to 2 from b. */
    Float4 lastFromFirst (Float4 a, Float4 b) noexcept
    {
        // Mask true only in lane 3.
        const Float4 last = Float4 (0.0f, 0.0f, 0.0f, 1.0f) != Float4 (0.0f);
        return select (last, a, b);
    }
}

// Type One: a smaller, brighter room. Type Two: the hall the plug-in uses.
// Type Three: a short, sparse plate-like space.
const ReverbEngine::TypePreset ReverbEngine::typePresets[3] = {
    { 5,
      { { 0.0031f, 0.0119f, 0.0142f, 0.0183f }, { 0.0201f, 0.0228f, 0.0297f, 0.0331f }, { 0.0376f, 0.0398f, 0.0415f, 0.0442f },
        { 0.0467f, 0.0489f, 0.0513f, 0.0538f }, { 0.0561f, 0.0592f, 0.0f, 0.0f } },
      { { 0.812f, 0.688f, 0.561f, 0.463f }, { 0.422f, 0.371f, 0.318f, 0.297f }, { 0.251f, 0.233f, 0.219f, 0.204f },
        { 0.188f, 0.171f, 0.162f, 0.149f }, { 0.137f, 0.121f, 0.0f, 0.0f } },
      { 0.0089f, 0.0251f, 0.0089f, 0.0251f },
      { -0.68f, 0.68f, -0.68f, 0.68f },
      5,
      { { 0.041233f, 0.044122f, 0.049731f, 0.055711f }, { 0.061903f, 0.067541f, 0.073449f, 0.079717f },
        { 0.086023f, 0.091831f, 0.098669f, 0.104539f }, { 0.110891f, 0.116871f, 0.123607f, 0.129703f },
        { 0.136957f, 0.143189f, 0.149717f, 0.156779f } },
      0.1f,
      { 0.0181f, 0.0184f, 0.0187f, 0.0191f } },
    { 5,
      { { 0.0043f, 0.0215f, 0.0225f, 0.0268f }, { 0.0270f, 0.0298f, 0.0458f, 0.0485f }, { 0.0572f, 0.0587f, 0.0595f, 0.0612f },
        { 0.0707f, 0.0708f, 0.0726f, 0.0741f }, { 0.0753f, 0.0797f, 0.0f, 0.0f } },
      { { 0.741f, 0.704f, 0.491f, 0.379f }, { 0.380f, 0.346f, 0.289f, 0.272f }, { 0.192f, 0.193f, 0.217f, 0.181f },
        { 0.180f, 0.181f, 0.176f, 0.142f }, { 0.167f, 0.134f, 0.0f, 0.0f } },
      { 0.0126f, 0.0373333f, 0.0126f, 0.0373333f },
      { -0.707f, 0.707f, -0.707f, 0.707f },
      5,
      { { 0.051043f, 0.054671f, 0.061655f, 0.069138f }, { 0.076848f, 0.083923f, 0.091315f, 0.099161f },
        { 0.107052f, 0.114308f, 0.122834f, 0.130181f }, { 0.138118f, 0.145601f, 0.154036f, 0.161655f },
        { 0.170726f, 0.178526f, 0.186689f, 0.195533f } },
      0.1f,
      { 0.0223f, 0.0227f, 0.0229f, 0.0233f } },
    { 2,
      { { 0.0017f, 0.0052f, 0.0079f, 0.0113f }, { 0.0138f, 0.0171f, 0.0197f, 0.0226f }, {}, {}, {} },
      { { 0.902f, 0.776f, 0.651f, 0.548f }, { 0.463f, 0.391f, 0.327f, 0.274f }, {}, {}, {} },
      { 0.0047f, 0.0143f, 0.0047f, 0.0143f },
      { -0.75f, 0.75f, -0.75f, 0.75f },
      4,
      { { 0.029411f, 0.031627f, 0.035567f, 0.039979f }, { 0.044497f, 0.048611f, 0.052859f, 0.057373f },
        { 0.061961f, 0.066151f, 0.071089f, 0.075331f }, { 0.079949f, 0.084263f, 0.089137f, 0.093553f }, {} },
      0.1f,
      { 0.0127f, 0.0131f, 0.0134f, 0.0139f } },
};

//==============================================================================
void ReverbEngine::Equaliser::design (float sr) noexcept
{
    // The floor on Q keeps alpha = sin(w0) / (2Q) finite when q is zero or negative.
    const double f = frequency.value, qv = q.value > 1.0e-6f ? q.value : 1.0e-6f;
    BiquadDesign d;
    // The high- and low-pass designs use only the frequency; q and gain matter only for the
    // shelves and the peak.
    if (eqType == highPass)
        d = BiquadDesign::butterworthHighPass (f, sr);
    else if (eqType == lowPass)
        d = BiquadDesign::butterworthLowPass (f, sr);
    else
    {
        // A is the square root of the linear gain, so the shelf or peak gain comes out as A
        // squared, the gain itself; a negative gain is treated as 0.
        const double A = std::sqrt ((double) (gain.value > 0.0f ? gain.value : 0.0f));
        // Normalised angular frequency, e.g. 1000 Hz at 48000 Hz gives about 0.1309 rad.
        const double w0 = 6.283185307179586476925 * f / sr;
        const double cw = std::cos (w0), alpha = std::sin (w0) / (2.0 * qv);
        // The slope term shared by the shelf numerator and denominator, added in b0 and a0 and
        // subtracted in b2 and a2.
        const double sA = 2.0 * std::sqrt (A) * alpha;
        double b0, b1, b2, a0, a1, a2;
        if (eqType == lowShelf)
        {
            b0 = A * ((A + 1) - (A - 1) * cw + sA);
            b1 = 2 * A * ((A - 1) - (A + 1) * cw);
            b2 = A * ((A + 1) - (A - 1) * cw - sA);
            a0 = (A + 1) + (A - 1) * cw + sA;
            a1 = -2 * ((A - 1) + (A + 1) * cw);
            a2 = (A + 1) + (A - 1) * cw - sA;
        }
        else if (eqType == highShelf)
        {
            b0 = A * ((A + 1) + (A - 1) * cw + sA);
            b1 = -2 * A * ((A - 1) + (A + 1) * cw);
            b2 = A * ((A + 1) + (A - 1) * cw - sA);
            a0 = (A + 1) - (A - 1) * cw + sA;
            a1 = 2 * ((A - 1) - (A + 1) * cw);
            a2 = (A + 1) - (A - 1) * cw - sA;
        }
        else
        {
            // Keeps alpha / Ad finite when the gain has been clamped to zero.
            const double Ad = A > 1.0e-9 ? A : 1.0e-9;
            b0 = 1 + alpha * Ad;
            b1 = -2 * cw;
            b2 = 1 - alpha * Ad;
            a0 = 1 + alpha / Ad;
            a1 = -2 * cw;
            a2 = 1 - alpha / Ad;
        }
        // Dividing through by a0 leaves the stored form with a leading denominator of 1.
        d.b0 = b0 / a0;
        d.b1 = b1 / a0;
        d.b2 = b2 / a0;
        d.a1 = a1 / a0;
        d.a2 = a2 / a0;
    }
    filter.setCoefficients (Biquad4Coefficients::fromDesign (d));
}

void ReverbEngine::Equaliser::advance (float sr) noexcept
{
    // Each advance() runs into its own bool before the test, so all three ramps move every sample
    // even when an earlier one already changed; design runs at most once per call.
    const bool f = frequency.advance(), qq = q.advance(), g = gain.advance();
    if (f || qq || g || typeChanged)
    {
        // typeChanged forces one redesign even when no ramp moves, as prepare needs after it sets
        // the EQ type.
        design (sr);
        typeChanged = false;
    }
}

//==============================================================================
ReverbEngine::ReverbEngine()
{
    // setVectorLanes (16) asks for the widest width and is cut down to what the processor
    // supports.
    restoreCreationState();
    setVectorLanes (16);
}

void ReverbEngine::setVectorLanes (int lanes) noexcept
{
    // Rounds the request down to 16, 8 or 4 and then caps it by the processor, e.g. 12 gives 8,
    // and 16 on an AVX2-only machine also gives 8.
    const int widest = widestLanesSupported();
    wideLanes = lanes >= 16 ? 16 : (lanes >= 8 ? 8 : 4);
    wideLanes = wideLanes < widest ? wideLanes : widest;
}

void ReverbEngine::restoreCreationState() noexcept
{
    // Puts every setting back to its constructed value; decay starts at 1.3 s and ramps toward 2.0
    // s.
    preDelay = TrackedRamp (0.01f);
    preEq = Equaliser();
    postEq = Equaliser();
    preEq.eqType = postEq.eqType = peak;
    decay = TrackedRamp (1.3f);
    decay.ramp.setTarget (2.0f);
    damping = TrackedRamp (0.8f);
    spread = TrackedRamp (0.7f);
    modRate = TrackedRamp (0.2f);
    modDepth = TrackedRamp (0.25f);
    diffusion = TrackedRamp (1.0f);
    erLrMix = TrackedRamp (0.5f);
    mix = TrackedRamp (0.5f);

    type = 0;
    pendingType = 0;
    activeTap = 0;
    crossfadeCounter = 0;
    modulatedA.resetLfo();
    modulatedB.resetLfo();
    dryGain = 1.0f;
    wetGain = 0.0f;
    // -1 differs from the starting mix of 0.5, so the next updateMixGains recomputes the gains
    // instead of keeping the 1 and 0 set here.
    mixForGains = -1.0f;
    // Forces the next samples through advanceRamps so the ramps set here start moving.
    rampsIdle = false;
}

void ReverbEngine::prepare (float sr)
{
    // Lines are reallocated only when the rate changes; a repeat call at the same rate keeps the
    // tank and only sets the targets below again.
    if (sr != sampleRate)
    {
        // Delays, feedback gains and ramps in progress all belong to the old rate:
        // start again from the engine as it was built.
        if (sampleRate > 0.0f)
            restoreCreationState();

        sampleRate = sr;
        // Each line gets a fixed length in seconds at the new rate; longestLine, the largest of
        // these capacities, is how long trackSilence waits before clearing the tank.
        preDelayLine.allocate (capacityFor (0.31, sr));
        early.allocate (capacityFor (0.08, sr));
        inputDiffuser.allocate (capacityFor (0.1, sr));
        outputDiffuser.allocate (capacityFor (0.1, sr));
        for (int i = 0; i < maxCombs; ++i)
        {
            combsL[i].allocate (capacityFor (0.196, sr));
            combsR[i].allocate (capacityFor (0.196, sr));
        }
        modulatedA.allocate (capacityFor (0.5, sr));
        modulatedB.allocate (capacityFor (0.5, sr));
        longestLine = std::max ({ preDelayLine.getCapacity(), early.capacity, inputDiffuser.getCapacity(),
                                  outputDiffuser.getCapacity(), combsL[0].getCapacity(), modulatedA.getCapacity() });

        // The pre-delay line starts at the setting's value as it is now.
        const float d = preDelay.ramp.getTarget() / 1000.0f * sr;
        // Both taps start at the current pre-delay target, converted from ms to samples (10 ms at
        // 48000 Hz is 480), with tap 0 fully on and no crossfade running.
        tapDelay[0] = tapDelay[1] = Float4 (d);
        activeTap = 0;
        tapGain[0] = Float4 (1.0f);
        tapGain[1] = Float4 (0.0f);
        crossfadeCounter = 0;
        // A zero delay lets preDelayProcess skip reading the line.
        passThrough = (d == 0.0f);

        // setType rescales every delay to the new rate and clears the tank; the update calls
        // recompute the rate-dependent coefficients from the current setting values.
        setType (type);
        updateFeedback();
        updateDamping();
        updateModulationRate();
        updateModulationDepth();
    }

    // The targets below are set on every prepare and ramp from the current values; the pre-delay
    // change is applied by the snap and crossfade in applyPendingChanges rather than by ramping.
    preDelay.ramp.setTarget (fixedPreDelayMs);
    preEq.eqType = peak;
    preEq.typeChanged = true;
    preEq.frequency.ramp.setTarget (fixedPreEqHz);
    preEq.q.ramp.setTarget (fixedPreEqQ);
    preEq.gain.ramp.setTarget (dbToGain (fixedPreEqDb));
    postEq.eqType = peak;
    postEq.typeChanged = true;
    postEq.frequency.ramp.setTarget (fixedPostEqHz);
    postEq.q.ramp.setTarget (fixedPostEqQ);
    postEq.gain.ramp.setTarget (dbToGain (fixedPostEqDb));
    decay.ramp.setTarget (preparedDecaySeconds);
    damping.ramp.setTarget (fixedDampingHz);
    spread.ramp.setTarget (fixedSpread);
    modRate.ramp.setTarget (fixedModRateHz);
    modDepth.ramp.setTarget (fixedModDepth);
    diffusion.ramp.setTarget (fixedDiffusion);
    erLrMix.ramp.setTarget (fixedErLrMix);
    pendingType = typeInUse;
    // Sends processing back to the per-sample path until every new target has been reached.
    rampsIdle = false;
}

void ReverbEngine::setDecay (float seconds)
{
    decay.ramp.setTarget (seconds);
    // A new target can only clear rampsIdle, never set it; setting a target equal to a resting
    // value leaves it true.
    rampsIdle = rampsIdle && ! decay.ramp.isRamping();
}

void ReverbEngine::setMix (float m)
{
    mix.ramp.setTarget (m);
    rampsIdle = rampsIdle && ! mix.ramp.isRamping();
}

//==============================================================================
void ReverbEngine::setType (int newType) noexcept
{
    // Clamps the type to 0 to 2.
    type = newType < 0 ? 0 : (newType > 2 ? 2 : newType);
    const auto& p = typePresets[type];
    const Float4 sr (sampleRate);

    Float4 erDelays[maxErGroups];
    for (int g = 0; g < maxErGroups; ++g)
    {
        const bool used = g < p.numErGroups;
        // Delays become samples; groups beyond numErGroups get zero delays and gains.
        erDelays[g] = used ? lanesOf (p.erDelay[g]) * sr : Float4 (0.0f);
        erGainsR[g] = used ? lanesOf (p.erGain[g]) : Float4 (0.0f);
        // The mono gains are the right gains raised by 1 dB, about 1.122 times.
        erGainsMono[g] = erGainsR[g] * dbToGain (1.0f);
    }
    // setTaps clamps the delays to the early buffer and reports only lane 0 if it overshoots.
    early.setTaps (erDelays, p.numErGroups);
    updateLeftErGains();

    inputDiffuser.setDelay (lanesOf (p.inputDiffuserDelay) * sr);
    inputDiffuser.setGains (lanesOf (p.inputDiffuserGain));
    outputDiffuser.setDelay (outputDiffuserDelays * sr);
    outputDiffuser.setGains (outputDiffuserGains);

    for (int i = 0; i < maxCombs; ++i)
    {
        const Float4 d = i < p.numCombs ? lanesOf (p.combDelay[i]) : Float4 (0.0f);
        combsL[i].setDelay (d * sr);
        // Unused combs get only the right offset as their delay, but every processing loop stops
        // at numCombs so they never run.
        combsR[i].setDelay ((d + rightCombOffsetSeconds) * sr);
    }
    // The signs alternate lane by lane, so summing a line's four lanes mixes them with alternating
    // polarity.
    combOutputGain = Float4 (p.combGain, -p.combGain, p.combGain, -p.combGain);
    modulatedA.setDelay (lanesOf (p.modulatedDelay) * sr);
    modulatedB.setDelay (lanesOf (p.modulatedDelay) * sr);

    updateFeedback();

    // A new type starts from an empty tank.
    clearTank();
}

void ReverbEngine::reset() noexcept
{
    // Only the signal state is cleared; settings, ramps, taps and LFO phases stay as they are.
    clearTank();
}

void ReverbEngine::clearTank() noexcept
{
    // Every delay line and filter state is zeroed and the silence tracking restarts as silent;
    // setType, reset and trackSilence call this.
    preDelayLine.clear();
    early.clear();
    inputDiffuser.clear();
    inputDiffuser.resetState();
    outputDiffuser.clear();
    outputDiffuser.resetState();
    for (int i = 0; i < maxCombs; ++i)
    {
        combsL[i].clear();
        combsL[i].resetState();
        combsR[i].clear();
        combsR[i].resetState();
    }
    modulatedA.clear();
    modulatedA.resetState();
    modulatedB.clear();
    modulatedB.resetState();
    preEq.filter.reset();
    postEq.filter.reset();
    silent = true;
    quietRun = 0;
}

void ReverbEngine::updateLeftErGains() noexcept
{
    // Each left gain is the right gain times the dB of (1 - s) + s * offset: with s = 1 tap 0 gets
    // -2.8 dB, about 0.724 times, and with s = 0 every tap gets +1 dB.
    const float s = spread.value;
    for (int g = 0; g < maxErGroups; ++g)
    {
        float gains[4];
        for (int lane = 0; lane < 4; ++lane)
            gains[lane] = erGainsR[g][lane] * dbToGain ((1.0f - s) + s * leftTapOffsetDb (4 * g + lane));
        erGainsL[g] = lanesOf (gains);
    }
    // early.gains holds copies of these values, so it is rebuilt each time the left gains change.
    updateErPairGains();
}

void ReverbEngine::updateErPairGains() noexcept
{
    for (int g = 0; g < maxErGroups; ++g)
        for (int q = 0; q < 2; ++q)
        {
            // Each pair vector holds { left a, right a, left b, right b }, matching loadPairs of
            // taps a and b from interleaved frames; the mono gains leave the right slots zero so
            // only the left column adds in.
            const int a = 2 * q, b = 2 * q + 1;
            early.gains[g][q] = Float4 (erGainsL[g][a], erGainsR[g][a], erGainsL[g][b], erGainsR[g][b]);
            early.gainsMono[g][q] = Float4 (erGainsMono[g][a], 0.0f, erGainsMono[g][b], 0.0f);
        }
}

//==============================================================================
void ReverbEngine::EarlyReflections::allocate (int newCapacity)
{
    // At least one frame; each frame stores left and right twice, capacity frames apart, hence
    // four floats per frame.
    capacity = std::max (newCapacity, 1);
    history.assign ((size_t) capacity * 4, 0.0f);
    writeIndex = 0;
}

void ReverbEngine::EarlyReflections::clear() noexcept
{
    std::fill (history.begin(), history.end(), 0.0f);
    writeIndex = 0;
}

void ReverbEngine::reportOverflowsTo (DelayOverflow* record) noexcept
{
    early.overflowRecord = record;
    preDelayLine.reportOverflowsTo (record);
    inputDiffuser.reportOverflowsTo (record);
    outputDiffuser.reportOverflowsTo (record);
    for (auto& c : combsL)
        c.reportOverflowsTo (record);
    for (auto& c : combsR)
        c.reportOverflowsTo (record);
    modulatedA.reportOverflowsTo (record);
    modulatedB.reportOverflowsTo (record);
}

void ReverbEngine::EarlyReflections::setTaps (const Float4* delays, int groups) noexcept
{
    numGroups = groups;
    const Float4 top ((float) (capacity - 1)), zero (0.0f);
    for (int g = 0; g < maxErGroups; ++g)
    {
        Float4 d = delays[g];
        // Only lane 0 is checked against the capacity before noting an overflow.
        if (d[0] > (float) capacity)
            if (overflowRecord != nullptr)
                overflowRecord->note (d, capacity);
        // Delays are clamped to 0 to capacity - 1; the select also turns a NaN delay into 0 since
        // NaN > 0 is false.
        d = min (d, top);
        d = select (d > zero, d, zero);
        const Float4 whole = trunc (d);
        lanes::toInts (whole, offset[g]);
        for (int k = 0; k < 4; ++k)
            back[g][k] = 2 * (std::ptrdiff_t) offset[g][k];
        const Float4 f = d - whole;
        const Float4 omf = 1.0f - f;
        // Each fraction is duplicated across its pair, { f0, f0, f1, f1 }, so one multiply weights
        // both channels of a tap.
        frac[g][0] = lanes::shuffle<0, 0, 1, 1> (f);
        frac[g][1] = lanes::shuffle<2, 2, 3, 3> (f);
        oneMinusFrac[g][0] = lanes::shuffle<0, 0, 1, 1> (omf);
        oneMinusFrac[g][1] = lanes::shuffle<2, 2, 3, 3> (omf);
    }
}

CORVANE_ALWAYS_INLINE Float4 ReverbEngine::EarlyReflections::read (const Float4 (&pairGains)[maxErGroups][2]) const noexcept
{
    // Frame writeIndex + capacity is the oldest (about to be overwritten); a tap of whole
    // delay o reads it o frames later, and the frame before for its fraction.
    const float* base = history.data() + 2 * (size_t) (writeIndex + capacity);
    Float4 acc01 (0.0f), acc23 (0.0f);
    for (int g = 0; g < numGroups; ++g)
    {
        const std::ptrdiff_t* o = back[g];
        const float* t0 = base - o[0];
        const float* t1 = base - o[1];
        const float* t2 = base - o[2];
        const float* t3 = base - o[3];
        // The whole-delay frame is weighted by 1 - frac and the frame before it by frac.
        const Float4 v01 = frac[g][0] * lanes::loadPairs (t0 - 2, t1 - 2) + oneMinusFrac[g][0] * lanes::loadPairs (t0, t1);
        const Float4 v23 = frac[g][1] * lanes::loadPairs (t2 - 2, t3 - 2) + oneMinusFrac[g][1] * lanes::loadPairs (t2, t3);
        acc01 = acc01 + v01 * pairGains[g][0];
        acc23 = acc23 + v23 * pairGains[g][1];
    }
    return lanes::addHalves (acc01) + lanes::addHalves (acc23);
}

void ReverbEngine::EarlyReflections::write (float left, float right) noexcept
{
    float* f = history.data() + 2 * (size_t) writeIndex;
    f[0] = left;
    f[1] = right;
    // The second copy, capacity frames on, is what lets read index backwards from base without
    // wrapping.
    f[2 * (size_t) capacity] = left;
    f[2 * (size_t) capacity + 1] = right;
    if (++writeIndex >= capacity)
        writeIndex = 0;
}

float ReverbEngine::EarlyReflections::maxAbsWritten (int numFrames) const noexcept
{
    // The count is capped at the capacity so no frame is visited twice.
    numFrames = std::min (numFrames, capacity);
    float m = 0.0f;
    int i = writeIndex;
    for (int n = 0; n < numFrames; ++n)
    {
        // Steps backwards from the newest frame written, wrapping from 0 to capacity - 1.
        i = (i == 0 ? capacity : i) - 1;
        m = std::max ({ m, std::abs (history[2 * (size_t) i]), std::abs (history[2 * (size_t) i + 1]) });
    }
    return m;
}

void ReverbEngine::updateFeedback() noexcept
{
    // Decay in seconds goes to every comb and both modulated lines, used or not, together with the
    // rate.
    const float d = decay.value;
    for (int i = 0; i < maxCombs; ++i)
    {
        combsL[i].setDecay (d, sampleRate);
        combsR[i].setDecay (d, sampleRate);
    }
    modulatedA.setDecay (d, sampleRate);
    modulatedB.setDecay (d, sampleRate);
}

void ReverbEngine::updateDamping() noexcept
{
    for (int i = 0; i < maxCombs; ++i)
    {
        combsL[i].setDamping (damping.value, sampleRate);
        combsR[i].setDamping (damping.value, sampleRate);
    }
    modulatedA.setDamping (damping.value, sampleRate);
    modulatedB.setDamping (damping.value, sampleRate);
}

void ReverbEngine::updateModulationRate() noexcept
{
    modulatedA.setModulationRate (Float4 (modRate.value) + modRateOffsetA, sampleRate);
    modulatedB.setModulationRate (Float4 (modRate.value) + modRateOffsetB, sampleRate);
}

void ReverbEngine::updateModulationDepth() noexcept
{
    // Depth becomes samples, modDepth times 15 ms, e.g. 0.3 at 48000 Hz is 216 samples before the
    // per-lane offsets.
    const float depth = modDepth.value * sampleRate * 0.015f;
    modulatedA.setModulationDepth (Float4 (depth) + modDepthOffsetA);
    modulatedB.setModulationDepth (Float4 (depth) + modDepthOffsetB);
}

void ReverbEngine::advanceRamps() noexcept
{
    // Each dependent update runs only on samples where its own ramp moved.
    if (spread.advance())
        updateLeftErGains();
    erLrMix.advance();
    diffusion.advance();
    if (decay.advance())
        updateFeedback();
    if (damping.advance())
        updateDamping();
    if (modRate.advance())
        updateModulationRate();
    if (modDepth.advance())
        updateModulationDepth();
    preEq.advance (sampleRate);
    postEq.advance (sampleRate);
    mix.advance();
    // Called every sample, but returns at once while the mix value is unchanged.
    updateMixGains();

    // The pre-delay is not part of this test: it never ramps sample by sample, since
    // applyPendingChanges snaps it and crossfades.
    rampsIdle = spread.idle() && erLrMix.idle() && diffusion.idle() && decay.idle() && damping.idle() && modRate.idle()
             && modDepth.idle() && preEq.idle() && postEq.idle() && mix.idle();
}

void ReverbEngine::updateMixGains() noexcept
{
    if (mix.value == mixForGains)
        return;
    mixForGains = mix.value;
    // u runs from -1 to 1, so wet is sqrt(mix) and dry sqrt(1 - mix), e.g. mix 0.5 gives 0.7071
    // each and mix 0.25 gives wet 0.5 and dry 0.866; the clamps cap a mix above 1 at wet 1, dry 0.
    const double u = 2.0 * (double) mix.value - 1.0;
    wetGain = (float) std::fmin (1.0, std::sqrt (std::fmax (0.0, (u + 1.0) / 2.0)));
    dryGain = (float) std::fmin (1.0, std::sqrt (std::fmax (0.0, (1.0 - u) / 2.0)));
}

void ReverbEngine::applyPendingChanges() noexcept
{
    // A queued type takes effect here, so its tank clear always falls at the start of a block.
    if (pendingType != type)
        setType (pendingType);

    // A new pre-delay starts only when no crossfade runs; a target set mid-crossfade waits for a
    // later block after crossfadeCounter reaches 0.
    if (preDelay.ramp.isRamping() && crossfadeCounter <= 0)
    {
        preDelay.ramp.snap();
        preDelay.value = preDelay.ramp.getTarget();
        // The new delay goes into the idle tap, which becomes active at gain 0 and fades in while
        // the old tap fades out.
        activeTap ^= 1;
        const float d = preDelay.value / 1000.0f * sampleRate;
        tapDelay[activeTap] = Float4 (d);
        tapGain[activeTap] = Float4 (0.0f);
        passThrough = (d == 0.0f);
        crossfadeCounter = preDelayCrossfade;
    }
}

float ReverbEngine::preDelayProcess (float x) noexcept
{
    bool crossfading = false;
    if (crossfadeCounter > 0)
    {
        --crossfadeCounter;
        // n falls from 4095/4096 to 0 over the crossfade, so the gains are linear and always sum
        // to 1; after the last step the new tap is at gain 1.
        const float n = (float) crossfadeCounter / (float) preDelayCrossfade;
        tapGain[activeTap ^ 1] = Float4 (n);
        tapGain[activeTap] = Float4 (1.0f - n);
        crossfading = true;
    }

    float out;
    // During a crossfade both taps are read even when the new delay is zero.
    if (crossfading || ! passThrough)
    {
        preDelayLine.setDelay (tapDelay[0]);
        const Float4 a = preDelayLine.read() * tapGain[0];
        preDelayLine.setDelay (tapDelay[1]);
        const Float4 b = preDelayLine.read() * tapGain[1];
        out = lanes::first (a + b);
    }
    else
    {
        // Outside a crossfade the gains are 1 and 0, so this passes x through unchanged.
        out = x * lanes::first (tapGain[0] + tapGain[1]);
    }
    // The line is written every sample, pass-through or not, so a later change to a non-zero delay
    // crossfades into real history.
    preDelayLine.write (Float4 (x));
    return out;
}

//==============================================================================
void ReverbEngine::skipSilence (int numChannels, int numSamples) noexcept
{
    if (sampleRate <= 0.0f || numChannels <= 0 || numSamples <= 0)
        return;

    // A queued type or pre-delay change is applied just as process would apply it.
    applyPendingChanges();

    // Ramps move one sample at a time until they rest, so the settings end where process on the
    // same count of samples would leave them.
    for (int n = 0; n < numSamples && ! rampsIdle; ++n)
        advanceRamps();

    // Only modulatedA moves its LFO in mono, as processMono runs only modulatedA.
    modulatedA.advanceLfo (numSamples);
    if (numChannels >= 2)
    {
        modulatedB.advanceLfo (numSamples);
    }
    else if (crossfadeCounter > 0)
    {
        // The mono path's pre-delay crossfade runs on; its gains depend only on the count.
        crossfadeCounter = std::max (0, crossfadeCounter - numSamples);
        // The same gains preDelayProcess would reach after numSamples steps, e.g. a count of 1000
        // skipped by 256 leaves 744, so the old tap's gain is 744/4096.
        const float g = (float) crossfadeCounter / (float) preDelayCrossfade;
        tapGain[activeTap ^ 1] = Float4 (g);
        tapGain[activeTap] = Float4 (1.0f - g);
    }
}

float ReverbEngine::largestTankValue (int recentFrames) const noexcept
{
    float m = 0.0f;
    // Only the last recentFrames written are checked in each line, plus the recursive and filter
    // states, which hold signal no line shows.
    m = std::max (m, early.maxAbsWritten (recentFrames));
    for (const DelayLine4* line : { (const DelayLine4*) &preDelayLine,
                                    (const DelayLine4*) &inputDiffuser, (const DelayLine4*) &outputDiffuser,
                                    (const DelayLine4*) &modulatedA, (const DelayLine4*) &modulatedB })
        m = std::max (m, line->maxAbsWritten (recentFrames));
    for (int i = 0; i < maxCombs; ++i)
        m = std::max ({ m, combsL[i].maxAbsWritten (recentFrames), combsR[i].maxAbsWritten (recentFrames) });

    Float4 s = max (abs (inputDiffuser.getPrevious()), abs (outputDiffuser.getPrevious()));
    s = max (s, max (abs (modulatedA.getState()), abs (modulatedB.getState())));
    for (int i = 0; i < maxCombs; ++i)
        s = max (s, max (abs (combsL[i].getState()), abs (combsR[i].getState())));
    for (const auto* f : { &preEq.filter, &postEq.filter })
        s = max (s, max (abs (f->getState1()), abs (f->getState2())));
    return std::max ({ m, s[0], s[1], s[2], s[3] });
}

void ReverbEngine::trackSilence (bool inputWasSilent, int numSamples) noexcept
{
    // Any non-silent input marks the tank live and restarts the quiet count.
    if (! inputWasSilent)
    {
        silent = false;
        quietRun = 0;
        return;
    }
    // An already silent tank has nothing to check.
    if (silent)
        return;

    // Only the frames written during this block can have changed.
    if (largestTankValue (numSamples) >= flushLevel)
    {
        // One sample at or above flushLevel restarts the count.
        quietRun = 0;
        return;
    }

    // The count must pass the longest line, e.g. with a longest capacity of 24000 frames at least
    // 24001 quiet samples, about 94 blocks of 256, before the tank is cleared.
    quietRun += numSamples;
    if (quietRun > longestLine)
    {
        // Every frame of every line has been written below the flush level since: what is
        // left would reach the output below -140 dBFS.
        clearTank();
        silent = true;
        quietRun = 0;
    }
}

void ReverbEngine::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    // Does nothing before prepare, for empty blocks, or without channel pointers.
    if (sampleRate <= 0.0f || numChannels <= 0 || numSamples <= 0 || channels == nullptr)
        return;

    // Pending changes apply once per call, before the first piece.
    applyPendingChanges();

    // The interleaved input buffer bounds one pass; longer blocks go in pieces.
    const int piece = inputBufferFrames;
    // E.g. if inputBufferFrames were 128, a 300-sample block would run as 128, 128 and 44.
    for (int start = 0; start < numSamples; start += piece)
    {
        const int n = numSamples - start < piece ? numSamples - start : piece;
        // Any channel count of two or more uses only the first two channels; one channel takes the
        // mono path.
        if (numChannels >= 2)
            processStereo (channels[0] + start, channels[1] + start, n);
        else
            processMono (channels[0] + start, n);
    }
}

void ReverbEngine::processStereo (float* left, float* right, int numSamples) noexcept
{
#if CORVANE_WIDE_LANES
    // wideLanes never exceeds what setVectorLanes found the processor supports, so a wide path is
    // chosen only where it can run.
    if (wideLanes == 16)
        processStereoAvx512 (left, right, numSamples);
    else if (wideLanes == 8)
        processStereoAvx2 (left, right, numSamples);
    else
#endif
        processStereoPortable (left, right, numSamples);
}

void ReverbEngine::processStereoPortable (float* left, float* right, int numSamples) noexcept
{
    processStereoBody<LaneGather> (left, right, numSamples);
}

#if CORVANE_WIDE_LANES
// The target attribute allows AVX2 code in this function alone, without requiring it of the rest
// of the binary.
__attribute__ ((target ("avx2"))) void ReverbEngine::processStereoAvx2 (float* left, float* right, int numSamples) noexcept
{
    processStereoBody<LaneGatherAvx2> (left, right, numSamples);
}

__attribute__ ((target ("avx512f,avx512dq,avx512vl"))) void ReverbEngine::processStereoAvx512 (float* left, float* right,
                                                                                              int numSamples) noexcept
{
    processStereoBody<LaneGatherAvx2> (left, right, numSamples);
}
#endif

template <typename Gather>
CORVANE_ALWAYS_INLINE void ReverbEngine::processStereoBody (float* left, float* right, int numSamples) noexcept
{
    // While a setting moves, sample by sample; once every setting rests, stage by stage
    // over pieces of the block. Nothing flows back from a later stage to an earlier one,
    // so each stage may run a whole piece before the next, every line keeping its state
    // in registers; every sample still sees the same operations in the same order.
    int n = 0;
    // Runs per sample until rampsIdle is set; if the ramps settle mid-block, the rest of that
    // block goes by pieces.
    for (; n < numSamples && ! rampsIdle; ++n)
        stereoSample (left[n], right[n]);
    // E.g. with a stagePiece of 64 and 150 samples left, pieces of 64, 64 and 22.
    for (; n < numSamples; n += stagePiece)
        stereoPiece<Gather> (left + n, right + n, numSamples - n < stagePiece ? numSamples - n : stagePiece);
}

CORVANE_ALWAYS_INLINE void ReverbEngine::stereoSample (float& left, float& right) noexcept
{
    // The comb count comes from the current type; extra combs are skipped.
    const int combs = typePresets[type].numCombs;

    // 1. Ramps.
    if (! rampsIdle)
        advanceRamps();
    const float X = erLrMix.value, Y = diffusion.value;

    // Lanes 0 and 1 carry left and lanes 2 and 3 right, the layout the two-chain diffusers expect.
    const Float4 dry (left, left, right, right);

    // 2.-5. Pre EQ, early reflections, input diffuser, late inputs.
    Float4 er;
    const Float4 late = lateInputs (dry, Y, er);
    // Lane 0 is the late left input and lane 2 the late right, each broadcast across the lanes of
    // its comb bank.
    const Float4 inL = lanes::broadcast<0> (late), inR = lanes::broadcast<2> (late);

    // 6.-7. Combs and modulated lines.
    Float4 sumL (0.0f), sumR (0.0f);
    for (int i = 0; i < combs; ++i)
    {
        sumL = sumL + combsL[i].process (inL) * combOutputGain;
        sumR = sumR + combsR[i].process (inR) * combOutputGain;
    }
    sumL = sumL + modulatedA.process (inL) * combOutputGain;
    sumR = sumR + modulatedB.process (inR) * combOutputGain;

    // 8.-12.
    outputStage (dry, er, sumL, sumR, X, left, right);
}

CORVANE_ALWAYS_INLINE Float4 ReverbEngine::lateInputs (Float4 dry, float Y, Float4& er) noexcept
{
    // 2. Pre EQ on { L, L, R, R }.
    const Float4 eq = preEq.process (dry);

    // 3. Early reflections.
    er = lanes::shuffle<0, 0, 1, 1> (early.read (early.gains)); // { ERL, ERL, ERR, ERR }
    // The EQ'd left (lane 0) and right (lane 2) are written after the read, so taps never see the
    // current sample.
    early.write (lanes::first (eq), lanes::first (lanes::broadcast<2> (eq)));

    // 4. Input diffuser: two chains of two stages.
    const Float4 prevIn = inputDiffuser.getPrevious();
    // Odd lanes take the early reflections and each even lane takes the previous output of the odd
    // lane above it, so each side runs lane 1 into lane 0 and lane 3 into lane 2, one sample
    // apart; lanes 0 and 2 hold the diffused result, blended with the EQ'd signal by Y in the
    // return.
    const Float4 diffused = inputDiffuser.process (oddFromFirst (er, lanes::shuffle<1, 1, 3, 3> (prevIn)));

    // 5. Late inputs (lanes 0 and 2).
    return (1.0f - Y) * eq + Y * diffused;
}

CORVANE_ALWAYS_INLINE void ReverbEngine::outputStage (Float4 dry, Float4 er, Float4 sumL, Float4 sumR, float X, float& left,
                                                      float& right) noexcept
{
    const Float4 lateLR = lanes::shuffle2<0, 0, 0, 0> (lanes::sumAll (sumL), lanes::sumAll (sumR));

    // 8. Output diffuser.
    const Float4 prevOut = outputDiffuser.getPrevious();
    // The same two-chain arrangement as the input diffuser, fed with the late sums.
    const Float4 d = outputDiffuser.process (oddFromFirst (lateLR, lanes::shuffle<1, 1, 3, 3> (prevOut)));

    // 9. Post EQ on { dL, dL, dR, dR }.
    const Float4 post = postEq.process (lanes::shuffle<0, 0, 2, 2> (d));

    // 10.-11. Early/late balance and width (lanes 0 and 2).
    const Float4 wet = X * post + (1.0f - X) * 0.707f * er;
    // Lanes 0 and 2 of wetSum both hold left plus right; width then blends each side toward that
    // sum, so spread 1 keeps the stereo image and spread 0 makes the sides equal.
    const Float4 wetSum = wet + lanes::shuffle<2, 2, 0, 0> (wet);
    const Float4 wide = spread.value * wet + (1.0f - spread.value) * 0.707f * wetSum;

    // 12. Equal-power mix.
    const Float4 out = Float4 (dryGain) * dry + Float4 (wetGain) * wide;
    // Only lanes 0 and 2 are read; the select zeroes the odd lanes before the store.
    const Float4 evenLanes = Float4 (1.0f, 0.0f, 1.0f, 0.0f) != Float4 (0.0f);
    alignas (16) float o[4];
    select (evenLanes, out, Float4 (0.0f)).store (o);
    left = o[0];
    right = o[2];
}

template <typename Gather>
CORVANE_ALWAYS_INLINE void ReverbEngine::stereoPiece (float* left, float* right, int numSamples) noexcept
{
    // Called only after rampsIdle is set, so the settings read here stay fixed for the whole piece
    // and no ramp advances.
    const int combs = typePresets[type].numCombs;
    const float X = erLrMix.value, Y = diffusion.value;

    // Per-sample buffers sized for a full piece carry data between the three passes.
    alignas (16) float inL[stagePiece], inR[stagePiece];
    Float4 er[stagePiece], sumL[stagePiece], sumR[stagePiece];

    for (int n = 0; n < numSamples; ++n)
    {
        // First pass: pre-EQ, early reflections and input diffuser for every sample, keeping each
        // sample's reflections and comb inputs.
        const Float4 late = lateInputs (Float4 (left[n], left[n], right[n], right[n]), Y, er[n]);
        inL[n] = lanes::first (late);
        inR[n] = lanes::first (lanes::broadcast<2> (late));
        sumL[n] = Float4 (0.0f);
        sumR[n] = Float4 (0.0f);
    }

    // Each comb pair, then the modulated lines, runs the whole piece and adds into the per-sample
    // sums, in the same order stereoSample uses.
    for (int i = 0; i < combs; ++i)
        DampedComb4::processAdding (combsL[i], combsR[i], inL, inR, sumL, sumR, combOutputGain, numSamples);
    ModulatedLine4::processAdding<Gather> (modulatedA, modulatedB, inL, inR, sumL, sumR, combOutputGain, numSamples);

    for (int n = 0; n < numSamples; ++n)
    {
        const Float4 dry (left[n], left[n], right[n], right[n]);
        // Last pass: the output stage per sample, as in stereoSample.
        outputStage (dry, er[n], sumL[n], sumR[n], X, left[n], right[n]);
    }
}

void ReverbEngine::processMono (float* samples, int numSamples) noexcept
{
    const int combs = typePresets[type].numCombs;

    for (int n = 0; n < numSamples; ++n)
    {
        // Ramps advance here just as in stereoSample, but without the piece path: mono always runs
        // per sample.
        if (! rampsIdle)
            advanceRamps(); // the mono path does not use spread
        const float X = erLrMix.value, Y = diffusion.value;

        const float dry = samples[n];

        // Pre-delay comes first in mono, then the pre-EQ on all lanes.
        const float delayed = preDelayProcess (dry);
        const Float4 eq = preEq.process (Float4 (delayed));

        // The mono gains leave the right slots zero, so lane 0 carries the left-only reflection
        // sum.
        const Float4 er = lanes::broadcast<0> (early.read (early.gainsMono));
        // The right column is written as 0 in mono.
        early.write (lanes::first (eq), 0.0f);

        // One chain of four stages, fed at lane 3.
        const Float4 prevIn = inputDiffuser.getPrevious();
        // One chain: lane 3 takes the reflections, and lanes 2, 1 and 0 each take the previous
        // output of the lane above, so lane 0 is the end of a four-stage chain.
        const Float4 diffused = inputDiffuser.process (lastFromFirst (er, lanes::shuffle<1, 2, 3, 3> (prevIn)));

        // Only lane 0 of the blend is fed to every comb lane, and only the left combs run.
        const Float4 in = lanes::broadcast<0> ((1.0f - Y) * eq + Y * diffused);
        Float4 sum (0.0f);
        for (int i = 0; i < combs; ++i)
            sum = sum + combsL[i].process (in) * combOutputGain;
        sum = sum + modulatedA.process (in) * combOutputGain;
        const Float4 late = lanes::sumAll (sum);

        const Float4 prevOut = outputDiffuser.getPrevious();
        // The output diffuser uses the same single four-stage chain as the input diffuser.
        const Float4 d = outputDiffuser.process (lastFromFirst (late, lanes::shuffle<1, 2, 3, 3> (prevOut)));
        const Float4 post = postEq.process (lanes::broadcast<0> (d));

        // The mono mix is linear in mix, e.g. 0.5 gives half dry and half wet, while stereo uses
        // the equal-power dryGain and wetGain.
        const float m = mix.value;
        const float wet = lanes::first (X * post + (1.0f - X) * er);
        samples[n] = (1.0f - m) * dry + m * wet;
    }
}

} // namespace corvane
