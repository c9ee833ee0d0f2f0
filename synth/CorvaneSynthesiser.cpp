#include "CorvaneSynthesiser.h"

#include "CorvaneVoice.h"

namespace corvane
{

void CorvaneSynthesiser::renderScaled (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int hostStart,
                                       int hostLength, int factor, bool includeLaterEvents)
{
    const int hostEnd = hostStart + hostLength;
    const bool hasChannels = output.getNumChannels() > 0;

    int start = 0;
    int remaining = hostLength * factor;
    bool firstEvent = true;

    const juce::ScopedLock sl (lock);

    auto it = midi.findNextSamplePosition (hostStart);
    for (; remaining > 0; ++it)
    {
        if (it == midi.cend() || (*it).samplePosition >= hostEnd)
        {
            if (hasChannels)
                renderVoices (output, start, remaining);
            remaining = 0;
            break;
        }

        const auto event = *it;
        const int position = (event.samplePosition - hostStart) * factor;
        const int toEvent = position - start;

        // Events too close to the last split are handled without splitting, as the
        // framework does (the first event of a call may come at any position).
        if (toEvent < (firstEvent ? 1 : minimumSubBlock))
        {
            handleMidiEvent (event.getMessage());
            continue;
        }

        firstEvent = false;

        if (hasChannels)
            renderVoices (output, start, toEvent);

        handleMidiEvent (event.getMessage());
        start += toEvent;
        remaining -= toEvent;
    }

    if (includeLaterEvents)
        for (; it != midi.cend(); ++it)
            handleMidiEvent ((*it).getMessage());
}

juce::SynthesiserVoice* CorvaneSynthesiser::findVoiceToSteal (juce::SynthesiserSound* sound, int,
                                                             int midiNoteNumber) const
{
    jassert (! voices.isEmpty());

    // The lowest and highest notes still held (by a key or a pedal) are stolen last.
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;
    for (auto* voice : voices)
    {
        if (! voice->canPlaySound (sound))
            continue;
        jassert (voice->isVoiceActive()); // only called when no voice is free
        if (! voice->isPlayingButReleased())
        {
            const int note = voice->getCurrentlyPlayingNote();
            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;
            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    // A single held note is protected as the lowest.
    if (top == low)
        top = nullptr;

    const auto oldest = [&] (auto&& qualifies) -> juce::SynthesiserVoice*
    {
        juce::SynthesiserVoice* found = nullptr;
        for (auto* voice : voices)
            if (voice->canPlaySound (sound) && qualifies (voice) && (found == nullptr || voice->wasStartedBefore (*found)))
                found = voice;
        return found;
    };
    const auto unprotected = [&] (const juce::SynthesiserVoice* v) { return v != low && v != top; };

    if (auto* v = oldest ([&] (auto* v) { return v->getCurrentlyPlayingNote() == midiNoteNumber; }))
        return v;
    if (auto* v = oldest ([&] (auto* v) { return unprotected (v) && v->isPlayingButReleased(); }))
        return v;
    if (auto* v = oldest ([&] (auto* v) { return unprotected (v) && ! v->isKeyDown(); }))
        return v;
    if (auto* v = oldest (unprotected))
        return v;

    jassert (low != nullptr);
    return top != nullptr ? top : low;
}

void CorvaneSynthesiser::refreshVoiceList() const
{
    // Type checks cost more than the rest of a quiet block: they are redone only when
    // the framework's voice list has changed.
    const int n = voices.size();
    bool same = n == listedCount;
    for (int i = 0; i < n && same; ++i)
        same = listedFrom[i] == voices.getUnchecked (i);
    if (same)
        return;

    listedCount = n;
    allListed = n <= maxListedVoices;
    for (int i = 0; i < n && i < maxListedVoices; ++i)
    {
        listedFrom[i] = voices.getUnchecked (i);
        listed[i] = dynamic_cast<CorvaneVoice*> (listedFrom[i]);
        allListed = allListed && listed[i] != nullptr;
    }
    if (n > maxListedVoices)
        listedCount = -1;
}

void CorvaneSynthesiser::renderVoices (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    refreshVoiceList();
    if (! allListed)
    {
        juce::Synthesiser::renderVoices (output, startSample, numSamples);
        return;
    }

    VoiceGroupRenderer::render (voicePath, listed, listedCount, output, startSample, numSamples, &groupLanes);
}

void CorvaneSynthesiser::handleMidiEvent (const juce::MidiMessage& m)
{
    if (m.isAllSoundOff())
    {
        const int channel = m.getChannel();
        allNotesOff (channel, true);
        for (auto* voice : voices)
            if (auto* v = dynamic_cast<CorvaneVoice*> (voice); v != nullptr && (channel <= 0 || v->isPlayingChannel (channel)))
                v->quench (quenchSeconds);
        return;
    }

    if (m.isResetAllControllers())
    {
        const int channel = m.getChannel();
        handleSustainPedal (channel, false);
        handleSostenutoPedal (channel, false);
        handleSoftPedal (channel, false);
    }

    juce::Synthesiser::handleMidiEvent (m);
}

bool CorvaneSynthesiser::anyVoiceSounding() const
{
    const juce::ScopedLock sl (lock);
    refreshVoiceList();
    if (allListed)
    {
        for (int i = 0; i < listedCount; ++i)
            if (listed[i]->getEnvelope().stage != VoiceEnvelope::Idle)
                return true;
        return false;
    }

    for (auto* v : voices)
        if (v->isVoiceActive())
            return true;
    return false;
}

} // namespace corvane
