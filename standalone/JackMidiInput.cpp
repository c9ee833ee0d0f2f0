/*
 * Opens a JACK client with one MIDI input port and passes each event it receives, on JACK's
 * process thread, to the juce::MidiInputCallback given at construction. libjack is loaded at run
 * time with dlopen, so the program starts without it; its functions are looked up once and the
 * table is shared by every instance. open closes any earlier client first and records in state why
 * it failed. describe turns that state, the port's name and its current connections into text. On
 * other platforms open always reports that no JACK library is available.
 */
#include "JackMidiInput.h"

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
 #include <jack/jack.h>
 #include <jack/midiport.h>
#endif

namespace corvane
{

#if JUCE_LINUX || JUCE_BSD

/** The few libjack functions the port needs, looked up once. */
struct JackMidiInput::Library
{
    decltype (&jack_client_open) clientOpen = nullptr;
    decltype (&jack_client_close) clientClose = nullptr;
    decltype (&jack_port_register) portRegister = nullptr;
    decltype (&jack_set_process_callback) setProcessCallback = nullptr;
    decltype (&jack_activate) activate = nullptr;
    decltype (&jack_deactivate) deactivate = nullptr;
    decltype (&jack_get_sample_rate) getSampleRate = nullptr;
    decltype (&jack_port_get_buffer) portGetBuffer = nullptr;
    decltype (&jack_midi_get_event_count) midiEventCount = nullptr;
    decltype (&jack_midi_event_get) midiEventGet = nullptr;
    decltype (&jack_port_name) portName = nullptr;
    decltype (&jack_port_get_connections) portGetConnections = nullptr;
    decltype (&jack_free) freeMemory = nullptr;

    // Returns null unless all thirteen functions were found; the lookup runs only once, so a
    // libjack missing at the first open is not looked for again.
    static const Library* load()
    {
        static const Library library = []
        {
            Library l;
            // The versioned name comes first; the unversioned one is usually present only with
            // development files installed.
            void* handle = dlopen ("libjack.so.0", RTLD_LAZY);
            if (handle == nullptr)
                handle = dlopen ("libjack.so", RTLD_LAZY);
            if (handle == nullptr)
                return l;

            // Casts dlsym's void* to the exact pointer type of each field through decltype; a
            // symbol that is not found leaves its field null.
            const auto find = [handle] (auto& function, const char* name)
            { function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (dlsym (handle, name)); };
            find (l.clientOpen, "jack_client_open");
            find (l.clientClose, "jack_client_close");
            find (l.portRegister, "jack_port_register");
            find (l.setProcessCallback, "jack_set_process_callback");
            find (l.activate, "jack_activate");
            find (l.deactivate, "jack_deactivate");
            find (l.getSampleRate, "jack_get_sample_rate");
            find (l.portGetBuffer, "jack_port_get_buffer");
            find (l.midiEventCount, "jack_midi_get_event_count");
            find (l.midiEventGet, "jack_midi_event_get");
            find (l.portName, "jack_port_name");
            find (l.portGetConnections, "jack_port_get_connections");
            find (l.freeMemory, "jack_free");
            return l;
        }();
        return library.complete() ? &library : nullptr;
    }

