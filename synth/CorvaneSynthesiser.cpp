/*
 * Extends the framework synthesiser so that it renders at a multiple of the host rate and takes
 * its playing settings without a lock. renderScaled holds the voice lock for the whole call,
 * collects any newly published controls, then cuts the block at scaled MIDI event positions. Each
 * slice goes through renderVoices, which refreshes a cached list of CorvaneVoice pointers, steps
 * pitch glides in short intervals and applies the controllers' level. The MIDI handlers feed
 * PerformanceControllers before the framework sees each message, so voices starting on that event
 * read the new state.
 */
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
    // Counted in output samples: hostLength 256 at factor 2 leaves 512 to render.
    int remaining = hostLength * factor;
    bool firstEvent = true;

    const juce::ScopedLock sl (lock);

    // Settings published from other threads take effect here, once per call, before any event of
    // the block is handled.
    if (exchange.collect())
        controllers.setControls (exchange.current());

    auto it = midi.findNextSamplePosition (hostStart);
    for (; remaining > 0; ++it)
    {
        if (it == midi.cend() || (*it).samplePosition >= hostEnd)
        {
            // The break keeps the iterator on the first event at or after hostEnd, which is where
            // the includeLaterEvents loop starts.
            if (hasChannels)
                renderVoices (output, start, remaining);
            remaining = 0;
            break;
        }

        const auto event = *it;
        // Host offsets scale to output offsets: hostStart 100, factor 2, an event at 110 lands at
        // output 20; if the last split was at 0, toEvent is 20.
        const int position = (event.samplePosition - hostStart) * factor;
        const int toEvent = position - start;

        // Events too close to the last split are handled without splitting, as the
        // framework does (the first event of a call may come at any position).
        if (toEvent < (firstEvent ? 1 : minimumSubBlock))
        {
            handleMidiEvent (event.getMessage());
            continue;
        }

        // Only an event at offset 0 may be handled unsplit before any split; after that, a gap
        // under 32 output samples applies the event early instead of rendering a tiny slice.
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
        // Only voices whose key or pedal still holds them compete for lowest and highest; released
        // voices never count as protected.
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

    // Passes in order: the same note retriggered, then released tails, then pedal-held notes, then
    // any other. Held notes 40, 60 and 72 protect 40 and 72, so 60 goes before them.
    if (auto* v = oldest ([&] (auto* v) { return v->getCurrentlyPlayingNote() == midiNoteNumber; }))
        return v;
    if (auto* v = oldest ([&] (auto* v) { return unprotected (v) && v->isPlayingButReleased(); }))
        return v;
    if (auto* v = oldest ([&] (auto* v) { return unprotected (v) && ! v->isKeyDown(); }))
        return v;
    if (auto* v = oldest (unprotected))
        return v;

    jassert (low != nullptr);
    // Reached only when every playable voice is protected, as with just two voices held; the top
    // note is given up before the bass.
    return top != nullptr ? top : low;
}

void CorvaneSynthesiser::refreshVoiceList() const
{
    // Type checks cost more than the rest of a quiet block: they are redone only when
    // the framework's voice list has changed.
    const int n = voices.size();
    // Pointer comparison against the cached copy is cheap enough to run every block; a changed
    // count or any replaced voice triggers the dynamic_casts again.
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
        if (listed[i] != nullptr)
            listed[i]->setControllers (&controllers);
    }
    if (n > maxListedVoices)
        listedCount = -1;
}

void CorvaneSynthesiser::retuneVoices() noexcept
{
    // Idle voices are skipped; they take the channel's offset when their next note starts.
    for (int i = 0; i < listedCount && i < maxListedVoices; ++i)
        if (auto* v = listed[i]; v != nullptr && v->getEnvelope().stage != VoiceEnvelope::Idle)
            v->setPitchOffset (controllers.pitchSemitones (v->getChannel()));
}

void CorvaneSynthesiser::renderVoices (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    refreshVoiceList();

    // While a bend glides or a vibrato runs, the voices take new pitches every control
    // interval; otherwise the block is rendered whole, as without the controllers.
    for (int done = 0; done < numSamples;)
    {
        const bool moving = controllers.pitchMoving();
        const int n = moving ? juce::jmin (numSamples - done, PerformanceControllers::controlInterval) : numSamples - done;
        // The pending pitch change is applied before the slice renders, so voices sound the new
        // offset from its first sample.
        if (controllers.takePitchChange())
            retuneVoices();
        renderVoicesAtPitch (output, startSample + done, n);
        if (moving)
            controllers.advancePitch (n);
        done += n;
    }

    // Level is applied once over the whole range after all slices, not per control interval.
    if (controllers.levelActive() && output.getNumChannels() > 0)
        controllers.applyLevel (output.getArrayOfWritePointers(), output.getNumChannels(), startSample, numSamples);
}

void CorvaneSynthesiser::renderVoicesAtPitch (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    // Any voice that is not a CorvaneVoice sends the whole render down the framework's
    // one-voice-at-a-time path.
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
        // Notes are released first so the framework clears their key and pedal state; quench then
        // shortens the tails they began.
        allNotesOff (channel, true);
        for (auto* voice : voices)
            if (auto* v = dynamic_cast<CorvaneVoice*> (voice); v != nullptr && (channel <= 0 || v->isPlayingChannel (channel)))
                v->quench (quenchSeconds);
        // The message is consumed here: the framework never handles All Sound Off itself.
        return;
    }

    if (m.isResetAllControllers())
    {
        const int channel = m.getChannel();
        handleSustainPedal (channel, false);
        handleSostenutoPedal (channel, false);
        handleSoftPedal (channel, false);
        controllers.resetControllers (channel);
    }

    // Reset All Controllers also goes on to the framework after the pedals and controllers are
    // reset.
    juce::Synthesiser::handleMidiEvent (m);
}

void CorvaneSynthesiser::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    const auto& controls = controllers.getControls();
    // The negated comparison also drops a NaN frequency, not only zero or negative ones.
    if (! controls.standardTuning && ! (controls.frequencyOf (midiNoteNumber) > 0.0))
        return;
    refreshVoiceList(); // the voices read the controllers as they start
    juce::Synthesiser::noteOn (midiChannel, midiNoteNumber, velocity);
}

void CorvaneSynthesiser::handlePitchWheel (int midiChannel, int wheelValue)
{
    // Controllers update first so the framework's per-voice callbacks see the new bend.
    controllers.pitchWheel (midiChannel, wheelValue);
    juce::Synthesiser::handlePitchWheel (midiChannel, wheelValue);
}

void CorvaneSynthesiser::handleController (int midiChannel, int controllerNumber, int controllerValue)
{
    controllers.controller (midiChannel, controllerNumber, controllerValue);
    juce::Synthesiser::handleController (midiChannel, controllerNumber, controllerValue);
}

void CorvaneSynthesiser::handleChannelPressure (int midiChannel, int channelPressureValue)
{
    controllers.channelPressure (midiChannel, channelPressureValue);
    juce::Synthesiser::handleChannelPressure (midiChannel, channelPressureValue);
}

void CorvaneSynthesiser::setCurrentPlaybackSampleRate (double sampleRate)
{
    juce::Synthesiser::setCurrentPlaybackSampleRate (sampleRate);
    // The controllers are prepared after the voices get the new rate.
    controllers.prepare (sampleRate);
}

bool CorvaneSynthesiser::anyVoiceSounding() const
{
    const juce::ScopedLock sl (lock);
    refreshVoiceList();
    // The fast path reads envelope stages directly; otherwise it falls back to the framework's
    // isVoiceActive.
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
