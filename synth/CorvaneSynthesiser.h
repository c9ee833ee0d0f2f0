#pragma once

#include "PerformanceControllers.h"
#include "VoiceGroupRenderer.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace corvane
{

/** The framework synthesiser, with one addition: it renders into a buffer that
    runs at a multiple of the host rate, scaling the host's MIDI positions as it
    goes, without copying the MIDI buffer. */
class CorvaneSynthesiser : public juce::Synthesiser
{
public:
    /** Renders host samples [hostStart, hostStart + hostLength) of the MIDI buffer
        into output samples [0, hostLength * factor). Events at or after the end of
        the range are left for a later call unless includeLaterEvents is set, in
        which case they are handled after rendering, as the framework does. */
    void renderScaled (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int hostStart, int hostLength,
                       int factor, bool includeLaterEvents);

    /** How the voices are computed: the path CORVANE_VOICE_PATH names, or else the widest
        this machine supports, unless set (an unsupported path falls back to the reference). */
    void setVoicePath (VoicePath path) noexcept { voicePath = VoiceGroupRenderer::isSupported (path) ? path : VoicePath::reference; }
    VoicePath getVoicePath() const noexcept { return voicePath; }
    /** How many sounding voices the last render computed one at a time, outside the
        grouped paths' groups (for tests and diagnostics). */
    int getVoicesRenderedAlone() const noexcept { return groupLanes.getVoicesRenderedAlone(); }

    /** The framework's lock over the voices: the one lock the audio thread takes. */
    const juce::CriticalSection& getLock() const noexcept { return lock; }

    /** True when some voice is sounding (not idle). */
    bool anyVoiceSounding() const;

    /** The channel-mode messages as a musician expects them: All Sound Off (CC 120) brings
        the voices of its channel to silence within quenchSeconds, without a click; All
        Notes Off (CC 123) releases them as note-offs do; Reset All Controllers (CC 121)
        lets the sustain, sostenuto and soft pedals go, releasing the notes the sustain
        pedal held, and brings the bend, the wheels, the pressure, the swell pedal and the
        volume back to rest. */
    void handleMidiEvent (const juce::MidiMessage&) override;

    /** The playing settings from now on (any thread but the audio thread; the audio thread
        takes them at its next render, without a lock). */
    void setPlayingControls (const PlayingControls& controls) { exchange.publish (controls); }
    /** The controllers as the audio thread plays them (for tests and the audio thread). */
    const PerformanceControllers& getControllers() const noexcept { return controllers; }

    /** Whether a controller still glides to its target (see PerformanceControllers::gliding). */
    bool controllersGliding() const noexcept { return controllers.gliding(); }

    /** A key the tuning leaves silent starts no voice. */
    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;
    void handlePitchWheel (int midiChannel, int wheelValue) override;
    void handleController (int midiChannel, int controllerNumber, int controllerValue) override;
    void handleChannelPressure (int midiChannel, int channelPressureValue) override;
    void setCurrentPlaybackSampleRate (double sampleRate) override;

    /** How long a voice takes to fall silent after All Sound Off. */
    static constexpr float quenchSeconds = 0.003f;

protected:
    /** The framework's choice of voice to steal, made without its list: the framework
        clears and refills an array here (freeing and allocating its storage on the audio
        thread). Each of its passes takes the oldest voice that qualifies, so each pass
        here is one search for the earliest started. */
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound*, int midiChannel, int midiNoteNumber) const override;

    void renderVoices (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;
    using juce::Synthesiser::renderVoices;

private:
    /** The voices as CorvaneVoice (null for others), checked against the framework's list. */
    void refreshVoiceList() const;
    /** The voices of every sounding note to their channels' present pitch offsets. */
    void retuneVoices() noexcept;
    void renderVoicesAtPitch (juce::AudioBuffer<float>& output, int startSample, int numSamples);

    /** Events closer than this to the last split are handled without splitting. */
    static constexpr int minimumSubBlock = 32;
    static constexpr int maxListedVoices = 64;
    mutable CorvaneVoice* listed[maxListedVoices] {};
    mutable juce::SynthesiserVoice* listedFrom[maxListedVoices] {};
    mutable int listedCount = -1;
    mutable bool allListed = false;
    VoicePath voicePath = VoiceGroupRenderer::defaultPath();
    VoiceGroupLanes groupLanes;
    PlayingControlsExchange exchange;
    PerformanceControllers controllers;
};

} // namespace corvane
