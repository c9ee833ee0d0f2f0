// A minimal VST3 host of our own, written against the VST3 interfaces alone (no JUCE on
// the host side), as a DAW loads a plug-in: it opens the built module, finds the audio
// component in its factory, plays a note and checks that it sounds, then saves the
// state, restores a changed state into a second instance and checks that the change
// took effect (Output Level 0: the note is silent) and comes back out of the instance.
// On Windows it runs the bundle's Contents/x86_64-win/Corvane.vst3 (under Wine in the
// cross build); on Linux the bundle's .so.
//
//   corvane_vst3_host <module file>      exit status 0 when every check passed

// This file defines the interface identifiers it uses (the SDK's funknown.cpp, compiled
// beside it, defines the rest).
#define INIT_CLASS_IID

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#if defined (_WIN32)
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

// Counts failed checks; main's exit status is 0 only when this is still zero at the end.
int failures = 0;

// Prints one line per check and tallies failures without stopping, so a run reports every check;
// main returns early only where later checks would have nothing to work on.
void check (bool ok, const char* what)
{
    std::printf ("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (! ok)
        ++failures;
}

/** Interfaces held by the host for the whole run: reference counts are not needed. */
template <typename Interface>
struct StaticObject : public Interface
{
    // Always 1 and never deletes: the objects live on the stack or as globals, so they must
    // outlast every use the plug-in makes of them.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        // Answers only for the base interface and the one interface the object implements; any
        // other identifier gets a null pointer and kNoInterface.
        if (FUnknownPrivate::iidEqual (queried, FUnknown::iid) || FUnknownPrivate::iidEqual (queried, Interface::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
};

struct HostApplication : StaticObject<IHostApplication>
{
    tresult PLUGIN_API getName (String128 name) override
    {
        const char* text = "Corvane test host";
        // The <= copies the terminating zero too: the 17-character name fills 18 char16 units of
        // the 128 available.
        for (size_t i = 0; i <= std::strlen (text); ++i)
            name[i] = (char16) text[i];
        return kResultOk;
    }
    // Refuses every request, so a plug-in that asks the host for message or attribute objects gets
    // none.
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }
};

struct MemoryStream : StaticObject<IBStream>
{
    // Grows on write; a position at or past the end reads nothing.
    std::vector<char> bytes;
    int64 position = 0;

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // Clamps the count to what is left after position, and to zero when position is past the
        // end: with 10 bytes, position 8 and a request of 4, n is 2. A short read still returns
        // kResultOk.
        const auto n = (int32) std::max<int64> (0, std::min<int64> (numBytes, (int64) bytes.size() - position));
        std::memcpy (buffer, bytes.data() + position, (size_t) n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return kResultOk;
    }
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        // Writing past the end, including after a seek beyond it, grows the buffer; resize
        // zero-fills any gap.
        if ((int64) bytes.size() < position + numBytes)
            bytes.resize ((size_t) (position + numBytes));
        std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // Any mode other than set or current counts from the end. A negative result is refused and
        // leaves position unchanged; positions past the end are allowed.
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) bytes.size();
        if (base + pos < 0)
            return kResultFalse;
        position = base + pos;
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = position;
        return kResultOk;
    }
};

struct EventList : StaticObject<IEventList>
{
    // Filled before each process call and read back by the plug-in by index through getEvent.
    std::vector<Event> events;

    int32 PLUGIN_API getEventCount() override { return (int32) events.size(); }
    tresult PLUGIN_API getEvent (int32 index, Event& e) override
    {
        // An out-of-range index gets kInvalidArgument and leaves e unchanged.
        if (index < 0 || index >= (int32) events.size())
            return kInvalidArgument;
        e = events[(size_t) index];
        return kResultOk;
    }
    tresult PLUGIN_API addEvent (Event& e) override
    {
        events.push_back (e);
        return kResultOk;
    }
};

// The one host context passed to every instance's initialize; being a StaticObject it needs no
// release.
HostApplication hostApplication;

