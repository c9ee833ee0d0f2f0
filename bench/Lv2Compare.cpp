// Times one LV2 instrument the way a host runs it, so that Corvane can be set side by side
// with other LV2 instruments in one interleaved run (bench/lv2-compare.sh).
//
//   lv2-compare [--blocks N] [--warmup N] [--notes N] [--block N] URI [symbol=value ...]
//
// The plug-in is found on LV2_PATH by its URI and run at 48 kHz in 512-sample blocks (unless told). Every
// audio and CV port is connected (inputs silent), every control input holds its default
// unless a symbol=value argument sets it, and the MIDI input (an atom sequence, or the old
// event buffer some instruments still use) carries N note-ons (25 unless told; spread over
// C2 to C6, velocity 100) at the start of the first block and nothing after, so the notes
// sustain. A plug-in whose parameters are no control ports but patch parameters (JUCE's
// LV2 plug-ins) gets its symbol=value settings as patch:Set messages ahead of the notes;
// the symbol is then the parameter's URI, the URI's last part or the parameter's label. After the warm-up blocks (about 2 s unless told, long enough for slow
// attacks to finish) the timed blocks (1000 unless told) are measured with the CPU clocks
// around each run() call alone. The output line gives seconds of audio per second of the
// process's CPU time ("realtime"), the same by the calling thread's CPU clock (the two
// differ when a plug-in works on threads of its own), the peak output level over the timed
// blocks and the number of worker jobs scheduled in them. A missing plug-in, a feature the
// harness lacks, silent output (below -100 dBFS) or a non-finite sample end the program
// with one error line and exit status 1.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/attributes.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

// The old event and URI-map extensions are deprecated, yet some instruments (Foo YC20)
// take their MIDI through them only.
LV2_DISABLE_DEPRECATION_WARNINGS
#include <lv2/event/event.h>
#include <lv2/uri-map/uri-map.h>
LV2_RESTORE_WARNINGS

