// corvane_jack_cc_send: sends MIDI controller messages (or, for the controller "program",
// program changes) into a JACK MIDI port, one per process cycle, then quits. For the
// window tests: Debian's JACK tools send notes only.
//   corvane_jack_cc_send <destination port> <channel 1-16> <controller | program> <value>...

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
    struct Sender
    {
        jack_port_t* port = nullptr;
        std::vector<unsigned char> messages; // three bytes each
        size_t size = 3;                     // of which the first `size` are sent
        std::atomic<size_t> sent { 0 };
        // Set once the port is connected: a message sent before would go nowhere.
        std::atomic<bool> connected { false };
    };

    int process (jack_nframes_t frames, void* arg)
    {
        auto& s = *static_cast<Sender*> (arg);
        void* buffer = jack_port_get_buffer (s.port, frames);
        jack_midi_clear_buffer (buffer);
        const size_t next = s.sent.load();
        if (s.connected.load() && next * 3 < s.messages.size())
            if (auto* data = jack_midi_event_reserve (buffer, 0, s.size))
            {
                std::memcpy (data, s.messages.data() + next * 3, s.size);
                s.sent.store (next + 1);
            }
        return 0;
    }
}

int main (int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf (stderr, "usage: %s <destination port> <channel> <controller | program> <value>...\n", argv[0]);
        return 2;
    }

    Sender s;
    const int channel = std::atoi (argv[2]) - 1;
    const bool programs = std::strcmp (argv[3], "program") == 0;
    const int controller = std::atoi (argv[3]);
    s.size = programs ? 2 : 3;
    for (int i = 4; i < argc; ++i)
    {
        const auto value = (unsigned char) (std::atoi (argv[i]) & 127);
        if (programs)
            s.messages.insert (s.messages.end(), { (unsigned char) (0xC0 | (channel & 15)), value, 0 });
        else
            s.messages.insert (s.messages.end(), { (unsigned char) (0xB0 | (channel & 15)), (unsigned char) (controller & 127), value });
    }

    jack_client_t* client = jack_client_open ("corvane-cc-send", JackNoStartServer, nullptr);
    if (client == nullptr)
    {
        std::fprintf (stderr, "no JACK server\n");
        return 1;
    }
    s.port = jack_port_register (client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback (client, process, &s);
    if (s.port == nullptr || jack_activate (client) != 0
        || jack_connect (client, jack_port_name (s.port), argv[1]) != 0)
    {
        std::fprintf (stderr, "could not connect to %s\n", argv[1]);
        jack_client_close (client);
        return 1;
    }

    // The connection takes effect from the next cycle on: give it a few.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    s.connected.store (true);

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (s.sent.load() * 3 < s.messages.size() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    jack_client_close (client);
    return s.sent.load() * 3 == s.messages.size() ? 0 : 1;
}