/** The module: loaded, entered, its factory taken; left and unloaded at the end. */
class Module
{
public:
    explicit Module (const std::string& path)
    {
       #if defined (_WIN32)
        handle = LoadLibraryA (path.c_str());
        if (handle == nullptr)
            return;
        // On Windows a module without InitDll still counts as entered.
        if (auto init = (bool (*)()) (void*) GetProcAddress (handle, "InitDll"))
            entered = init();
        else
            entered = true;
        auto getFactory = (IPluginFactory* (PLUGIN_API*)()) (void*) GetProcAddress (handle, "GetPluginFactory");
       #else
        // RTLD_NOW resolves every symbol at load, so an unresolved one fails here with dlerror's
        // text.
        handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            std::printf ("dlopen: %s\n", dlerror());
            return;
        }
        // Unlike on Windows, a module without ModuleEntry, or whose entry returns false, is not
        // entered; no factory is taken and main stops at its first check.
        if (auto entry = (bool (*) (void*)) dlsym (handle, "ModuleEntry"))
            entered = entry (handle);
        auto getFactory = (IPluginFactory* (PLUGIN_API*)()) dlsym (handle, "GetPluginFactory");
       #endif
        // The factory is asked for only after a successful entry call.
        if (entered && getFactory != nullptr)
            factory = getFactory();
    }

    ~Module()
    {
        // The factory is released before the exit function and the unload, since its code lives in
        // the module.
        if (factory != nullptr)
            factory->release();
       #if defined (_WIN32)
        if (handle != nullptr)
        {
            if (auto exit = (bool (*)()) (void*) GetProcAddress (handle, "ExitDll"))
                exit();
            FreeLibrary (handle);
        }
       #else
        if (handle != nullptr)
        {
            if (auto exit = (bool (*)()) dlsym (handle, "ModuleExit"))
                exit();
            dlclose (handle);
        }
       #endif
    }

    IPluginFactory* factory = nullptr;

private:
   #if defined (_WIN32)
    HMODULE handle = nullptr;
   #else
    void* handle = nullptr;
   #endif
    bool entered = false;
};

constexpr double rate = 48000.0;
constexpr int block = 512;

/** One instance of the audio component, set up for stereo out at 48 kHz. */
class Instance
{
public:
    // Each step runs only if the one before succeeded; on the first failure ready stays false and
    // the destructor releases whatever was obtained.
    Instance (IPluginFactory& factory, const TUID cid)
    {
        void* obj = nullptr;
        if (factory.createInstance (cid, IComponent::iid, &obj) != kResultOk || obj == nullptr)
            return;
        component = static_cast<IComponent*> (obj);
        if (component->initialize (&hostApplication) != kResultOk)
            return;
        // A second reference to the same object, released separately in the destructor.
        if (component->queryInterface (IAudioProcessor::iid, &obj) != kResultOk)
            return;
        processor = static_cast<IAudioProcessor*> (obj);
        ready = true;
    }

