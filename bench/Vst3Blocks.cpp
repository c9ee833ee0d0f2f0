// Times Corvane through its VST3 the way a DAW runs it, once in short blocks and once in
// long ones, to show what short blocks cost per sample (bench/vst3-blocks.sh).
//
//   vst3-blocks [--host juce|sdk] [--rounds N] [--seconds S] [--small N] [--large N] [PATH_TO_Corvane.vst3]
//
// The bundle (the build tree's unless a path is given) is loaded one of two ways, and two
// instances are made: one prepared for the small block size (32 samples unless told) and
// one for the large (512), both stereo at 48 kHz.
//
//   juce (the default): through the framework's VST3 hosting, as a JUCE-based DAW loads
//     it. Before every block that host looks over the change flags of every parameter the
//     plug-in shows it, the wrapper's 2080 MIDI controller parameters included.
//   sdk: through the VST3 interfaces alone, as a host written to them loads it: the
//     bundle's library is opened and entered (ModuleEntry), its factory makes the component
//     and the edit controller, which are connected to each other, and every block gets
//     a parameter change list and an event list of this program's own, which hold only
//     what changed (nothing after the first block). No framework class takes part.
//
// Each instance gets the heaviest setting (every Vox at full level, the four shapes mixed,
// Chorus Mode III, Phaser Mode B, Drive 1, Reverb 1, Sustain 1), its parameters found by
// name, and 25 notes from C2 upward, every second key, velocity 100, all in its first block
// and held from then on by the sustain. After about 2 s of audio each to let the attacks
// finish, every round (5 unless told) times S seconds of audio (10 unless told) on each
// instance, the order swapped from one round to the next so that a busy machine's load
// falls on both alike. Runs of process calls, back to back as a host's audio thread makes
// them and at least 1024 samples long (32 blocks of 32, 2 of 512), are timed by the calling
// thread's CPU clock (the figure compared) and by the process's (which also counts threads
// of the plug-in's own, such as its message thread); the host's side of each call is
// inside the timed calls, as its cost is part of what a DAW pays. Each call writes a
// buffer of its own, checked after the run. Per round the program prints each instance's
// seconds of audio per second of CPU time ("realtime") and the ratio small / large, which
// is the small blocks' per-sample rate relative to the large blocks'; at the end the
// medians and ranges, and one line of key=value figures that names the host.
//
// The plug-in reads CORVANE_VOICE_PATH from the environment, which is passed on as it is.
// A missing bundle or parameter, a plug-in that does not load or take the stereo layout, a
// setting the plug-in does not show as asked, silent output (below -100 dBFS) or a
// non-finite sample end the program with one error line and exit status 1.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include "HarnessCommandLine.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr double warmUpSeconds = 2.0;
    constexpr int numNotes = 25;
    constexpr float silenceLevel = 1.0e-5f; // -100 dBFS
    // Samples per timed run at least: a CPU clock read is a system call, which around every
    // 32-sample call would add several percent of its own to the short blocks' time.
    constexpr int batchSamples = 1024;

    using harness::fail;
    using harness::parseWhole;

    double parseSeconds (const char* option, const char* text)
    {
        char* end = nullptr;
        const double value = std::strtod (text, &end);
        if (end == text || *end != '\0' || ! (value > 0.0 && value <= 3600.0))
            fail (std::string (option) + " takes a number of seconds above 0, up to 3600, not '" + text + "'");
        return value;
    }

    std::int64_t cpuNanoseconds (clockid_t clock)
    {
        timespec t {};
        clock_gettime (clock, &t);
        return (std::int64_t) t.tv_sec * 1000000000 + t.tv_nsec;
    }

    struct Options
    {
        std::string host = "juce";
        int rounds = 5, small = 32, large = 512;
        double seconds = 10.0;
        std::filesystem::path bundle;
    };

    /** A setting as the plug-in's panel states it: the plain value on the parameter's range,
        and the text the plug-in shows for it, which confirms the value arrived as meant. */
    struct Setting
    {
        const char* name;
        float plain, minimum, maximum;
        const char* text;

        float normalised() const { return (plain - minimum) / (maximum - minimum); }

        void checkShown (const std::string& shown) const
        {
            if (shown != text)
            {
                char value[32];
                std::snprintf (value, sizeof (value), "%g", (double) plain);
                fail (std::string ("'") + name + "' set to " + value + " reads '" + shown + "', not '" + text + "'");
            }
        }
    };

    // Each of these ranges is linear in the normalised value, or the value is its end.
    const Setting heaviest[] = {
        { "Vox 1 Level", 1, 0, 1, "0.0 dB" },
        { "Vox 2 Level", 1, 0, 1, "0.0 dB" },
        { "Vox 3 Level", 1, 0, 1, "0.0 dB" },
        { "Vox 4 Level", 1, 0, 1, "0.0 dB" },
        { "Vox 1 Type", 0, 0, 3, "Transistor" },
        { "Vox 2 Type", 1, 0, 3, "Tube" },
        { "Vox 3 Type", 2, 0, 3, "Plasma" },
        { "Vox 4 Type", 3, 0, 3, "Sine" },
        { "Chorus Mode", 3, 0, 3, "III" },
        { "Phaser Mode", 2, 0, 2, "B" },
        { "Drive Amount", 1, 0, 1, "100 %" },
        { "Reverb Amount", 1, 0, 1, "100 %" },
        { "Sustain", 1, 0, 1, "100 %" },
    };

    [[noreturn]] void failNoParameter (const char* name)
    {
        fail (std::string ("the plug-in has no parameter named '") + name + "'");
    }

    [[noreturn]] void failTwoParameters (const char* name)
    {
        fail (std::string ("the plug-in has two parameters named '") + name + "'");
    }

    /** One instance of the plug-in, loaded and prepared for one block size by one way of
        hosting it, with the heaviest setting and the notes waiting for its first block. */
    class Host
    {
    public:
        virtual ~Host() = default;

        /** Runs one block of the instance's size into these two channels. The first call
            also hands the plug-in the setting and the notes. */
        virtual void process (float* left, float* right) = 0;

        /** Every parameter the plug-in shows the host, the wrapper's own included. */
        virtual int numParameters() const = 0;
    };

    //==============================================================================
    // The framework's VST3 hosting.

    class JuceHost final : public Host
    {
    public:
        JuceHost (juce::VST3PluginFormat& format, const juce::PluginDescription& description, int blockSize)
            : block (blockSize)
        {
            juce::String error;
            plugin = format.createInstanceFromDescription (description, sampleRate, block, error);
            if (plugin == nullptr)
                fail ("the plug-in did not load: " + error.toStdString());

            plugin->setPlayConfigDetails (0, 2, sampleRate, block);
            if (plugin->getTotalNumInputChannels() != 0 || plugin->getTotalNumOutputChannels() != 2)
                fail ("the plug-in was not given 0 inputs and 2 outputs (it has "
                      + std::to_string (plugin->getTotalNumInputChannels()) + " and "
                      + std::to_string (plugin->getTotalNumOutputChannels()) + ")");
            plugin->prepareToPlay (sampleRate, block);

            // The host passes the settings on with the first block, ahead of its notes.
            for (const auto& s : heaviest)
                set (s);
            for (int n = 0; n < numNotes; ++n)
                notes.addEvent (juce::MidiMessage::noteOn (1, 36 + 2 * n, (juce::uint8) 100), 0);
        }

        ~JuceHost() override
        {
            plugin->releaseResources();
        }

        void process (float* left, float* right) override
        {
            float* const channels[] = { left, right };
            buffer.setDataToReferTo (channels, 2, block);
            plugin->processBlock (buffer, first ? notes : noMidi);
            first = false;
        }

        /** The host's wrapper looks over all of these for changes before every block. */
        int numParameters() const override { return plugin->getParameters().size(); }

    private:
        void set (const Setting& s)
        {
            juce::AudioProcessorParameter* found = nullptr;
            for (auto* p : plugin->getParameters())
                if (p->getName (1024) == s.name)
                {
                    if (found != nullptr)
                        failTwoParameters (s.name);
                    found = p;
                }
            if (found == nullptr)
                failNoParameter (s.name);

            found->beginChangeGesture();
            found->setValueNotifyingHost (s.normalised());
            found->endChangeGesture();

            s.checkShown (found->getCurrentValueAsText().toStdString());
        }

        int block;
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        juce::AudioBuffer<float> buffer; // refers to the channels of each call
        juce::MidiBuffer notes, noMidi;
        bool first = true;
    };

    //==============================================================================
    // The VST3 interfaces alone: the objects a host hands the plug-in are this program's.

    namespace sdk
    {
        using namespace Steinberg;

        /** The reference count and the interface answers of each object handed to the
            plug-in. Each is made by new with one reference, its maker's, and deletes itself
            at its last release; it answers for FUnknown and its one interface. */
        template <class Interface>
        class Counted : public Interface
        {
        public:
            explicit Counted (const TUID interfaceId) { std::memcpy (ownId, interfaceId, sizeof (TUID)); }
            virtual ~Counted() = default;

            Counted (const Counted&) = delete;
            Counted& operator= (const Counted&) = delete;

            tresult PLUGIN_API queryInterface (const TUID asked, void** obj) override
            {
                if (FUnknownPrivate::iidEqual (asked, FUnknown_iid) || FUnknownPrivate::iidEqual (asked, ownId))
                {
                    addRef();
                    *obj = static_cast<Interface*> (this);
                    return kResultOk;
                }
                *obj = nullptr;
                return kNoInterface;
            }

            uint32 PLUGIN_API addRef() override { return ++references; }

            uint32 PLUGIN_API release() override
            {
                const uint32 left = --references;
                if (left == 0)
                    delete this;
                return left;
            }

        private:
            TUID ownId;
            std::atomic<uint32> references { 1 };
        };

        /** The interface `id` names of `object`, with the reference that comes with it;
            null where the object does not offer it. */
        template <class Interface>
        IPtr<Interface> query (FUnknown* object, const TUID id)
        {
            void* found = nullptr;
            if (object == nullptr || object->queryInterface (id, &found) != kResultOk)
                return nullptr;
            return owned (static_cast<Interface*> (found));
        }

        void copyText (const char* text, Vst::String128 to)
        {
            size_t i = 0;
            for (; text[i] != '\0' && i + 1 < 128; ++i)
                to[i] = (Vst::TChar) (unsigned char) text[i];
            to[i] = 0;
        }

        bool sameText (const Vst::String128 text, const char* ascii)
        {
            size_t i = 0;
            for (; ascii[i] != '\0'; ++i)
                if (i == 128 || text[i] != (Vst::TChar) (unsigned char) ascii[i])
                    return false;
            return i == 128 || text[i] == 0;
        }

        std::string toUtf8 (const Vst::String128 text)
        {
            std::string out;
            for (size_t i = 0; i < 128 && text[i] != 0; ++i)
            {
                char32_t c = (char32_t) text[i];
                if (c >= 0xd800 && c < 0xdc00 && i + 1 < 128 && text[i + 1] >= 0xdc00 && text[i + 1] < 0xe000)
                    c = 0x10000 + ((c - 0xd800) << 10) + ((char32_t) text[++i] - 0xdc00);
                if (c < 0x80)
                    out += (char) c;
                else if (c < 0x800)
                    out += { (char) (0xc0 | (c >> 6)), (char) (0x80 | (c & 0x3f)) };
                else if (c < 0x10000)
                    out += { (char) (0xe0 | (c >> 12)), (char) (0x80 | ((c >> 6) & 0x3f)), (char) (0x80 | (c & 0x3f)) };
                else
                    out += { (char) (0xf0 | (c >> 18)), (char) (0x80 | ((c >> 12) & 0x3f)),
                             (char) (0x80 | ((c >> 6) & 0x3f)), (char) (0x80 | (c & 0x3f)) };
            }
            return out;
        }

        /** What the plug-in learns of its host: a name, and no objects made for it. */
        class HostApplication final : public Counted<Vst::IHostApplication>
        {
        public:
            HostApplication() : Counted (Vst::IHostApplication_iid) {}

            tresult PLUGIN_API getName (Vst::String128 name) override
            {
                copyText ("vst3-blocks", name);
                return kResultOk;
            }

            tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
            {
                *obj = nullptr;
                return kResultFalse;
            }
        };

        /** One parameter's changes in one block. Its points are reserved up front: a full
            queue refuses a point rather than allocate inside a process call. */
        class ParamValueQueue final : public Counted<Vst::IParamValueQueue>
        {
        public:
            explicit ParamValueQueue (int maxPoints) : Counted (Vst::IParamValueQueue_iid)
            {
                points.reserve ((size_t) maxPoints);
            }

            void reset (Vst::ParamID newId)
            {
                id = newId;
                points.clear();
            }

            Vst::ParamID PLUGIN_API getParameterId() override { return id; }
            int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

            tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
            {
                if (index < 0 || index >= getPointCount())
                    return kInvalidArgument;
                sampleOffset = points[(size_t) index].offset;
                value = points[(size_t) index].value;
                return kResultOk;
            }

            /** Points come in order of their offsets; one at the last point's offset
                replaces it. */
            tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override
            {
                if (! points.empty() && points.back().offset == sampleOffset)
                {
                    points.back().value = value;
                    index = getPointCount() - 1;
                    return kResultOk;
                }
                if (points.size() == points.capacity() || (! points.empty() && points.back().offset > sampleOffset))
                    return kResultFalse;
                points.push_back ({ sampleOffset, value });
                index = getPointCount() - 1;
                return kResultOk;
            }

        private:
            struct Point
            {
                int32 offset;
                Vst::ParamValue value;
            };

            Vst::ParamID id = 0;
            std::vector<Point> points;
        };

        /** The parameters that changed in one block, one queue each, for as many parameters
            as it was made for; with none, the list a host hands over when nothing changed. */
        class ParameterChanges final : public Counted<Vst::IParameterChanges>
        {
        public:
            ParameterChanges (int maxParameters, int maxPoints) : Counted (Vst::IParameterChanges_iid)
            {
                for (int i = 0; i < maxParameters; ++i)
                    queues.push_back (owned (new ParamValueQueue (maxPoints)));
            }

            void clear() { used = 0; }

            int32 PLUGIN_API getParameterCount() override { return used; }

            Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
            {
                return index >= 0 && index < used ? queues[(size_t) index].get() : nullptr;
            }

            Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
            {
                for (index = 0; index < used; ++index)
                    if (queues[(size_t) index]->getParameterId() == id)
                        return queues[(size_t) index].get();
                if (used == (int32) queues.size())
                {
                    index = -1;
                    return nullptr;
                }
                queues[(size_t) used]->reset (id);
                index = used++;
                return queues[(size_t) index].get();
            }

        private:
            std::vector<IPtr<ParamValueQueue>> queues;
            int32 used = 0;
        };

        /** The events of one block, made before the block; the plug-in only reads them. */
        class EventList final : public Counted<Vst::IEventList>
        {
        public:
            EventList() : Counted (Vst::IEventList_iid) {}

            void add (const Vst::Event& e) { events.push_back (e); }

            int32 PLUGIN_API getEventCount() override { return (int32) events.size(); }

            tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
            {
                if (index < 0 || index >= getEventCount())
                    return kInvalidArgument;
                e = events[(size_t) index];
                return kResultOk;
            }

            tresult PLUGIN_API addEvent (Vst::Event&) override { return kResultFalse; }

        private:
            std::vector<Vst::Event> events;
        };

        /** The bundle's library, entered, with its factory and the audio module class it
            makes. Left (ModuleExit) and closed once the factory is released, after every
            instance. */
        class Module
        {
        public:
            explicit Module (const std::filesystem::path& bundle)
            {
               #if defined (__x86_64__)
                const char* architecture = "x86_64-linux";
               #elif defined (__aarch64__)
                const char* architecture = "aarch64-linux";
               #else
                const char* architecture = nullptr;
                fail ("this program knows no VST3 architecture folder for the machine it was built for");
               #endif
                const auto library = bundle / "Contents" / architecture / bundle.stem().concat (".so");

                handle = dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);
                if (handle == nullptr)
                    fail ("the plug-in's library did not load: " + std::string (dlerror()));

                using Entry = bool (*) (void*);
                using GetFactory = IPluginFactory* (PLUGIN_API*) ();
                const auto entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry"));
                moduleExit = reinterpret_cast<Exit> (dlsym (handle, "ModuleExit"));
                const auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
                if (entry == nullptr || moduleExit == nullptr || getFactory == nullptr)
                    fail (library.string() + " does not export ModuleEntry, ModuleExit and GetPluginFactory");
                if (! entry (handle))
                    fail ("the plug-in's ModuleEntry failed");

                factory = owned (getFactory());
                if (factory == nullptr)
                    fail ("the plug-in's GetPluginFactory gave no factory");

                hostApplication = owned (new HostApplication);
                if (auto factory3 = query<IPluginFactory3> (factory, IPluginFactory3_iid))
                    factory3->setHostContext (hostApplication);

                const auto factory2 = query<IPluginFactory2> (factory, IPluginFactory2_iid);
                int found = 0;
                for (int32 i = 0; i < factory->countClasses(); ++i)
                {
                    PClassInfo info {};
                    if (factory->getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
                        continue;
                    ++found;
                    std::memcpy (audioModuleClass, info.cid, sizeof (TUID));
                    name.assign (info.name, strnlen (info.name, sizeof (info.name)));
                    PClassInfo2 info2 {};
                    if (factory2 != nullptr && factory2->getClassInfo2 (i, &info2) == kResultOk)
                        version.assign (info2.version, strnlen (info2.version, sizeof (info2.version)));
                }
                if (found != 1)
                    fail (bundle.string() + " holds " + std::to_string (found) + " audio module classes, not one");
            }

            ~Module()
            {
                hostApplication = nullptr;
                factory = nullptr;
                moduleExit();
                dlclose (handle);
            }

            Module (const Module&) = delete;
            Module& operator= (const Module&) = delete;

            IPluginFactory& getFactory() const { return *factory; }
            Vst::IHostApplication* getHostApplication() const { return hostApplication; }
            const TUID& getAudioModuleClass() const { return audioModuleClass; }

            std::string name, version;

        private:
            using Exit = bool (*)();

            void* handle = nullptr;
            Exit moduleExit = nullptr;
            IPtr<IPluginFactory> factory;
            IPtr<HostApplication> hostApplication;
            TUID audioModuleClass {};
        };

        class SdkHost final : public Host
        {
        public:
            SdkHost (Module& module, int blockSize)
            {
                auto& factory = module.getFactory();
                auto* const host = module.getHostApplication();

                void* made = nullptr;
                if (factory.createInstance (module.getAudioModuleClass(), Vst::IComponent_iid, &made) != kResultOk
                    || made == nullptr)
                    fail ("the plug-in's factory made no component");
                component = owned (static_cast<Vst::IComponent*> (made));
                if (component->initialize (host) != kResultOk)
                    fail ("the plug-in's component did not initialise");
                processor = query<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);
                if (processor == nullptr)
                    fail ("the plug-in's component is no audio processor");

                // The framework's wrapper keeps its controller apart from the component: it
                // is made from its own class, and the two learn of each other by connection
                // (the controller takes the component's processor from it, in this process).
                TUID controllerClass {};
                made = nullptr;
                if (component->getControllerClassId (controllerClass) != kResultOk
                    || factory.createInstance (controllerClass, Vst::IEditController_iid, &made) != kResultOk
                    || made == nullptr)
                    fail ("the plug-in's factory made no edit controller for its component");
                controller = owned (static_cast<Vst::IEditController*> (made));
                if (controller->initialize (host) != kResultOk)
                    fail ("the plug-in's edit controller did not initialise");
                componentPoint = query<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
                controllerPoint = query<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
                if (componentPoint != nullptr && controllerPoint != nullptr)
                {
                    componentPoint->connect (controllerPoint);
                    controllerPoint->connect (componentPoint);
                }

                if (component->getBusCount (Vst::kAudio, Vst::kInput) != 0
                    || component->getBusCount (Vst::kAudio, Vst::kOutput) < 1)
                    fail ("the plug-in does not have audio outputs and no audio inputs");
                Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
                if (processor->setBusArrangements (nullptr, 0, &stereo, 1) != kResultOk)
                    fail ("the plug-in did not take one stereo output and no input");
                if (component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) != kResultOk)
                    fail ("the plug-in's audio output did not switch on");
                if (component->getBusCount (Vst::kEvent, Vst::kInput) < 1
                    || component->activateBus (Vst::kEvent, Vst::kInput, 0, true) != kResultOk)
                    fail ("the plug-in has no event input to switch on");

                Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
                if (processor->setupProcessing (setup) != kResultOk)
                    fail ("the plug-in did not take 32-bit realtime processing at "
                          + std::to_string (blockSize) + "-sample blocks");
                if (component->setActive (true) != kResultOk)
                    fail ("the plug-in did not switch on");
                processor->setProcessing (true);

                // The setting goes to the controller, as a host shows it, and with the first
                // block to the processor, one point per parameter at its start.
                settings = owned (new ParameterChanges ((int) std::size (heaviest), 1));
                for (const auto& s : heaviest)
                    set (s);

                notes = owned (new EventList);
                for (int n = 0; n < numNotes; ++n)
                {
                    Vst::Event e {};
                    e.type = Vst::Event::kNoteOnEvent;
                    e.noteOn.channel = 0;
                    e.noteOn.pitch = (int16) (36 + 2 * n);
                    e.noteOn.velocity = 100.0f / 127.0f;
                    e.noteOn.noteId = -1;
                    notes->add (e);
                }

                noChanges = owned (new ParameterChanges (0, 0));
                noEvents = owned (new EventList);
                // Room for a change to every parameter the plug-in shows, as the framework's host has.
                outputChanges = owned (new ParameterChanges (numParameters(), 1));

                context.sampleRate = sampleRate;
                output.numChannels = 2;
                output.channelBuffers32 = channels;
                data.processMode = Vst::kRealtime;
                data.symbolicSampleSize = Vst::kSample32;
                data.numSamples = blockSize;
                data.numInputs = 0;
                data.numOutputs = 1;
                data.inputs = nullptr;
                data.outputs = &output;
                data.inputParameterChanges = settings;
                data.outputParameterChanges = outputChanges;
                data.inputEvents = notes;
                data.outputEvents = nullptr;
                data.processContext = &context;
            }

            ~SdkHost() override
            {
                processor->setProcessing (false);
                component->setActive (false);
                if (componentPoint != nullptr && controllerPoint != nullptr)
                {
                    componentPoint->disconnect (controllerPoint);
                    controllerPoint->disconnect (componentPoint);
                }
                componentPoint = nullptr;
                controllerPoint = nullptr;
                controller->terminate();
                component->terminate();
                controller = nullptr;
                processor = nullptr;
                component = nullptr;
            }

            SdkHost (const SdkHost&) = delete;
            SdkHost& operator= (const SdkHost&) = delete;

            void process (float* left, float* right) override
            {
                channels[0] = left;
                channels[1] = right;
                output.silenceFlags = 0;
                outputChanges->clear();
                if (processor->process (data) != kResultOk)
                    fail ("the plug-in refused a process call in " + std::to_string (data.numSamples) + "-sample blocks");
                // The setting and the notes went with the first block; later ones get the
                // empty lists.
                data.inputParameterChanges = noChanges;
                data.inputEvents = noEvents;
            }

            /** The host hands over only the ones that changed. */
            int numParameters() const override { return controller->getParameterCount(); }

        private:
            void set (const Setting& s)
            {
                Vst::ParamID id = 0;
                bool found = false;
                for (int32 i = 0; i < controller->getParameterCount(); ++i)
                {
                    Vst::ParameterInfo info {};
                    if (controller->getParameterInfo (i, info) == kResultOk && sameText (info.title, s.name))
                    {
                        if (found)
                            failTwoParameters (s.name);
                        found = true;
                        id = info.id;
                    }
                }
                if (! found)
                    failNoParameter (s.name);

                const Vst::ParamValue value = s.normalised();
                controller->setParamNormalized (id, value);
                Vst::String128 shown {};
                if (controller->getParamStringByValue (id, value, shown) != kResultOk)
                    fail (std::string ("the plug-in gave no text for '") + s.name + "'");
                s.checkShown (toUtf8 (shown));

                int32 queueIndex = 0, pointIndex = 0;
                auto* queue = settings->addParameterData (id, queueIndex);
                if (queue == nullptr || queue->addPoint (0, value, pointIndex) != kResultOk)
                    fail (std::string ("'") + s.name + "' found no room in the first block's changes");
            }

            IPtr<Vst::IComponent> component;
            IPtr<Vst::IAudioProcessor> processor;
            IPtr<Vst::IEditController> controller;
            IPtr<Vst::IConnectionPoint> componentPoint, controllerPoint;
            IPtr<ParameterChanges> settings, noChanges, outputChanges;
            IPtr<EventList> notes, noEvents;

            float* channels[2] = {};
            Vst::AudioBusBuffers output;
            Vst::ProcessContext context {};
            Vst::ProcessData data;
        };
    }

    //==============================================================================

    /** What one instance's timed stretch gave. */
    struct Timing
    {
        double threadRealtime = 0.0, processRealtime = 0.0;
        float peak = 0.0f;
    };

    /** One hosted instance, whichever way it is hosted, and the buffers it is run with. */
    class Instance
    {
    public:
        Instance (std::unique_ptr<Host> hostToRun, int blockSize)
            : host (std::move (hostToRun)),
              block (blockSize),
              perBatch (std::max (1, (batchSamples + block - 1) / block)),
              outputs ((size_t) perBatch * 2 * (size_t) block)
        {
            // The first block carries the setting and the notes; the rest let the attacks finish.
            const int warmUpBlocks = (int) std::ceil (warmUpSeconds * sampleRate / block);
            for (int b = 0; b < warmUpBlocks; ++b)
                host->process (channel (0, 0), channel (0, 1));
        }

        int blockSize() const { return block; }
        int numParameters() const { return host->numParameters(); }
        /** The samples of one timed run, between two clock reads. */
        int samplesPerRun() const { return perBatch * block; }

        /** Runs the instance for about `seconds` of audio, timing runs of process calls that
            make up at least batchSamples between two clock reads, as a host's audio thread
            calls them: back to back. Each call writes its own buffer, checked after the run. */
        Timing run (double seconds)
        {
            const int batches = std::max (1, (int) std::ceil (seconds * sampleRate / (block * perBatch)));
            std::int64_t threadNs = 0, processNs = 0;
            float peak = 0.0f;
            bool finite = true;

            for (int b = 0; b < batches; ++b)
            {
                const auto process0 = cpuNanoseconds (CLOCK_PROCESS_CPUTIME_ID);
                const auto thread0 = cpuNanoseconds (CLOCK_THREAD_CPUTIME_ID);
                for (int i = 0; i < perBatch; ++i)
                    host->process (channel (i, 0), channel (i, 1));
                const auto thread1 = cpuNanoseconds (CLOCK_THREAD_CPUTIME_ID);
                const auto process1 = cpuNanoseconds (CLOCK_PROCESS_CPUTIME_ID);
                threadNs += thread1 - thread0;
                processNs += process1 - process0;

                for (const float sample : outputs)
                {
                    finite = finite && std::isfinite (sample);
                    peak = std::max (peak, std::abs (sample));
                }
            }

            const std::string what = "in " + std::to_string (block) + "-sample blocks";
            if (! finite)
                fail ("the plug-in wrote a sample that is not a finite number " + what);
            if (peak < silenceLevel)
                fail ("the plug-in is silent " + what + " (peak below -100 dBFS over a timed stretch)");

            const double audioSeconds = (double) batches * perBatch * block / sampleRate;
            return { audioSeconds / (1.0e-9 * (double) threadNs), audioSeconds / (1.0e-9 * (double) processNs), peak };
        }

    private:
        float* channel (int call, int index) { return outputs.data() + ((size_t) call * 2 + (size_t) index) * (size_t) block; }

        std::unique_ptr<Host> host;
        int block, perBatch;
        std::vector<float> outputs; // both channels of each call of a timed run
    };

    double median (std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 != 0 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    }

    std::string summary (const std::vector<double>& v, int decimals)
    {
        char text[96];
        std::snprintf (text, sizeof (text), "median %.*f (%.*f\u2013%.*f)", decimals, median (v), decimals,
                       *std::min_element (v.begin(), v.end()), decimals, *std::max_element (v.begin(), v.end()));
        return text;
    }

    /** CPU time the clock reads themselves add to one timed run, by each clock: the same
        reads as around a run of process calls, with nothing between them. */
    void clockReadCost (double& threadNs, double& processNs)
    {
        constexpr int reads = 20000;
        std::int64_t thread = 0, process = 0;
        for (int i = 0; i < reads; ++i)
        {
            const auto process0 = cpuNanoseconds (CLOCK_PROCESS_CPUTIME_ID);
            const auto thread0 = cpuNanoseconds (CLOCK_THREAD_CPUTIME_ID);
            const auto thread1 = cpuNanoseconds (CLOCK_THREAD_CPUTIME_ID);
            const auto process1 = cpuNanoseconds (CLOCK_PROCESS_CPUTIME_ID);
            thread += thread1 - thread0;
            process += process1 - process0;
        }
        threadNs = (double) thread / reads;
        processNs = (double) process / reads;
    }

    void printHeading (const Options& options, const std::string& name, const std::string& version)
    {
        std::printf ("vst3-blocks: %s %s, %d rounds of %g s of audio per block size, 48 kHz stereo\n", name.c_str(),
                     version.c_str(), options.rounds, options.seconds);
        std::printf ("host: %s\n",
                     options.host == "sdk"
                         ? "sdk (the VST3 interfaces alone; each block gets only the parameters that changed)"
                         : "juce (the framework's VST3 hosting; it looks over every parameter for changes before each block)");
        std::printf ("bundle: %s\n", options.bundle.c_str());
        const char* voicePath = std::getenv ("CORVANE_VOICE_PATH");
        std::printf ("CORVANE_VOICE_PATH: %s\n", voicePath != nullptr ? voicePath : "(not set)");
        std::fflush (stdout);
    }

    /** The rounds on both instances, and what they gave. */
    void measure (const Options& options, Instance& smallBlocks, Instance& largeBlocks)
    {
        const int small = options.small, large = options.large;

        double clockThreadNs = 0.0, clockProcessNs = 0.0;
        clockReadCost (clockThreadNs, clockProcessNs);
        if (options.host == "sdk")
            std::printf ("parameters the plug-in shows for each instance: %d, of which the host hands over only those "
                         "that changed\n",
                         smallBlocks.numParameters());
        else
            std::printf ("parameters the host holds for each instance: %d\n", smallBlocks.numParameters());
        std::printf ("clock reads around each timed run: %.0f ns by the thread clock, %.0f ns by the process clock\n",
                     clockThreadNs, clockProcessNs);

        std::vector<double> smallThread, largeThread, smallProcess, largeProcess, ratios;
        float peak = 0.0f;
        for (int round = 1; round <= options.rounds; ++round)
        {
            // Small blocks first in odd rounds, large first in even ones.
            Timing timings[2];
            Instance* order[2] = { &smallBlocks, &largeBlocks };
            if (round % 2 == 0)
                std::swap (order[0], order[1]);
            for (int i = 0; i < 2; ++i)
                timings[order[i] == &largeBlocks ? 1 : 0] = order[i]->run (options.seconds);

            const auto& s = timings[0];
            const auto& l = timings[1];
            smallThread.push_back (s.threadRealtime);
            largeThread.push_back (l.threadRealtime);
            smallProcess.push_back (s.processRealtime);
            largeProcess.push_back (l.processRealtime);
            ratios.push_back (s.threadRealtime / l.threadRealtime);
            peak = std::max ({ peak, s.peak, l.peak });

            std::printf ("round %d (%d first): block %d realtime=%.2f (process %.2f), block %d realtime=%.2f (process %.2f), "
                         "ratio %.3f\n",
                         round, order[0]->blockSize(), small, s.threadRealtime, s.processRealtime, large, l.threadRealtime,
                         l.processRealtime, ratios.back());
            std::fflush (stdout);
        }

        std::printf ("block %d realtime: %s; by the process clock %s\n", small, summary (smallThread, 2).c_str(),
                     summary (smallProcess, 2).c_str());
        std::printf ("block %d realtime: %s; by the process clock %s\n", large, summary (largeThread, 2).c_str(),
                     summary (largeProcess, 2).c_str());
        std::printf ("block %d / block %d: %s\n", small, large, summary (ratios, 3).c_str());

        // The share of a timed run's CPU time that is the clock reads' own.
        const auto runNs = [] (const Instance& instance, double realtime)
        { return 1.0e9 * instance.samplesPerRun() / sampleRate / realtime; };
        std::printf ("the clock reads are %.2f%% of a timed run's thread time in %d-sample blocks, %.2f%% in %d-sample blocks\n",
                     100.0 * clockThreadNs / runNs (smallBlocks, median (smallThread)), small,
                     100.0 * clockThreadNs / runNs (largeBlocks, median (largeThread)), large);
        std::printf ("host=%s ratio=%.3f ratio_min=%.3f ratio_max=%.3f realtime_small=%.2f realtime_large=%.2f "
                     "process_realtime_small=%.2f process_realtime_large=%.2f small=%d large=%d peak_dbfs=%.1f\n",
                     options.host.c_str(), median (ratios), *std::min_element (ratios.begin(), ratios.end()),
                     *std::max_element (ratios.begin(), ratios.end()), median (smallThread), median (largeThread),
                     median (smallProcess), median (largeProcess), small, large, 20.0 * std::log10 ((double) peak));
    }

    void runThroughJuce (const Options& options)
    {
        // The main thread is the host's message thread, as in a DAW. Its message loop never
        // runs here, so no host-side message work falls between the timed calls.
        juce::ScopedJuceInitialiser_GUI juceLifetime;

        const juce::String bundle (options.bundle.string());
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle);
        if (found.size() != 1)
            fail (options.bundle.string() + " holds " + std::to_string (found.size()) + " plug-ins the host can load, not one");
        const juce::PluginDescription description (*found[0]);

        printHeading (options, description.name.toStdString(), description.version.toStdString());
        Instance smallBlocks (std::make_unique<JuceHost> (format, description, options.small), options.small);
        Instance largeBlocks (std::make_unique<JuceHost> (format, description, options.large), options.large);
        measure (options, smallBlocks, largeBlocks);
    }

    void runThroughSdk (const Options& options)
    {
        // The main thread makes every call, audio and otherwise; the plug-in runs a message
        // thread of its own, as it does under any host that offers it no run loop.
        sdk::Module module (options.bundle);
        printHeading (options, module.name, module.version);
        Instance smallBlocks (std::make_unique<sdk::SdkHost> (module, options.small), options.small);
        Instance largeBlocks (std::make_unique<sdk::SdkHost> (module, options.large), options.large);
        measure (options, smallBlocks, largeBlocks);
    }
}