    bool complete() const noexcept
    {
        return clientOpen != nullptr && clientClose != nullptr && portRegister != nullptr && setProcessCallback != nullptr
            && activate != nullptr && deactivate != nullptr && getSampleRate != nullptr && portGetBuffer != nullptr
            && midiEventCount != nullptr && midiEventGet != nullptr && portName != nullptr
            && portGetConnections != nullptr && freeMemory != nullptr;
    }
};

JackMidiInput::JackMidiInput (juce::MidiInputCallback& t) : target (t) {}

JackMidiInput::~JackMidiInput()
{
    close();
}

bool JackMidiInput::open (const juce::String& clientName)
{
    // Closing first lets a second open with another name replace the client rather than leak it.
    close();
    library = Library::load();
    if (library == nullptr)
    {
        state = State::noJackLibrary;
        return false;
    }

    jack_status_t status {};
    // JackNoStartServer makes this fail when no server runs instead of starting one, which is
    // reported as noServer.
    auto* c = library->clientOpen (clientName.toRawUTF8(), JackNoStartServer, &status);
    if (c == nullptr)
    {
        state = State::noServer;
        return false;
    }

    auto* p = library->portRegister (c, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    // The client is closed and never stored here, so client stays null and a later close does
    // nothing.
    if (p == nullptr || library->setProcessCallback (c, &JackMidiInput::process, this) != 0)
    {
        library->clientClose (c);
        state = State::portFailed;
        return false;
    }

    client = c;
    port = p;
    // The rate turns frame offsets into seconds in process; 48000 stands in when the server
    // reports zero.
    sampleRate = (double) library->getSampleRate (c);
    if (sampleRate <= 0.0)
        sampleRate = 48000.0;

    if (library->activate (c) != 0)
    {
        // client is already stored, so close deactivates and releases it; its closed state is then
        // overwritten with portFailed.
        close();
        state = State::portFailed;
        return false;
    }
    state = State::open;
    return true;
}

juce::String JackMidiInput::getPortName() const
{
    // Without a client the library pointer may be null, so nothing is looked up.
    if (client == nullptr)
        return {};
    return juce::String::fromUTF8 (library->portName (static_cast<jack_port_t*> (port)));
}

juce::StringArray JackMidiInput::getConnections() const
{
    juce::StringArray names;
    if (client == nullptr)
        return names;

    // JACK returns a null-terminated array, or null when nothing is connected, which must be
    // released with jack_free.
    if (const char** connected = library->portGetConnections (static_cast<jack_port_t*> (port)))
    {
        for (auto** name = connected; *name != nullptr; ++name)
            names.add (juce::String::fromUTF8 (*name));
        library->freeMemory (connected);
    }
    return names;
}

void JackMidiInput::close()
{
    if (client == nullptr)
        return;

    auto* c = static_cast<jack_client_t*> (client);
    library->deactivate (c);
    library->clientClose (c);
    client = nullptr;
    port = nullptr;
    state = State::closed;
}

// Called by JACK on its real-time thread, so the target's handleIncomingMidiMessage runs there
// rather than on the message thread.
int JackMidiInput::process (unsigned int numFrames, void* arg)
{
    auto& self = *static_cast<JackMidiInput*> (arg);
    auto& lib = *self.library;
    void* buffer = lib.portGetBuffer (static_cast<jack_port_t*> (self.port), numFrames);
    if (buffer == nullptr)
        return 0;

    // Stamped in seconds of the framework's high-resolution clock, as its own MIDI
    // inputs stamp them, each event placed at its frame within this cycle.
    const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    const auto count = lib.midiEventCount (buffer);
    for (uint32_t i = 0; i < count; ++i)
    {
        jack_midi_event_t event {};
        // Events that cannot be read or carry no bytes are skipped rather than ending the loop.
        if (lib.midiEventGet (&event, buffer, i) != 0 || event.size == 0)
            continue;
        // For example, an event at frame 480 with a rate of 48000 Hz is stamped now + 0.01 s. The
        // source is null because no juce::MidiInput lies behind the port.
        const juce::MidiMessage message (event.buffer, (int) event.size, now + (double) event.time / self.sampleRate);
        self.target.handleIncomingMidiMessage (nullptr, message);
    }
    return 0;
}

#else

struct JackMidiInput::Library {};
juce::String JackMidiInput::getPortName() const { return {}; }
juce::StringArray JackMidiInput::getConnections() const { return {}; }

JackMidiInput::JackMidiInput (juce::MidiInputCallback& t) : target (t) {}
JackMidiInput::~JackMidiInput() = default;
bool JackMidiInput::open (const juce::String&)
{
    state = State::noJackLibrary;
    return false;
}
void JackMidiInput::close() {}
int JackMidiInput::process (unsigned int, void*) { return 0; }

#endif

juce::String JackMidiInput::describe() const
{
    switch (state)
    {
        case State::open:
        {
            // Connections are read afresh on each call, so the settings panel's half-second timer
            // shows patchbay changes.
            const auto connections = getConnections();
            return getPortName() + ": open, "
                 + (connections.isEmpty() ? juce::String ("nothing connected (connect a keyboard or sequencer to it in your JACK patchbay)")
                                          : "receiving from " + connections.joinIntoString (", "));
        }
        case State::closed: return "off";
        case State::noJackLibrary: return "not available: JACK is not installed";
        case State::noServer: return "not available: no JACK server is running";
        case State::portFailed: return "not available: JACK refused the port";
    }
    // Reached only for a state value outside the listed cases.
    return {};
}

} // namespace corvane