    ~Instance()
    {
        // Deactivation comes before terminate and release.
        if (active)
            stop();
        if (processor != nullptr)
            processor->release();
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    bool start()
    {
        // Bus arrangement and bus activation happen while inactive, before setupProcessing and
        // setActive; their results are not checked, and only those last two steps decide the
        // return value.
        SpeakerArrangement stereo = SpeakerArr::kStereo;
        processor->setBusArrangements (nullptr, 0, &stereo, 1);
        component->activateBus (kEvent, kInput, 0, true);
        component->activateBus (kAudio, kOutput, 0, true);
        ProcessSetup setup { kOffline, kSample32, block, rate };
        if (processor->setupProcessing (setup) != kResultOk)
            return false;
        if (component->setActive (true) != kResultOk)
            return false;
        // Processing is switched on only after activation; stop undoes the two in reverse order.
        processor->setProcessing (true);
        active = true;
        return true;
    }

    void stop()
    {
        processor->setProcessing (false);
        component->setActive (false);
        active = false;
    }

    /** Plays middle C for half a second, then renders another half second; returns the peak. */
    float playNote()
    {
        std::vector<float> left ((size_t) block), right ((size_t) block);
        float* channels[2] = { left.data(), right.data() };
        AudioBusBuffers out;
        out.numChannels = 2;
        out.silenceFlags = 0;
        out.channelBuffers32 = channels;

        ProcessContext context {};
        context.sampleRate = rate;
        context.state = ProcessContext::kPlaying;

        float peak = 0.0f;
        // 48000 / 512 = 93.75, truncated to 93 blocks: 47616 samples, just under a second.
        const int blocks = (int) (rate / block);
        for (int b = 0; b < blocks; ++b)
        {
            // A fresh list each block, so the note-on and the note-off are each delivered once, at
            // sample offset 0 of their block.
            EventList events;
            Event e {};
            e.busIndex = 0;
            // The note-off falls in block 93 / 2 = 46, at sample 23552, about 0.49 s in.
            if (b == 0 || b == blocks / 2)
            {
                e.type = b == 0 ? Event::kNoteOnEvent : Event::kNoteOffEvent;
                // Channel 0, pitch 60, velocity 0.8, note id -1 for both events.
                if (b == 0)
                    e.noteOn = { 0, 60, 0.0f, 0.8f, 0, -1 };
                else
                    e.noteOff = { 0, 60, 0.0f, -1, 0.0f };
                events.events.push_back (e);
            }

            // The same output buffers serve every block; the peak is taken from them after each
            // call.
            ProcessData data;
            data.processMode = kOffline;
            data.symbolicSampleSize = kSample32;
            data.numSamples = block;
            data.numOutputs = 1;
            data.outputs = &out;
            data.inputEvents = &events;
            data.processContext = &context;
            // -1 on a failed call or a non-finite sample; it fails the callers' peak checks, each
            // of which needs at least 0 or 0.01.
            if (processor->process (data) != kResultOk)
                return -1.0f;
            // Advances the transport so each block sees its own position.
            context.projectTimeSamples += block;

            for (int i = 0; i < block; ++i)
            {
                if (! std::isfinite (left[(size_t) i]) || ! std::isfinite (right[(size_t) i]))
                    return -1.0f;
                // The peak runs over both channels and all blocks, including the release after the
                // note-off.
                peak = std::max ({ peak, std::fabs (left[(size_t) i]), std::fabs (right[(size_t) i]) });
            }
        }
        return peak;
    }

    std::vector<char> saveState()
    {
        MemoryStream stream;
        // An empty vector signals failure; main then finds no record and stops at its size guard.
        if (component->getState (&stream) != kResultOk)
            return {};
        return stream.bytes;
    }

    bool restoreState (const std::vector<char>& bytes)
    {
        MemoryStream stream;
        // The stream starts at position 0, so setState reads the record from its first byte.
        stream.bytes = bytes;
        return component->setState (&stream) == kResultOk;
    }

    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    bool ready = false;
    bool active = false;
};

/** The plug-in's own part of a saved state: the framework's wrapper appends a trailer of
    its own (eight zero bytes, its private data, their size as eight bytes, then
    "JUCEPrivateData"); a state without that trailer is all the plug-in's. */
size_t pluginPartSize (const std::vector<char>& state)
{
    static constexpr char marker[] = "JUCEPrivateData";
    constexpr size_t markerSize = sizeof (marker) - 1;
    // A state too short for the marker plus the two eight-byte fields, or not ending in the
    // marker, is returned whole.
    if (state.size() < markerSize + 16 || ! std::equal (state.end() - (std::ptrdiff_t) markerSize, state.end(), marker))
        return state.size();

    int64 privateSize = 0;
    // The size field sits just before the marker and is read in host byte order.
    std::memcpy (&privateSize, state.data() + state.size() - markerSize - 8, 8);
    // Example: a 200-byte state with privateSize 20 has a trailer of 15 + 16 + 20 = 51 bytes,
    // leaving 149 for the plug-in. A negative or oversized value falls back to the whole state.
    const auto trailer = markerSize + 16 + (size_t) privateSize;
    return privateSize >= 0 && trailer <= state.size() ? state.size() - trailer : state.size();
}

float floatAt (const std::vector<char>& bytes, size_t offset)
{
    float f = 0.0f;
    // memcpy avoids a misaligned read; the bytes are taken in host byte order.
    std::memcpy (&f, bytes.data() + offset, 4);
    return f;
}

// Zero or negative gains, including playNote's -1 error value, print as -999.
double dBFS (float gain) { return gain > 0.0f ? 20.0 * std::log10 ((double) gain) : -999.0; }

} // namespace

