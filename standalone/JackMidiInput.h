#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace corvane
{

/** A JACK MIDI input port for the Standalone program. The framework's MIDI inputs on
    Linux are ALSA sequencer ports only, so without this a sequencer or keyboard
    connected through JACK (or PipeWire's JACK) would never reach the plug-in.
    libjack is loaded when the port is opened, as the framework's JACK audio device
    loads it, so the program still starts where JACK is not installed. Every event
    is handed, time-stamped, to the target from JACK's process thread. */
class JackMidiInput
{
public:
    explicit JackMidiInput (juce::MidiInputCallback& target);
    ~JackMidiInput();

    /** Opens a JACK client of the given name with one MIDI input port, "midi_in",
        when a JACK server is running (none is started); false otherwise. */
    bool open (const juce::String& clientName);
    void close();
    bool isOpen() const noexcept { return client != nullptr; }

    /** Why the port is open or not, after the last open or close. */
    enum class State { closed, open, noJackLibrary, noServer, portFailed };
    State getState() const noexcept { return state; }

    /** The port's full name ("client:midi_in") while open, else empty. */
    juce::String getPortName() const;
    /** The ports connected to it (message thread), empty while closed. */
    juce::StringArray getConnections() const;
    /** The state in a musician's words, with the port and its connections. */
    juce::String describe() const;

private:
    struct Library;
    static int process (unsigned int numFrames, void* self);

    juce::MidiInputCallback& target;
    const Library* library = nullptr;
    void* client = nullptr;
    void* port = nullptr;
    double sampleRate = 48000.0;
    State state = State::closed;

    JUCE_DECLARE_NON_COPYABLE (JackMidiInput)
};

} // namespace corvane