#include "HarnessCommandLine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    int32_t blockLength = 512; // samples per run() call, --block
    constexpr uint32_t sequenceCapacity = 1 << 16; // bytes of each atom or event buffer
    constexpr float silenceLevel = 1.0e-5f; // -100 dBFS

    using harness::fail;

    /** URIs to integers for urid:map, urid:unmap and the old uri-map; plug-ins may call it from
        threads of their own, hence the lock. */
    class UridMap
    {
    public:
        LV2_URID map (const char* uri)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            const auto found = ids.find (uri);
            if (found != ids.end())
                return found->second;
            uris.emplace_back (uri);
            const auto id = (LV2_URID) uris.size();
            ids.emplace (uris.back(), id);
            return id;
        }

        const char* unmap (LV2_URID id)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
        }

        static LV2_URID mapCallback (LV2_URID_Map_Handle handle, const char* uri)
        {
            return static_cast<UridMap*> (handle)->map (uri);
        }

        static const char* unmapCallback (LV2_URID_Unmap_Handle handle, LV2_URID id)
        {
            return static_cast<UridMap*> (handle)->unmap (id);
        }

        static uint32_t uriMapCallback (void* handle, const char* /*extension*/, const char* uri)
        {
            return static_cast<UridMap*> (handle)->map (uri);
        }

    private:
        std::mutex mutex;
        std::deque<std::string> uris; // a deque keeps every string (and its c_str) in place
        std::map<std::string, LV2_URID> ids;
    };

    /** Fixed-size queue of byte messages, filled without allocating (the plug-in schedules work
        from its run()). */
    class MessageQueue
    {
    public:
        MessageQueue() : bytes (1 << 20) {}

        bool push (uint32_t size, const void* data)
        {
            if (used + sizeof (size) + size > bytes.size())
                return false;
            std::memcpy (bytes.data() + used, &size, sizeof (size));
            std::memcpy (bytes.data() + used + sizeof (size), data, size);
            used += sizeof (size) + size;
            ++count;
            return true;
        }

        template <typename Visit>
        void drain (Visit&& visit)
        {
            // Visiting may push more (a response from work()): read until the queue is empty.
            for (size_t at = 0; at < used;)
            {
                uint32_t size = 0;
                std::memcpy (&size, bytes.data() + at, sizeof (size));
                visit (size, bytes.data() + at + sizeof (size));
                at += sizeof (size) + size;
            }
            used = 0;
        }

        long count = 0;

    private:
        std::vector<uint8_t> bytes;
        size_t used = 0;
    };

    /** The worker extension, run in the host's thread between blocks: work scheduled during a
        block is done after it (as a host's worker thread would, off the audio thread and
        outside the timed run() call) and its responses are delivered before the next block. */
    class Worker
    {
    public:
        static LV2_Worker_Status schedule (LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data)
        {
            return static_cast<Worker*> (handle)->requests.push (size, data) ? LV2_WORKER_SUCCESS
                                                                             : LV2_WORKER_ERR_NO_SPACE;
        }

        static LV2_Worker_Status respond (LV2_Worker_Respond_Handle handle, uint32_t size, const void* data)
        {
            return static_cast<Worker*> (handle)->responses.push (size, data) ? LV2_WORKER_SUCCESS
                                                                              : LV2_WORKER_ERR_NO_SPACE;
        }

        void attach (const LV2_Worker_Interface* workerInterface, LV2_Handle pluginHandle)
        {
            iface = workerInterface;
            handle = pluginHandle;
        }

        void afterBlock()
        {
            if (iface == nullptr)
                return;
            requests.drain ([this] (uint32_t size, const void* data) { iface->work (handle, respond, this, size, data); });
            if (iface->work_response != nullptr)
                responses.drain ([this] (uint32_t size, const void* data) { iface->work_response (handle, size, data); });
            if (iface->end_run != nullptr)
                iface->end_run (handle);
        }

        long jobsScheduled() const { return requests.count; }

    private:
        const LV2_Worker_Interface* iface = nullptr;
        LV2_Handle handle = nullptr;
        MessageQueue requests, responses;
    };

    /** The lilv nodes of the URIs the harness asks about, freed with the world. */
    struct Uris
    {
        explicit Uris (LilvWorld* w) : world (w) {}
        ~Uris()
        {
            for (auto* n : nodes)
                lilv_node_free (n);
        }
        Uris (const Uris&) = delete;
        Uris& operator= (const Uris&) = delete;

        const LilvNode* operator() (const char* uri)
        {
            nodes.push_back (lilv_new_uri (world, uri));
            return nodes.back();
        }

        LilvWorld* world;
        std::vector<LilvNode*> nodes;
    };

    enum class PortKind { audioIn, audioOut, controlIn, controlOut, atomIn, atomOut, eventIn, eventOut, none };

    struct Port
    {
        uint32_t index = 0;
        std::string symbol;
        PortKind kind = PortKind::none;
        bool midi = false; // the input the notes go to
        std::vector<float> audio;
        float value = 0.0f;
        float minimum = NAN, maximum = NAN;
        std::vector<uint64_t> buffer; // atom or event storage, 8-byte aligned
    };

    std::string symbolOf (const LilvPlugin* plugin, const LilvPort* port)
    {
        return lilv_node_as_string (lilv_port_get_symbol (plugin, port));
    }

    std::vector<int> noteNumbers (int count)
    {
        // C2 (36) to C6 (84), evenly: 25 notes are every second key.
        std::vector<int> notes;
        for (int i = 0; i < count; ++i)
            notes.push_back (count == 1 ? 60 : 36 + (i * 48 + (count - 1) / 2) / (count - 1));
        return notes;
    }

    // ---- the MIDI input, in either of the two buffer kinds

    void clearSequence (Port& port, LV2_URID sequenceType)
    {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (port.buffer.data());
        seq->atom.type = sequenceType;
        seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
        seq->body.unit = 0;
        seq->body.pad = 0;
    }

    void prepareSequenceOutput (Port& port, LV2_URID chunkType)
    {
        // An output sequence port gets its capacity as the atom's size; the plug-in writes over it.
        auto* atom = reinterpret_cast<LV2_Atom*> (port.buffer.data());
        atom->type = chunkType;
        atom->size = sequenceCapacity - sizeof (LV2_Atom);
    }

    void appendSequenceNoteOns (Port& port, const std::vector<int>& notes, LV2_URID midiType)
    {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (port.buffer.data());
        for (int note : notes)
        {
            struct
            {
                LV2_Atom_Event event;
                uint8_t message[3];
            } e {};
            e.event.time.frames = 0;
            e.event.body.type = midiType;
            e.event.body.size = 3;
            e.message[0] = LV2_MIDI_MSG_NOTE_ON;
            e.message[1] = (uint8_t) note;
            e.message[2] = 100;
            if (lv2_atom_sequence_append_event (seq, sequenceCapacity, &e.event) == nullptr)
                fail ("the MIDI sequence is full");
        }
    }

    struct PatchUrids
    {
        LV2_URID object, set, property, value, urid, floatType;
    };

    /** A patch:Set of one parameter, as a host sends it on the plug-in's atom input. */
    void appendPatchSet (Port& port, const PatchUrids& u, LV2_URID parameter, float value)
    {
        struct
        {
            LV2_Atom_Event event;
            LV2_Atom_Object_Body object;
            LV2_Atom_Property_Body propertyKey;
            LV2_URID property;
            uint32_t pad1;
            LV2_Atom_Property_Body valueKey;
            float value;
            uint32_t pad2;
        } e {};
        e.event.time.frames = 0;
        e.event.body.type = u.object;
        e.event.body.size = (uint32_t) (sizeof (e) - sizeof (LV2_Atom_Event));
        e.object.id = 0;
        e.object.otype = u.set;
        e.propertyKey.key = u.property;
        e.propertyKey.value.type = u.urid;
        e.propertyKey.value.size = sizeof (LV2_URID);
        e.property = parameter;
        e.valueKey.key = u.value;
        e.valueKey.value.type = u.floatType;
        e.valueKey.value.size = sizeof (float);
        e.value = value;
        if (lv2_atom_sequence_append_event (reinterpret_cast<LV2_Atom_Sequence*> (port.buffer.data()), sequenceCapacity,
                                            &e.event)
            == nullptr)
            fail ("the MIDI sequence is full");
    }

    LV2_DISABLE_DEPRECATION_WARNINGS

    void clearEventBuffer (Port& port)
    {
        auto* header = reinterpret_cast<LV2_Event_Buffer*> (port.buffer.data());
        header->data = reinterpret_cast<uint8_t*> (port.buffer.data()) + sizeof (LV2_Event_Buffer);
        header->header_size = sizeof (LV2_Event_Buffer);
        header->stamp_type = LV2_EVENT_AUDIO_STAMP;
        header->event_count = 0;
        header->capacity = (uint32_t) (sequenceCapacity - sizeof (LV2_Event_Buffer));
        header->size = 0;
    }

    void appendEventNoteOns (Port& port, const std::vector<int>& notes, uint16_t midiType)
    {
        auto* header = reinterpret_cast<LV2_Event_Buffer*> (port.buffer.data());
        for (int note : notes)
        {
            const uint32_t padded = (uint32_t) ((sizeof (LV2_Event) + 3 + 7) & ~size_t (7));
            if (header->size + padded > header->capacity)
                fail ("the MIDI event buffer is full");
            auto* event = reinterpret_cast<LV2_Event*> (header->data + header->size);
            std::memset (event, 0, padded);
            event->frames = 0;
            event->subframes = 0;
            event->type = midiType;
            event->size = 3;
            auto* message = reinterpret_cast<uint8_t*> (event + 1);
            message[0] = LV2_MIDI_MSG_NOTE_ON;
            message[1] = (uint8_t) note;
            message[2] = 100;
            header->size += padded;
            ++header->event_count;
        }
    }

    uint32_t eventRef (void*, LV2_Event*) { return 0; }

    LV2_RESTORE_WARNINGS

    double cpuSeconds (clockid_t clock)
    {
        timespec t {};
        clock_gettime (clock, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }
}

