#include "DelayLine4.h"

#include "DelayOverflow.h"
#include "FastMath.h"

#include <cmath>

namespace corvane
{

void DelayLine4::allocate (int newCapacity)
{
    newCapacity = newCapacity > 1 ? newCapacity : 1;
    if (newCapacity != capacity || buffer.empty())
    {
        // The spare frames past the circle keep gathers of a slightly stale index in bounds.
        std::vector<Float4> fresh ((size_t) newCapacity + 20);
        buffer.swap (fresh);
        capacity = newCapacity;
        capacity4 = Float4 ((float) newCapacity);
        // A delay in samples belongs to the rate the old size was made for.
        delay = Float4 (0.0f);
    }
    clear();
}

void DelayLine4::clear() noexcept
{
    for (auto& f : buffer)
        f = Float4 (0.0f);
    writeIndex = 0;
    readIndex = Float4 (0.0f);
    held = Float4 (0.0f);
    if (capacity > 0)
        setDelay (delay);
}

void DelayLine4::reportOverflow (Float4 d) const noexcept
{
    if (overflowRecord != nullptr)
        overflowRecord->note (d, capacity);
}

DelayLine4::Tap DelayLine4::makeTap (Float4 d) const noexcept
{
    Tap tap;
    if (capacity <= 0)
        return tap;

    d = clampDelay (d);
    const Float4 whole = trunc (d);
    lanes::toInts (whole, tap.offset);
    tap.frac = d - whole;
    tap.oneMinusFrac = 1.0f - tap.frac;
    return tap;
}

//==============================================================================
void DampedComb4::setDecay (float decaySeconds, float sampleRate) noexcept
{
    // 10^(-3 t / decay) = exp (-3 ln 10 t / decay)
    const Float4 t = delay / sampleRate;
    const float d = decaySeconds > 0.001f ? decaySeconds : 0.001f;
    feedback = fastmath::exp (t * (-3.0f * 2.302585092994046f / d));
}

void DampedComb4::setDamping (float frequencyHz, float sampleRate) noexcept
{
    const float w = 6.28318530717958647692f * frequencyHz / sampleRate;
    const float k = 2.0f - std::cos (w);
    const float p = k - std::sqrt (k * k - 1.0f);
    b0 = Float4 (1.0f - p);
    a1 = Float4 (-p);
}

//==============================================================================
namespace
{
    const Float4* sharedModulationTable()
    {
        // One table serves every modulated line; it lives as long as the program.
        return sharedUnipolarSineTable<ModulatedLine4::lfoTableSize>();
    }
}

ModulatedLine4::ModulatedLine4()
    : lfo (const_cast<Float4*> (sharedModulationTable()), lfoTableSize, true)
{
}

void ModulatedLine4::reportOutOfRange (DelayOverflow* record, int lanesBelow, int lanesAbove) noexcept
{
    if (record != nullptr)
        record->noteOutOfRange (lanesBelow, lanesAbove);
}

void ModulatedLine4::setModulationRate (Float4 rateHz, float sampleRate) noexcept
{
    lfo.setIncrement (rateHz * ((float) lfoTableSize / sampleRate));
}

} // namespace corvane