int main (int argc, char** argv)
{
    harness::programName = "vst3-blocks";
    Options options;
    const char* bundlePath = CORVANE_VST3_BUNDLE;

    int arg = 1;
    for (; arg < argc && std::strncmp (argv[arg], "--", 2) == 0; arg += 2)
    {
        const std::string option = argv[arg];
        if (arg + 1 >= argc)
            fail (option + " needs a value");
        const char* value = argv[arg + 1];
        if (option == "--host")
        {
            options.host = value;
            if (options.host != "juce" && options.host != "sdk")
                fail (std::string ("--host takes juce or sdk, not '") + value + "'");
        }
        else if (option == "--rounds")
            options.rounds = parseWhole ("--rounds", value, 1, 1000);
        else if (option == "--seconds")
            options.seconds = parseSeconds ("--seconds", value);
        else if (option == "--small")
            options.small = parseWhole ("--small", value, 1, 8192);
        else if (option == "--large")
            options.large = parseWhole ("--large", value, 1, 8192);
        else
            fail ("unknown option " + option
                  + " (usage: vst3-blocks [--host juce|sdk] [--rounds N] [--seconds S] [--small N] [--large N] "
                    "[PATH_TO_Corvane.vst3])");
    }
    if (arg < argc)
        bundlePath = argv[arg++];
    if (arg < argc)
        fail (std::string ("one bundle path at most, and options before it: '") + argv[arg] + "' is left over");

    std::error_code error;
    options.bundle = std::filesystem::absolute (bundlePath, error).lexically_normal();
    if (! options.bundle.has_filename())
        options.bundle = options.bundle.parent_path();
    if (error || ! std::filesystem::exists (options.bundle, error))
        fail ("no VST3 bundle at " + options.bundle.string());

    // No window is opened. Without a display the framework (the host's under --host juce,
    // and the plug-in's own message thread under either) would try ":0", where an X server
    // that something else on this machine starts and stops could come and go under the run:
    // name one that does not exist.
    setenv ("DISPLAY", ":65535", 1);

    if (options.host == "sdk")
        runThroughSdk (options);
    else
        runThroughJuce (options);
    return 0;
}