int main (int argc, char** argv)
{
    harness::programName = "lv2-compare";
    int timedBlocks = 1000, warmupBlocks = -1, noteCount = 25;
    int arg = 1;
    for (; arg < argc && std::strncmp (argv[arg], "--", 2) == 0; arg += 2)
    {
        const std::string option = argv[arg];
        if (arg + 1 >= argc)
            fail (option + " needs a value");
        if (option == "--blocks")
            timedBlocks = harness::parseWhole ("--blocks", argv[arg + 1], 1, 10000000);
        else if (option == "--warmup")
            warmupBlocks = harness::parseWhole ("--warmup", argv[arg + 1], 0, 10000000);
        else if (option == "--notes")
            noteCount = harness::parseWhole ("--notes", argv[arg + 1], 1, 49);
        else if (option == "--block")
            blockLength = harness::parseWhole ("--block", argv[arg + 1], 1, 8192);
        else
            fail ("unknown option " + option
                  + " (usage: lv2-compare [--blocks N] [--warmup N] [--notes N] [--block N] URI [symbol=value ...])");
    }
    if (warmupBlocks < 0)
        warmupBlocks = (200 * 512 + blockLength - 1) / blockLength;
    if (arg >= argc)
        fail ("no plug-in URI given (usage: lv2-compare [--blocks N] [--warmup N] [--notes N] [--block N] URI [symbol=value ...])");
    const std::string pluginUri = argv[arg++];

    // Some instruments (synthv1) start a Qt application when instantiated, which aborts
    // without a display unless told to draw off screen.
    setenv ("QT_QPA_PLATFORM", "offscreen", 0);

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    Uris uri (world);

    LilvNode* pluginNode = lilv_new_uri (world, pluginUri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginNode);
    lilv_node_free (pluginNode);
    if (plugin == nullptr)
    {
        const char* path = std::getenv ("LV2_PATH");
        fail ("no LV2 plug-in " + pluginUri + " on " + (path != nullptr ? "LV2_PATH=" + std::string (path) : "the default LV2 path"));
    }

    // ---- what the host offers
    UridMap urids;
    LV2_URID_Map map { &urids, UridMap::mapCallback };
    LV2_URID_Unmap unmap { &urids, UridMap::unmapCallback };
    Worker worker;
    LV2_Worker_Schedule schedule { &worker, Worker::schedule };

    LV2_DISABLE_DEPRECATION_WARNINGS
    LV2_URI_Map_Feature uriMap { &urids, UridMap::uriMapCallback };
    LV2_Event_Feature eventFeature { nullptr, eventRef, eventRef };
    LV2_RESTORE_WARNINGS

    const int32_t block = blockLength;
    const int32_t sequenceSize = sequenceCapacity;
    const float rate = (float) sampleRate;
    const LV2_URID intType = urids.map (LV2_ATOM__Int), floatType = urids.map (LV2_ATOM__Float);
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (block), intType, &block },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (block), intType, &block },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (block), intType, &block },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), sizeof (sequenceSize), intType, &sequenceSize },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (rate), floatType, &rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };

    const LV2_Feature mapFeature { LV2_URID__map, &map }, unmapFeature { LV2_URID__unmap, &unmap },
        scheduleFeature { LV2_WORKER__schedule, &schedule }, optionsFeature { LV2_OPTIONS__options, (void*) options },
        boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr },
        uriMapFeature { "http://lv2plug.in/ns/ext/uri-map", &uriMap },
        eventsFeature { "http://lv2plug.in/ns/ext/event", &eventFeature };
    const LV2_Feature* features[] = { &mapFeature,  &unmapFeature,  &scheduleFeature, &optionsFeature,
                                      &boundedFeature, &uriMapFeature, &eventsFeature, nullptr };

    {
        LilvNodes* required = lilv_plugin_get_required_features (plugin);
        LILV_FOREACH (nodes, i, required)
        {
            const char* feature = lilv_node_as_uri (lilv_nodes_get (required, i));
            const bool offered = std::any_of (std::begin (features), std::end (features) - 1,
                                              [feature] (const LV2_Feature* f) { return std::strcmp (f->URI, feature) == 0; });
            if (! offered)
                fail (pluginUri + " requires " + feature + ", which this harness does not provide");
        }
        lilv_nodes_free (required);
    }

    // ---- the ports
    const uint32_t portCount = lilv_plugin_get_num_ports (plugin);
    std::vector<float> minimums (portCount), maximums (portCount), defaults (portCount);
    lilv_plugin_get_port_ranges_float (plugin, minimums.data(), maximums.data(), defaults.data());

    const LilvNode* inputClass = uri (LV2_CORE__InputPort);
    const LilvNode* audioClass = uri (LV2_CORE__AudioPort);
    const LilvNode* cvClass = uri (LV2_CORE__CVPort);
    const LilvNode* controlClass = uri (LV2_CORE__ControlPort);
    const LilvNode* atomClass = uri (LV2_ATOM__AtomPort);
    const LilvNode* eventClass = uri ("http://lv2plug.in/ns/ext/event#EventPort");
    const LilvNode* optional = uri (LV2_CORE__connectionOptional);
    const LilvNode* midiEvent = uri (LV2_MIDI__MidiEvent);

    std::vector<Port> ports (portCount);
    Port* midiPort = nullptr;
    for (uint32_t i = 0; i < portCount; ++i)
    {
        const LilvPort* lp = lilv_plugin_get_port_by_index (plugin, i);
        Port& p = ports[i];
        p.index = i;
        p.symbol = symbolOf (plugin, lp);
        const bool input = lilv_port_is_a (plugin, lp, inputClass);

        if (lilv_port_is_a (plugin, lp, audioClass) || lilv_port_is_a (plugin, lp, cvClass))
        {
            p.kind = input ? PortKind::audioIn : PortKind::audioOut;
            p.audio.assign (blockLength, 0.0f);
        }
        else if (lilv_port_is_a (plugin, lp, controlClass))
        {
            p.kind = input ? PortKind::controlIn : PortKind::controlOut;
            p.minimum = minimums[i];
            p.maximum = maximums[i];
            p.value = ! std::isnan (defaults[i]) ? defaults[i] : ! std::isnan (minimums[i]) ? minimums[i] : 0.0f;
        }
        else if (lilv_port_is_a (plugin, lp, atomClass) || lilv_port_is_a (plugin, lp, eventClass))
        {
            const bool atom = lilv_port_is_a (plugin, lp, atomClass);
            p.kind = atom ? (input ? PortKind::atomIn : PortKind::atomOut) : (input ? PortKind::eventIn : PortKind::eventOut);
            p.buffer.assign (sequenceCapacity / sizeof (uint64_t), 0);
            if (input && midiPort == nullptr && lilv_port_supports_event (plugin, lp, midiEvent))
            {
                p.midi = true;
                midiPort = &p;
            }
        }
        else if (! lilv_port_has_property (plugin, lp, optional))
            fail (pluginUri + " has port '" + p.symbol + "' of a kind this harness does not connect");
    }
    if (midiPort == nullptr)
        fail (pluginUri + " has no MIDI input");

    // Settings: a control input by its symbol, or a parameter the plug-in takes as patch:Set
    // messages on its MIDI input (JUCE's plug-ins, for one) by its URI, the URI's last part
    // or its label.
    struct PatchParameter
    {
        std::string uri, label;
        float minimum = NAN, maximum = NAN;
    };
    std::vector<PatchParameter> patchParameters;
    {
        LilvNode* subject = lilv_new_uri (world, pluginUri.c_str());
        LilvNodes* writable = lilv_world_find_nodes (world, subject, uri (LV2_PATCH__writable), nullptr);
        const auto number = [&] (const LilvNode* parameter, const char* predicate)
        {
            LilvNode* n = lilv_world_get (world, parameter, uri (predicate), nullptr);
            const float v = n != nullptr && lilv_node_is_float (n) ? lilv_node_as_float (n)
                            : n != nullptr && lilv_node_is_int (n) ? (float) lilv_node_as_int (n) : NAN;
            lilv_node_free (n);
            return v;
        };
        LILV_FOREACH (nodes, i, writable)
        {
            const LilvNode* parameter = lilv_nodes_get (writable, i);
            PatchParameter p;
            p.uri = lilv_node_as_uri (parameter);
            if (LilvNode* label = lilv_world_get (world, parameter, uri (LILV_NS_RDFS "label"), nullptr))
            {
                p.label = lilv_node_as_string (label);
                lilv_node_free (label);
            }
            p.minimum = number (parameter, LV2_CORE__minimum);
            p.maximum = number (parameter, LV2_CORE__maximum);
            patchParameters.push_back (p);
        }
        lilv_nodes_free (writable);
        lilv_node_free (subject);
    }

    struct PatchSetting
    {
        LV2_URID parameter;
        float value;
    };
    std::vector<PatchSetting> patchSettings;
    for (; arg < argc; ++arg)
    {
        const std::string setting = argv[arg];
        const auto equals = setting.find ('=');
        if (equals == std::string::npos)
            fail ("'" + setting + "' is not of the form symbol=value");
        const std::string symbol = setting.substr (0, equals), text = setting.substr (equals + 1);
        char* end = nullptr;
        const float value = std::strtof (text.c_str(), &end);
        if (text.empty() || *end != '\0' || ! std::isfinite (value))
            fail ("'" + text + "' for '" + symbol + "' is not a number");
        const auto checkRange = [&] (float minimum, float maximum)
        {
            if ((! std::isnan (minimum) && value < minimum) || (! std::isnan (maximum) && value > maximum))
                fail (symbol + "=" + text + " lies outside the range " + std::to_string (minimum) + " to "
                      + std::to_string (maximum));
        };

        const auto port = std::find_if (ports.begin(), ports.end(), [&] (const Port& p) { return p.symbol == symbol; });
        if (port != ports.end() && port->kind == PortKind::controlIn)
        {
            checkRange (port->minimum, port->maximum);
            port->value = value;
            continue;
        }

        const auto parameter = std::find_if (patchParameters.begin(), patchParameters.end(), [&] (const PatchParameter& p)
        {
            const auto last = p.uri.find_last_of (":#/");
            return p.uri == symbol || p.label == symbol || (last != std::string::npos && p.uri.substr (last + 1) == symbol);
        });
        if (parameter == patchParameters.end())
            fail (pluginUri + " has no control input or parameter '" + symbol + "'");
        checkRange (parameter->minimum, parameter->maximum);
        patchSettings.push_back ({ urids.map (parameter->uri.c_str()), value });
    }
    if (! patchSettings.empty() && midiPort->kind != PortKind::atomIn)
        fail (pluginUri + " takes parameters as messages but its MIDI input is no atom sequence");

    // ---- run
    LilvInstance* instance = lilv_plugin_instantiate (plugin, sampleRate, features);
    if (instance == nullptr)
        fail (pluginUri + " failed to instantiate");
    if (lilv_plugin_has_extension_data (plugin, uri (LV2_WORKER__interface)))
        worker.attach (static_cast<const LV2_Worker_Interface*> (lilv_instance_get_extension_data (instance, LV2_WORKER__interface)),
                       lilv_instance_get_handle (instance));

    for (auto& p : ports)
    {
        void* data = nullptr;
        switch (p.kind)
        {
            case PortKind::audioIn: case PortKind::audioOut: data = p.audio.data(); break;
            case PortKind::controlIn: case PortKind::controlOut: data = &p.value; break;
            case PortKind::atomIn: case PortKind::atomOut: case PortKind::eventIn: case PortKind::eventOut:
                data = p.buffer.data();
                break;
            case PortKind::none: break;
        }
        lilv_instance_connect_port (instance, p.index, data);
    }

    const LV2_URID sequenceType = urids.map (LV2_ATOM__Sequence), chunkType = urids.map (LV2_ATOM__Chunk),
                   midiType = urids.map (LV2_MIDI__MidiEvent);
    const auto eventMidiType = (uint16_t) urids.map (LV2_MIDI__MidiEvent);
    const PatchUrids patchUrids { urids.map (LV2_ATOM__Object), urids.map (LV2_PATCH__Set), urids.map (LV2_PATCH__property),
                                  urids.map (LV2_PATCH__value), urids.map (LV2_ATOM__URID), floatType };
    const auto notes = noteNumbers (noteCount);

    auto prepareBuffers = [&] (bool withNotes)
    {
        for (auto& p : ports)
        {
            if (p.kind == PortKind::atomIn)
            {
                clearSequence (p, sequenceType);
                if (withNotes && p.midi)
                {
                    for (const auto& setting : patchSettings)
                        appendPatchSet (p, patchUrids, setting.parameter, setting.value);
                    appendSequenceNoteOns (p, notes, midiType);
                }
            }
            else if (p.kind == PortKind::atomOut)
                prepareSequenceOutput (p, chunkType);
            else if (p.kind == PortKind::eventIn || p.kind == PortKind::eventOut)
            {
                clearEventBuffer (p);
                if (withNotes && p.midi)
                    appendEventNoteOns (p, notes, eventMidiType);
            }
        }
    };

    lilv_instance_activate (instance);

    for (int b = 0; b < 1 + warmupBlocks; ++b)
    {
        prepareBuffers (b == 0);
        lilv_instance_run (instance, blockLength);
        worker.afterBlock();
    }

    const long jobsBefore = worker.jobsScheduled();
    double processSeconds = 0.0, threadSeconds = 0.0;
    float peak = 0.0f;
    bool finite = true;
    for (int b = 0; b < timedBlocks; ++b)
    {
        prepareBuffers (false);
        const double process0 = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID), thread0 = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
        lilv_instance_run (instance, blockLength);
        const double thread1 = cpuSeconds (CLOCK_THREAD_CPUTIME_ID), process1 = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
        processSeconds += process1 - process0;
        threadSeconds += thread1 - thread0;
        worker.afterBlock();

        for (const auto& p : ports)
            if (p.kind == PortKind::audioOut)
                for (float s : p.audio)
                {
                    finite = finite && std::isfinite (s);
                    peak = std::max (peak, std::abs (s));
                }
    }
    const long jobs = worker.jobsScheduled() - jobsBefore;

    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);

    if (! finite)
        fail (pluginUri + " wrote a sample that is not a finite number");
    if (peak < silenceLevel)
        fail (pluginUri + " is silent (peak below -100 dBFS over the timed blocks)");

    const double audioSeconds = (double) timedBlocks * blockLength / sampleRate;
    std::printf ("realtime=%.2f thread_realtime=%.2f peak_dbfs=%.1f worker_jobs=%ld uri=%s\n", audioSeconds / processSeconds,
                 audioSeconds / threadSeconds, 20.0 * std::log10 ((double) peak), jobs, pluginUri.c_str());
    return 0;
}