int main (int argc, char** argv)
{
    // Exit status 2 for misuse, 1 for failed checks.
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: corvane_vst3_host <module file>\n");
        return 2;
    }

    std::printf ("VST3: loading %s\n", argv[1]);
    Module module (argv[1]);
    check (module.factory != nullptr, "the module loads and hands out its factory");
    if (module.factory == nullptr)
        return 1;

    PFactoryInfo factoryInfo;
    module.factory->getFactoryInfo (&factoryInfo);
    std::printf ("vendor: %s\n", factoryInfo.vendor);
    check (std::strcmp (factoryInfo.vendor, "Ostrevall") == 0, "the factory names the vendor Ostrevall");

    TUID cid {};
    bool found = false;
    // Stops at the first audio-effect class with the expected name; another audio-effect class
    // still overwrites cid, but found stays false and the search goes on.
    for (int32 i = 0; i < module.factory->countClasses() && ! found; ++i)
    {
        PClassInfo info;
        if (module.factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            std::printf ("audio component: %s\n", info.name);
            found = std::strcmp (info.name, "Corvane") == 0;
            std::memcpy (cid, info.cid, sizeof (TUID));
        }
    }
    check (found, "the factory lists the audio component \"Corvane\"");
    if (! found)
        return 1;

    std::vector<char> saved;
    float firstPeak = 0.0f;
    {
        // The enclosing scope destroys this instance, deactivating and terminating it, before the
        // second one is made.
        Instance first (*module.factory, cid);
        check (first.ready && first.start(), "an instance initialises and starts for stereo at 48 kHz");
        // start's failure leaves active false; returning here still destroys the instance.
        if (! first.active)
            return 1;
        const float peak = first.playNote();
        firstPeak = peak;
        std::printf ("note peak: %.1f dBFS\n", dBFS (peak));
        // 0.01 is -40 dBFS and 2.0 about +6 dBFS.
        check (peak > 0.01f && peak < 2.0f, "a note sounds (peak between -40 and +6 dBFS, all samples finite)");
        saved = first.saveState();
    }
    const auto record = pluginPartSize (saved);
    std::printf ("state: %zu bytes, the record %zu of them\n", saved.size(), record);

    // The state is the plug-in's record: thirty little-endian floats (rows 0 to 20, 13
    // reserved bytes, the current preset's identity when there is one, rows 21 to 29),
    // then the wrapper's trailer.
    check (record == 133 || record == 141, "the saved state holds the 133- or 141-byte record");
    // Guards the write at bytes 80 to 83 and the 133-byte comparison below.
    if (saved.size() < 133)
        return 1;
    // Row 20 is the twenty-first float, so it starts at byte 80.
    constexpr size_t outputLevelOffset = 20 * 4;
    auto silent = saved;
    const float zero = 0.0f;
    std::memcpy (silent.data() + outputLevelOffset, &zero, 4);

    {
        Instance second (*module.factory, cid);
        // The state goes in while the instance is still inactive, before start.
        check (second.ready && second.restoreState (silent), "a second instance accepts the changed state");
        check (second.start(), "the second instance starts");
        const auto back = second.saveState();
        // Only the first 133 bytes are compared, leaving out the optional preset identity and the
        // trailer.
        check (back.size() >= 133 && std::equal (silent.begin(), silent.begin() + 133, back.begin()),
               "the restored record comes back out unchanged");
        // Output Level 0 mutes the output once the first block's gain ramp is over.
        const float quiet = second.playNote();
        std::printf ("note peak with Output Level 0: %.1f dBFS\n", dBFS (quiet));
        // 0.03 of the first peak is about -30.5 dB; quiet >= 0 also rejects the -1 error value.
        check (quiet >= 0.0f && quiet < firstPeak * 0.03f, "with the restored Output Level 0 the note is at least 30 dB quieter");

        // Stopped again so this restore also happens while inactive; the start after it is not
        // checked.
        second.stop();
        check (second.restoreState (saved), "the first state restores over it");
        second.start();
        // An exact comparison of the float at byte 80 in the fresh state and in the first one.
        check (floatAt (second.saveState(), outputLevelOffset) == floatAt (saved, outputLevelOffset), "Output Level is back");
        const float again = second.playNote();
        check (again > 0.01f, "and the note sounds again");
    }

    std::printf ("%s\n", failures == 0 ? "VST3 host: all checks passed" : "VST3 host: checks failed");
    return failures == 0 ? 0 : 1;
}
