// Loads the built Corvane.vst3 and Corvane.lv2 through JUCE's plug-in hosting
// classes and checks the plug-in as a host sees it: identity, buses, the
// parameter list, latency, sound, state and automation. Every test runs once
// per format.

#include "RealtimeChecker.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

// The VST3 SDK that the framework's hosting brings along, for the program-list
// interface that JUCE's hosted instance does not pass on.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>
#include <optional>
#include <random>
#include <vector>

namespace
{

using corvane::test::ScopedRealtimeCheck;

struct ExpectedParameter
{
    const char* id;
    const char* name;
    bool isInt; // both formats publish these as continuous ranges (the framework marks them not discrete)
    float min, max, defaultValue;

    float defaultNormalised() const { return (defaultValue - min) / (max - min); }
};

// The host's view of the thirty parameters, in list order.
const ExpectedParameter expectedParameters[] = {
    { "0vox1level", "Vox 1 Level", false, 0.0f, 1.0f, 0.707f },
    { "1vox1octave", "Vox 1 Octave", true, -1, 2, 1 },
    { "2vox1type", "Vox 1 Type", true, 0, 3, 0 },
    { "3vox2level", "Vox 2 Level", false, 0.0f, 1.0f, 0.707f },
    { "4vox2octave", "Vox 2 Octave", true, -1, 2, -1 },
    { "5vox2type", "Vox 2 Type", true, 0, 3, 0 },
    { "6vox3level", "Vox 3 Level", false, 0.0f, 1.0f, 0.707f },
    { "7vox3octave", "Vox 3 Octave", true, -1, 2, 0 },
    { "8vox3type", "Vox 3 Type", true, 0, 3, 0 },
    { "9vox4level", "Vox 4 Level", false, 0.0f, 1.0f, 0.707f },
    { "10vox4octave", "Vox 4 Octave", true, -1, 2, 0 },
    { "11vox4type", "Vox 4 Type", true, 0, 3, 0 },
    { "12attack", "Attack", false, 0.01f, 2.0f, 1.0f },
    { "13decay", "Decay", false, 0.0049f, 2.0f, 1.0f },
    { "14sustain", "Sustain", false, 0.0f, 1.0f, 0.75f },
    { "15release", "Release", false, 0.01f, 4.0f, 2.5f },
    { "16chorusmode", "Chorus Mode", true, 0, 3, 0 },
    { "17phaserrate", "Phaser Rate", false, 0.02f, 8.0f, 0.5f },
    { "18phasermode", "Phaser Mode", true, 0, 2, 0 },
    { "19reverbamount", "Reverb Amount", false, 0.0f, 1.0f, 0.0f },
    { "20outputlevel", "Output Level", false, 0.0f, 1.5f, 1.0f },
    { "21vox1semi", "Vox 1 Semi", true, -11, 11, 0 },
    { "22vox1finetune", "Vox 1 Fine Tune", false, -1.0f, 1.0f, 0.0f },
    { "23vox2semi", "Vox 2 Semi", true, -11, 11, 0 },
    { "24vox2finetune", "Vox 2 Fine Tune", false, -1.0f, 1.0f, 0.0f },
    { "25vox3semi", "Vox 3 Semi", true, -11, 11, 0 },
    { "26vox3finetune", "Vox 3 Fine Tune", false, -1.0f, 1.0f, 0.0f },
    { "27vox4semi", "Vox 4 Semi", true, -11, 11, 0 },
    { "28vox4finetune", "Vox 4 Fine Tune", false, -1.0f, 1.0f, 0.0f },
    { "29driveamount", "Drive Amount", false, 0.0f, 1.0f, 0.0f },
};
constexpr int numParameters = 30;
constexpr int outputLevelRow = 20;
constexpr int firstTypeRow = 2; // rows 2, 5, 8, 11

/** The number a JUCE VST3 plug-in publishes for a parameter ID (top bit cleared). */
juce::String vst3ParameterNumber (const char* id)
{
    const auto hash = (std::uint32_t) juce::String (id).hashCode() & 0x7fffffffu;
    return juce::String ((juce::int64) hash);
}

/** The property an LV2 build publishes for a parameter ID: the framework turns a
    character that cannot start a Turtle name (our leading digit) into '_'. */
juce::String lv2ParameterUri (const char* id)
{
    return juce::String (CORVANE_LV2_URI) + ":_" + juce::String (id).substring (1);
}

/** The hash a JUCE host files a VST3 class under: the raw 16 bytes of its class ID. */
int vst3ClassHash (std::uint32_t a, std::uint32_t b, const char* manufacturer, const char* plugin)
{
    char bytes[16];
    const std::uint32_t words[4] = { a, b,
                                     (std::uint32_t) (juce::uint8) manufacturer[0] << 24 | (std::uint32_t) (juce::uint8) manufacturer[1] << 16
                                         | (std::uint32_t) (juce::uint8) manufacturer[2] << 8 | (juce::uint8) manufacturer[3],
                                     (std::uint32_t) (juce::uint8) plugin[0] << 24 | (std::uint32_t) (juce::uint8) plugin[1] << 16
                                         | (std::uint32_t) (juce::uint8) plugin[2] << 8 | (juce::uint8) plugin[3] };
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 4; ++i)
            bytes[w * 4 + i] = (char) (words[w] >> (24 - 8 * i));

    std::uint32_t value = 0;
    for (char c : bytes)
        value = value * 31 + (std::uint32_t) c;
    return (int) value;
}

juce::AudioPluginFormatManager& formats()
{
    static const auto manager = []
    {
        auto m = std::make_unique<juce::AudioPluginFormatManager>();
        m->addDefaultFormats();
        return m;
    }();
    return *manager;
}

juce::AudioPluginFormat* formatNamed (const juce::String& name)
{
    for (int i = 0; i < formats().getNumFormats(); ++i)
        if (formats().getFormat (i)->getName() == name)
            return formats().getFormat (i);
    return nullptr;
}

/** The LV2 bundles declaring Corvane's URI in the folders an LV2 host searches here:
    JUCE's hosting always searches its default folders besides those it is given. */
juce::Array<juce::File> lv2BundlesDeclaringCorvane()
{
    juce::Array<juce::File> found;
    juce::StringArray folders { "~/.lv2", "/usr/lib/lv2", "/usr/local/lib/lv2", "/usr/lib64/lv2", "/usr/local/lib64/lv2" };
    folders.add (juce::File (CORVANE_LV2_BUNDLE).getParentDirectory().getFullPathName());
    const auto declaration = "<" + juce::String (CORVANE_LV2_URI) + ">";
    for (const auto& name : folders)
    {
        const juce::File folder (name.startsWith ("~") ? juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName() + name.substring (1)
                                                       : name);
        for (const auto& bundle : folder.findChildFiles (juce::File::findDirectories, false, "*.lv2"))
            if (bundle.getChildFile ("manifest.ttl").loadFileAsString().contains (declaration))
                found.addIfNotAlreadyThere (bundle.getLinkedTarget());
    }
    return found;
}

/** Finds the plug-in in the build tree, as a host's scan would, and says which file it
    loads; no description when a host could find another Corvane than the build's. */
std::unique_ptr<juce::PluginDescription> describe (const juce::String& formatName)
{
    auto* format = formatNamed (formatName);
    if (format == nullptr)
        return {};

    static std::set<juce::String> reported;
    const bool report = reported.insert (formatName).second;
    juce::OwnedArray<juce::PluginDescription> found;
    if (formatName == "LV2")
    {
        const juce::File bundle (CORVANE_LV2_BUNDLE);
        const auto visible = lv2BundlesDeclaringCorvane();
        if (visible.size() != 1 || visible[0] != bundle.getLinkedTarget())
        {
            ADD_FAILURE() << "an LV2 host here finds " << visible.size() << " bundles declaring " << CORVANE_LV2_URI << ": "
                          << juce::StringArray ([&] { juce::StringArray a; for (auto& f : visible) a.add (f.getFullPathName()); return a; }())
                                 .joinIntoString (", ")
                          << "; the one under test is " << bundle.getFullPathName();
            return {};
        }
        format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
        format->findAllTypesForFile (found, CORVANE_LV2_URI);
        if (report)
            std::printf ("  LV2: loading %s from %s, the only bundle declaring it\n", CORVANE_LV2_URI, bundle.getFullPathName().toRawUTF8());
    }
    else
    {
        format->findAllTypesForFile (found, CORVANE_VST3_BUNDLE);
        if (report)
            std::printf ("  VST3: loading %s\n", CORVANE_VST3_BUNDLE);
    }

    if (found.size() != 1)
        return {};
    return std::make_unique<juce::PluginDescription> (*found[0]);
}

constexpr double testRate = 48000.0;
constexpr int testBlock = 512;

using Values = std::array<float, numParameters>;

/** The thirty normalised values of a state record (133 or 141 bytes, or a 133-byte
    preset payload): rows 0 to 20 first, rows 21 to 29 after the reserved bytes and,
    in a 141-byte record, the current preset's identity. */
Values valuesOfRecord (const juce::MemoryBlock& record)
{
    Values v {};
    juce::MemoryInputStream in (record, false);
    for (int row = 0; row < 21; ++row)
        v[(size_t) row] = in.readFloat();
    in.setPosition (record.getSize() >= 141 ? 105 : 97);
    for (int row = 21; row < numParameters; ++row)
        v[(size_t) row] = in.readFloat();
    return v;
}

/** The factory preset files the build wrote, bank by bank in the preset manager's order:
    the plug-in's programs. */
struct FactoryFile
{
    juce::String bank, name;
    Values values;
};

std::vector<FactoryFile> builtFactoryFiles()
{
    const auto shown = [] (const juce::String& fileName)
    {
        return fileName.upToLastOccurrenceOf (".corvanepreset", false, true).fromFirstOccurrenceOf ("_", false, false);
    };
    const auto byPath = [] (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
    };

    std::vector<FactoryFile> files;
    auto banks = juce::File (CORVANE_BUILT_FACTORY_PRESETS).findChildFiles (juce::File::findDirectories, false);
    std::sort (banks.begin(), banks.end(), byPath);
    for (const auto& bank : banks)
    {
        auto presets = bank.findChildFiles (juce::File::findFiles, false, "*.corvanepreset");
        std::sort (presets.begin(), presets.end(), byPath);
        for (const auto& preset : presets)
        {
            juce::MemoryBlock file;
            preset.loadFileAsData (file);
            files.push_back ({ shown (bank.getFileName()), shown (preset.getFileName()),
                               valuesOfRecord (juce::MemoryBlock (static_cast<const char*> (file.getData()) + 16,
                                                                  file.getSize() - 16)) });
        }
    }
    return files;
}

/** The plug-in's start-up sound in this run: the factory preset "Chorale", installed or
    (without installed banks) built in. Empty when the run does not say which. */
std::optional<Values> expectedStartUpSound()
{
    const auto* banks = std::getenv ("CORVANE_HOST_TEST_FACTORY_BANKS");
    if (banks == nullptr)
        return {};

    juce::File factory (CORVANE_BUILT_FACTORY_PRESETS);
    if (juce::String (banks) == "installed")
    {
        // the all-users folder, or the one named to the test build where the run could
        // not be given a private one (with-preset-folders.sh)
        const auto* named = std::getenv ("CORVANE_TEST_ALL_USERS_FOLDER");
        const auto common = named != nullptr && *named != 0 ? juce::File (named)
                                                            : juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory);
        factory = common.getChildFile ("Ostrevall/Corvane/Factory Presets");
    }

    const auto found = factory.findChildFiles (juce::File::findFiles, true, "*Chorale.corvanepreset");
    if (found.size() != 1)
        return Values {}; // fails every comparison below
    juce::MemoryBlock file;
    found[0].loadFileAsData (file);
    return valuesOfRecord (juce::MemoryBlock (static_cast<const char*> (file.getData()) + 16, file.getSize() - 16));
}

class HostedPlugin : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        description = describe (GetParam());
        ASSERT_NE (description, nullptr) << "the " << GetParam() << " plug-in was not found in the build tree";
    }

    std::unique_ptr<juce::AudioPluginInstance> load (double rate = testRate, int block = testBlock)
    {
        juce::String error;
        auto instance = formats().createPluginInstance (*description, rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        if (instance != nullptr)
        {
            instance->enableAllBuses();
            instance->setRateAndBufferSizeDetails (rate, block);
            instance->prepareToPlay (rate, block);
        }
        return instance;
    }

    /** The hosted parameter of a table row, found by the identity the format publishes. */
    juce::AudioProcessorParameter* parameter (juce::AudioPluginInstance& p, int row) const
    {
        const auto wanted = isVst3() ? vst3ParameterNumber (expectedParameters[row].id)
                                     : lv2ParameterUri (expectedParameters[row].id);
        for (auto* param : p.getParameters())
            if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (param))
            {
                auto id = withId->getParameterID();
                if (id.startsWith ("des:")) // the LV2 host's prefix for designated properties
                    id = id.substring (4);
                if (id == wanted)
                    return param;
            }
        return nullptr;
    }

    void set (juce::AudioPluginInstance& p, int row, float v) const
    {
        auto* param = parameter (p, row);
        param->beginChangeGesture();
        param->setValueNotifyingHost (v);
        param->endChangeGesture();
    }

    /** Every Vox a pure sine: those have no phase jitter, so two instances sound alike. */
    void makeDeterministic (juce::AudioPluginInstance& p) const
    {
        for (int vox = 0; vox < 4; ++vox)
            set (p, firstTypeRow + 3 * vox, 1.0f);
    }

    /** Renders numBlocks blocks; a note-on at the start of the first, its note-off after
        noteOffBlock blocks (a negative note renders without MIDI). */
    static juce::AudioBuffer<float> render (juce::AudioPluginInstance& p, int numBlocks, int block = testBlock,
                                            int noteOffBlock = -1, int note = 60)
    {
        const int channels = juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
        juce::AudioBuffer<float> out (channels, numBlocks * block);
        juce::AudioBuffer<float> buffer (channels, block);
        for (int b = 0; b < numBlocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0 && note >= 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            if (b == noteOffBlock && note >= 0)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            buffer.clear();
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < channels; ++ch)
                out.copyFrom (ch, b * block, buffer, ch, 0, block);
        }
        return out;
    }

    static float peakOf (const juce::AudioBuffer<float>& b, int start = 0, int end = -1)
    {
        if (end < 0)
            end = b.getNumSamples();
        float peak = 0.0f;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = start; i < end; ++i)
                peak = std::max (peak, std::abs (b.getSample (ch, i)));
        return peak;
    }

    static bool allFinite (const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (! std::isfinite (b.getSample (ch, i)))
                    return false;
        return true;
    }

    bool isVst3() const { return juce::String (GetParam()) == "VST3"; }

    /** Lets a choice made on the host's thread land: blocks are rendered and messages
        delivered for a while (the plug-in loads off the audio thread). */
    static void settle (juce::AudioPluginInstance& p)
    {
        for (int i = 0; i < 20; ++i)
        {
            render (p, 1, testBlock, -2, -1);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
    }

    /** The plug-in's own state record, taken out of the host's container. */
    juce::MemoryBlock stateRecordOf (juce::AudioPluginInstance& p) const
    {
        juce::MemoryBlock state, record;
        p.getStateInformation (state);
        if (isVst3())
        {
            auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
            auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
            if (component != nullptr)
                record.fromBase64Encoding (component->getAllSubText().trim());

            // The wrapper appends data of its own: a zero word, the data, its size and a tag.
            const juce::String tag ("JUCEPrivateData");
            const auto size = record.getSize(), tagSize = (size_t) tag.length();
            if (size >= tagSize + 16
                && juce::String (static_cast<const char*> (record.getData()) + size - tagSize, tagSize) == tag)
            {
                juce::MemoryInputStream in (record, false);
                in.setPosition ((juce::int64) (size - tagSize - 8));
                const auto privateSize = (size_t) in.readInt64();
                if (privateSize + tagSize + 16 <= size)
                    record.setSize (size - tagSize - 16 - privateSize);
            }
        }
        else
        {
            const auto text = state.toString();
            const auto key = juce::String (CORVANE_LV2_URI) + ":StateString> \"";
            const int start = text.indexOf (key);
            const int end = text.indexOfChar (start + key.length(), '"');
            if (start > 0 && end > start)
                record.fromBase64Encoding (text.substring (start + key.length(), end));
        }
        return record;
    }

    /** The host's view of the thirty parameters. */
    Values hostView (juce::AudioPluginInstance& p) const
    {
        Values v {};
        for (int row = 0; row < numParameters; ++row)
            v[(size_t) row] = parameter (p, row)->getValue();
        return v;
    }

    /** The plug-in's positions as the host holds them. An LV2 host places the plain value
        linearly on its range; the Phaser Rate's plain value is its rate, 0.02 + 7.98 v^4. */
    Values asHostSees (Values v) const
    {
        if (! isVst3())
            v[17] = std::pow (v[17], 4.0f);
        return v;
    }

    static void expectSameValues (const Values& actual, const Values& expected, const char* what)
    {
        for (int row = 0; row < numParameters; ++row)
            EXPECT_NEAR (actual[(size_t) row], expected[(size_t) row], 1e-6f) << what << ": " << expectedParameters[row].id;
    }

    /** Rows whose value differs from the default the host was told in the plug-in's description. */
    static int rowsOffTheirDefaults (const Values& v)
    {
        int n = 0;
        for (int row = 0; row < numParameters; ++row)
            n += std::abs (v[(size_t) row] - expectedParameters[row].defaultNormalised()) > 1e-6f ? 1 : 0;
        return n;
    }

    std::unique_ptr<juce::PluginDescription> description;
};

TEST_P (HostedPlugin, IdentityAndBuses)
{
    EXPECT_EQ (description->name, "Corvane");
    EXPECT_TRUE (description->isInstrument);
    EXPECT_EQ (description->numInputChannels, 0);
    EXPECT_EQ (description->numOutputChannels, 2);
    if (isVst3())
    {
        EXPECT_EQ (description->manufacturerName, "Ostrevall");
        // The wrapper's component class ID carries the manufacturer and plug-in codes.
        EXPECT_EQ (description->deprecatedUid, vst3ClassHash (0xABCDEF01, 0x9182FAEB, "Ostr", "Qvmx"));
    }

    auto p = load();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "Corvane");
    EXPECT_TRUE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_EQ (p->getBusCount (true), 0);
    EXPECT_EQ (p->getTotalNumInputChannels(), 0);
    ASSERT_EQ (p->getBusCount (false), 1);
    EXPECT_EQ (p->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    // JUCE's LV2 hosting never asks for a tail (LV2 has no such figure); the VST3's is
    // checked on its own below.
    if (! isVst3())
    {
        EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
    }

    // A VST3 host may only renegotiate the layout while the plug-in is inactive.
    p->releaseResources();
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p->checkBusesLayoutSupported (layout));
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::create5point1();
    EXPECT_FALSE (p->checkBusesLayoutSupported (layout));
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::quadraphonic();
    EXPECT_FALSE (p->checkBusesLayoutSupported (layout));

    // LV2 fixes its ports in the bundle: only VST3 lets the host ask for mono.
    if (isVst3())
    {
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
        EXPECT_TRUE (p->checkBusesLayoutSupported (layout));
        ASSERT_TRUE (p->setBusesLayout (layout));
        p->prepareToPlay (testRate, testBlock);
        EXPECT_EQ (p->getTotalNumOutputChannels(), 1);
        const auto mono = render (*p, 40);
        EXPECT_TRUE (allFinite (mono));
        EXPECT_GT (peakOf (mono), 0.01f);
    }
}

TEST_P (HostedPlugin, Vst3HostsHearTheTailOfTheReleaseAndTheReverb)
{
    if (! isVst3())
        GTEST_SKIP() << "JUCE's LV2 hosting does not ask a plug-in for its tail";

    // Release at its shortest (0.01 s) and the most reverb: the tank's 10 s to -60 dB
    // run on to -90 dB, 15 s; the host gets it in samples at its rate.
    auto p = load();
    ASSERT_NE (p, nullptr);
    set (*p, 15, 0.0f);
    set (*p, 19, 1.0f);
    EXPECT_NEAR (p->getTailLengthSeconds(), 15.01, 1.0 / testRate);
    set (*p, 19, 0.0f);
    EXPECT_NEAR (p->getTailLengthSeconds(), 0.01, 1.0 / testRate);
}

TEST_P (HostedPlugin, ThirtyParametersInTableOrder)
{
    auto p = load();
    ASSERT_NE (p, nullptr);

    // Beside the plug-in's thirty, the wrappers add a bypass parameter and (VST3) the
    // program list's "Program" parameter and a bank of MIDI-controller parameters that
    // cannot be automated.
    const auto params = p->getParameters();
    int automatable = 0, programParameters = 0;
    for (auto* param : params)
    {
        if (isVst3() && param->getName (100) == "Program")
            ++programParameters;
        else if (param->isAutomatable() && param != p->getBypassParameter())
            ++automatable;
    }
    EXPECT_EQ (automatable, numParameters);
    EXPECT_EQ (programParameters, isVst3() ? 1 : 0);

    for (int row = 0; row < numParameters; ++row)
    {
        const auto& e = expectedParameters[row];
        auto* param = parameter (*p, row);
        ASSERT_NE (param, nullptr) << e.id;

        // A VST3 host lists parameters in the plug-in's order; an LV2 host sorts the
        // bundle's properties itself (their order in the bundle is checked with its TTL).
        if (isVst3())
        {
            EXPECT_EQ (params.indexOf (param), row) << e.id;
        }
        EXPECT_EQ (param->getName (100), e.name) << e.id;
        // An LV2 host places the plug-in's plain range linearly on 0..1; a VST3 host uses
        // the plug-in's own positions, where the Phaser Rate's default of 0.5 Hz sits at
        // the fourth root of its share of the range (the engine's law).
        const float expectedDefault = isVst3() && row == 17 ? std::pow ((0.5f - 0.02f) / 7.98f, 0.25f) : e.defaultNormalised();
        EXPECT_NEAR (param->getDefaultValue(), expectedDefault, 1e-6f) << e.id;
        EXPECT_TRUE (param->isAutomatable()) << e.id;
        EXPECT_EQ (param->getLabel(), "") << e.id;
    }

    if (isVst3())
    {
        // The plug-in's own texts, in the units of what the engine does, both ways.
        EXPECT_EQ (params[22]->getText (0.75f, 100), "+50 ct");    // Vox 1 Fine Tune
        EXPECT_EQ (params[0]->getText (0.5f, 100), "-12.0 dB");   // Vox 1 Level (gain 0.25)
        EXPECT_EQ (params[20]->getText (1.0f, 100), "+3.5 dB");   // Output Level (gain 1.5)
        EXPECT_EQ (params[12]->getText (0.0f, 100), "10 ms");     // Attack
        EXPECT_EQ (params[1]->getText (1.0f, 100), "+2 oct");     // Vox 1 Octave
        EXPECT_EQ (params[21]->getText (0.0f, 100), "-11 st");    // Vox 1 Semi
        EXPECT_EQ (params[2]->getText (1.0f, 100), "Sine");       // Vox 1 Type
        EXPECT_EQ (params[17]->getText (0.5f, 100), "0.519 Hz");  // Phaser Rate, 0.02 + 7.98 * 0.5^4
        EXPECT_NEAR (params[21]->getValueForText ("+6 st"), 17.0f / 22.0f, 1e-6f);
        EXPECT_NEAR (params[0]->getValueForText ("-inf dB"), 0.0f, 1e-6f);
        EXPECT_NEAR (params[17]->getValueForText ("0.5 Hz"), std::pow (0.48f / 7.98f, 0.25f), 1e-5f);
    }
}

TEST_P (HostedPlugin, LatencyIsTheOversamplersAndTheLimitersLookAhead)
{
    juce::dsp::Oversampling<float> reference (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);
    reference.initProcessing (testBlock);

    for (const double rate : { 44100.0, 96000.0 })
    {
        // The output limiter looks 58 samples ahead at every rate from 44.1 kHz up.
        const int expected = (int) std::nearbyint (reference.getLatencyInSamples() + 58.0);
        auto p = load (rate);
        ASSERT_NE (p, nullptr);
        render (*p, 2); // LV2 reports latency through an output port, read after a run
        EXPECT_EQ (p->getLatencySamples(), expected) << rate;
        EXPECT_LE (p->getLatencySamples() / rate, 0.0015) << rate;
    }
}

TEST_P (HostedPlugin, NoteIsAudibleAndFinite)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    const auto out = render (*p, 100, testBlock, 60);
    EXPECT_TRUE (allFinite (out));
    EXPECT_GT (peakOf (out, 0, 60 * testBlock), 0.03f); // about -30 dBFS at the very least
    EXPECT_LT (peakOf (out), 2.0f);
}

TEST_P (HostedPlugin, HostSeesTheStartUpSoundFromInstantiation)
{
    // Created as a host creates it, before any prepare (which JUCE's LV2 host turns
    // into a new instance and a state restore).
    juce::String error;
    auto p = formats().createPluginInstance (*description, testRate, testBlock, error);
    ASSERT_NE (p, nullptr) << error;
    if (! isVst3())
        render (*p, 1, testBlock, -2, -1); // an LV2 plug-in reports values from its run

    const auto record = stateRecordOf (*p);
    ASSERT_TRUE (record.getSize() == 133 || record.getSize() == 141) << record.getSize();
    const auto own = valuesOfRecord (record);
    expectSameValues (hostView (*p), asHostSees (own), "host view after instantiation");
    EXPECT_GT (rowsOffTheirDefaults (own), 0); // else this would prove nothing

    if (const auto startUp = expectedStartUpSound())
        expectSameValues (own, *startUp, std::getenv ("CORVANE_HOST_TEST_FACTORY_BANKS"));
}

TEST_P (HostedPlugin, RestoredStartUpValuesReachTheHost)
{
    // A record holding a fresh instance's own values, restored into another fresh
    // instance: nothing changes inside the plug-in, yet the host must see every value.
    auto a = load();
    ASSERT_NE (a, nullptr);
    render (*a, 1, testBlock, -2, -1);
    juce::MemoryBlock state;
    a->getStateInformation (state);
    const auto own = valuesOfRecord (stateRecordOf (*a));
    ASSERT_GT (rowsOffTheirDefaults (own), 0);

    auto b = load();
    ASSERT_NE (b, nullptr);
    b->setStateInformation (state.getData(), (int) state.getSize());
    render (*b, 1, testBlock, -2, -1);
    expectSameValues (hostView (*b), asHostSees (own), "host view after the restore");
    expectSameValues (valuesOfRecord (stateRecordOf (*b)), own, "plug-in after the restore");
}

TEST_P (HostedPlugin, FactoryPresetsAreTheProgramsAndChoosingOneLoadsIt)
{
    const auto files = builtFactoryFiles();
    ASSERT_GT (files.size(), 6u);

    auto p = load();
    ASSERT_NE (p, nullptr);
    render (*p, 1, testBlock, -2, -1);

    // Every factory preset: a VST3 host's list bank by bank; an LV2 host's flat list
    // (which it orders by the presets' addresses) with the bank's name in each label.
    ASSERT_EQ (p->getNumPrograms(), (int) files.size());
    std::vector<size_t> fileOf;
    juce::StringArray labels, expectedLabels;
    for (int i = 0; i < (int) files.size(); ++i)
    {
        labels.add (p->getProgramName (i));
        expectedLabels.add (isVst3() ? files[(size_t) i].name : files[(size_t) i].bank + ": " + files[(size_t) i].name);
    }
    if (isVst3())
        EXPECT_EQ (labels, expectedLabels);
    else
    {
        auto sortedLabels = labels, sortedExpected = expectedLabels;
        sortedLabels.sort (false);
        sortedExpected.sort (false);
        EXPECT_EQ (sortedLabels, sortedExpected);
    }
    for (const auto& label : labels)
        fileOf.push_back ((size_t) juce::jmax (0, expectedLabels.indexOf (label)));

    // The first, the last, and one in between; then back to the first.
    for (const int program : { (int) files.size() - 1, 7, 0 })
    {
        const auto& file = files[fileOf[(size_t) program]];
        SCOPED_TRACE (file.name);
        p->setCurrentProgram (program);
        settle (*p);
        EXPECT_EQ (p->getCurrentProgram(), program);
        expectSameValues (valuesOfRecord (stateRecordOf (*p)), file.values, "plug-in");
        expectSameValues (hostView (*p), asHostSees (file.values), "host view");
    }
}

TEST_P (HostedPlugin, ProgramChangeAndBankSelectInTheMidiLoadTheirPresets)
{
    const auto files = builtFactoryFiles();
    ASSERT_GT (files.size(), 13u);
    const auto firstOf = [&files] (const juce::String& bank)
    {
        for (size_t i = 0; i < files.size(); ++i)
            if (files[i].bank == bank)
                return (int) i;
        return -1;
    };
    const int secondBank = firstOf (files[0].bank == files[6].bank ? files[7].bank : files[6].bank);
    ASSERT_GT (secondBank, 0);

    struct Case
    {
        std::vector<juce::MidiMessage> messages;
        int program;
    };
    const Case cases[] = {
        { { juce::MidiMessage::programChange (1, 9) }, 9 }, // counted over every bank
        { { juce::MidiMessage::controllerEvent (1, 0, 1), juce::MidiMessage::programChange (1, 2) }, secondBank + 2 },
        { { juce::MidiMessage::controllerEvent (1, 0, 0), juce::MidiMessage::controllerEvent (1, 32, 1),
            juce::MidiMessage::programChange (3, 4) }, secondBank + 4 },
        { { juce::MidiMessage::controllerEvent (1, 0, 0), juce::MidiMessage::programChange (1, 1) }, 1 },
    };

    auto p = load();
    ASSERT_NE (p, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (files[(size_t) c.program].name);
        juce::MidiBuffer midi;
        int at = 0;
        for (const auto& m : c.messages)
            midi.addEvent (m, at++);
        juce::AudioBuffer<float> buffer (juce::jmax (p->getTotalNumInputChannels(), p->getTotalNumOutputChannels()), testBlock);
        buffer.clear();
        p->processBlock (buffer, midi);
        settle (*p);
        expectSameValues (valuesOfRecord (stateRecordOf (*p)), files[(size_t) c.program].values, "plug-in");
        expectSameValues (hostView (*p), asHostSees (files[(size_t) c.program].values), "host view");
    }
}

TEST_P (HostedPlugin, RestoringASessionKeepsItsSoundWhateverProgramWasChosen)
{
    // The session: program 3, then a change of the user's own.
    const auto files = builtFactoryFiles();
    auto a = load();
    ASSERT_NE (a, nullptr);
    a->setCurrentProgram (3);
    settle (*a);
    set (*a, 0, 0.123f);
    settle (*a);
    juce::MemoryBlock state;
    a->getStateInformation (state);
    const auto saved = valuesOfRecord (stateRecordOf (*a));
    ASSERT_NEAR (saved[0], 0.123f, 1e-6f);

    // Restored into an instance that had another program chosen just before.
    auto b = load();
    ASSERT_NE (b, nullptr);
    b->setCurrentProgram (5);
    b->setStateInformation (state.getData(), (int) state.getSize());
    settle (*b);
    expectSameValues (valuesOfRecord (stateRecordOf (*b)), saved, "after the restore");
    expectSameValues (hostView (*b), asHostSees (saved), "host view after the restore");
}

TEST_P (HostedPlugin, ARestoreWinsOverEveryProgramChosenBeforeItWhateverTheTiming)
{
    // Rounds while the audio thread plays on a thread of its own: a program is
    // chosen (the host's program parameter, set from the host's message thread or from
    // another thread, or a program change in the MIDI), the host waits a random moment
    // with its message loop running (the plug-in's timer and the host's own deliveries
    // run then), and restores a saved session. The session wins every round.
    auto p = load();
    ASSERT_NE (p, nullptr);
    set (*p, 0, 0.671f);
    settle (*p);
    juce::MemoryBlock state;
    p->getStateInformation (state);
    const auto saved = valuesOfRecord (stateRecordOf (*p));
    ASSERT_NEAR (saved[0], 0.671f, 1e-6f);
    const int programs = p->getNumPrograms();
    ASSERT_GT (programs, 1);

    std::atomic<bool> playing { true };
    std::atomic<int> midiProgram { -1 };
    std::atomic<int> blocksPlayed { 0 };
    std::atomic<int> nonFiniteBlocks { 0 };
    std::thread audio ([&]
    {
        // The blocks are as long as the settling ones after the rounds. JUCE's LV2 wrapper
        // grows its own buffer, keeping only what the last (shorter) block wrote, and then
        // asserts that the whole buffer holds numbers, before the plug-in has written it:
        // what lies past the short block is whatever the heap held, now and then a NaN.
        const int channels = juce::jmax (p->getTotalNumInputChannels(), p->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, testBlock);
        juce::MidiBuffer midi;
        while (playing)
        {
            midi.clear();
            if (const int program = midiProgram.exchange (-1); program >= 0)
                midi.addEvent (juce::MidiMessage::programChange (1, program), 7);
            buffer.clear();
            p->processBlock (buffer, midi);
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                if (! std::all_of (buffer.getReadPointer (channel), buffer.getReadPointer (channel) + buffer.getNumSamples(),
                                   [] (float s) { return std::isfinite (s); }))
                {
                    ++nonFiniteBlocks;
                    break;
                }
            ++blocksPlayed;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // CI plays a share of the rounds; CORVANE_RESTORE_ROUNDS=1000 plays them all.
    const int rounds = juce::jmax (1, juce::SystemStats::getEnvironmentVariable ("CORVANE_RESTORE_ROUNDS", "200").getIntValue());
    std::mt19937 random (0x535d005);
    int lost = 0;
    for (int round = 0; round < rounds; ++round)
    {
        const int program = (int) (random() % (uint32_t) programs);
        const auto path = random() % 3;
        switch (path)
        {
            case 0: p->setCurrentProgram (program); break;
            case 1: // a VST3 host may set its parameters from any thread; an LV2 host's presets are the message thread's
                if (isVst3())
                    std::thread ([&p, program] { p->setCurrentProgram (program); }).join();
                else
                    p->setCurrentProgram (program);
                break;
            default:
            {
                // played (the block that carries it has returned): made before the restore
                const int before = blocksPlayed.load();
                midiProgram = program;
                while (midiProgram.load() >= 0 || blocksPlayed.load() < before + 2)
                    std::this_thread::yield();
            }
                break;
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) (random() % 4));
        p->setStateInformation (state.getData(), (int) state.getSize());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);

        const auto now = valuesOfRecord (stateRecordOf (*p));
        if (now != saved && ++lost <= 3)
        {
            juce::String rows;
            for (size_t row = 0; row < now.size(); ++row)
                if (now[row] != saved[row])
                    rows << " " << expectedParameters[row].name << " " << now[row] << " (saved " << saved[row] << ")";
            ADD_FAILURE() << "round " << round << ": program " << program << " (chosen by "
                          << (path == 0 ? "the host" : path == 1 ? "the host from another thread" : "the MIDI")
                          << ") came back over the session:" << rows;
        }
    }
    playing = false;
    audio.join();
    EXPECT_EQ (lost, 0) << "rounds of " << rounds << " in which a program came back over the session";
    EXPECT_EQ (nonFiniteBlocks.load(), 0) << "blocks of " << blocksPlayed.load() << " that came out with a sample not a number or infinite";
    settle (*p);
    expectSameValues (valuesOfRecord (stateRecordOf (*p)), saved, "after the last round");
}

TEST_P (HostedPlugin, StoppingProcessingFlushesVoicesAndTails)
{
    if (! isVst3())
        GTEST_SKIP() << "LV2 has no call for it";

    // JUCE's host resets a VST3 plug-in with setProcessing (false), then deactivates
    // and activates it again, as a host does before a bounce.
    auto p = load();
    ASSERT_NE (p, nullptr);
    makeDeterministic (*p);
    set (*p, 19, 1.0f); // Reverb Amount: a ten-second tail
    render (*p, 1, testBlock, -2, -1);
    const auto before = hostView (*p);
    const auto held = render (*p, 60); // the note is still held
    ASSERT_GT (peakOf (held, 59 * testBlock), 0.01f);

    p->reset();
    EXPECT_EQ (peakOf (render (*p, 60, testBlock, -2, -1)), 0.0f);
    expectSameValues (hostView (*p), before, "host view after the reset");
    EXPECT_GT (peakOf (render (*p, 20)), 0.01f);
}

TEST_P (HostedPlugin, PreparingAgainAtOtherRatesIsQuietAndSafe)
{
    // As pluginval does: run at one rate, then prepare again at another without a new
    // instance (JUCE's LV2 host makes one itself).
    for (const auto& [from, to] : { std::pair { 96000.0, 44100.0 }, std::pair { 192000.0, 48000.0 }, std::pair { 44100.0, 96000.0 } })
    {
        auto p = load (from);
        ASSERT_NE (p, nullptr);
        set (*p, 19, 0.8f);
        render (*p, 40);
        ::testing::internal::CaptureStdout();
        p->releaseResources();
        p->setRateAndBufferSizeDetails (to, testBlock);
        p->prepareToPlay (to, testBlock);
        const auto out = render (*p, 40);
        const auto printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ (printed.find ("Delay line overflow"), std::string::npos) << from << " to " << to << ": " << printed;
        EXPECT_TRUE (allFinite (out));
        EXPECT_GT (peakOf (out), 0.01f);
    }
}

TEST_P (HostedPlugin, StateRestoresIntoAFreshInstance)
{
    // Integer rows take values they can hold exactly (17/22 is Semi +6).
    const std::pair<int, float> moves[] = { { 1, 0.0f }, { 12, 0.1f }, { 14, 0.4f }, { 17, 0.3f }, { 19, 0.5f },
                                            { 20, 0.6f }, { 23, 17.0f / 22.0f }, { 26, 0.2f }, { 29, 0.35f } };
    const auto setUp = [&] (juce::AudioPluginInstance& p)
    {
        makeDeterministic (p);
        for (auto [row, v] : moves)
            set (p, row, v);
        render (p, 1, testBlock, -2, -1); // parameter changes reach an LV2 plug-in with a run
    };

    auto a = load();
    ASSERT_NE (a, nullptr);
    setUp (*a);
    juce::MemoryBlock state;
    a->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto b = load();
    ASSERT_NE (b, nullptr);
    b->setStateInformation (state.getData(), (int) state.getSize());
    render (*b, 1, testBlock, -2, -1);

    for (int row = 0; row < numParameters; ++row)
        EXPECT_NEAR (parameter (*b, row)->getValue(), parameter (*a, row)->getValue(), 1e-6f) << expectedParameters[row].id;
    for (auto [row, v] : moves)
        EXPECT_NEAR (parameter (*b, row)->getValue(), v, 1e-6f) << expectedParameters[row].id;

    // The restored instance sounds like one set up by hand, block for block.
    auto c = load();
    ASSERT_NE (c, nullptr);
    setUp (*c);
    const auto x = render (*c, 60, testBlock, 30);
    const auto y = render (*b, 60, testBlock, 30);
    EXPECT_GT (peakOf (x), 0.01f);
    float worst = 0.0f;
    for (int ch = 0; ch < x.getNumChannels(); ++ch)
        for (int i = 0; i < x.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (x.getSample (ch, i) - y.getSample (ch, i)));
    EXPECT_LE (worst, 1e-6f);
}

TEST_P (HostedPlugin, ParameterSetThroughTheHostIsHeardInTheNextBlock)
{
    constexpr int block = 2048; // longer than the output level's 1024-sample ramp
    auto a = load (testRate, block);
    auto b = load (testRate, block);
    ASSERT_TRUE (a != nullptr && b != nullptr);
    makeDeterministic (*a);
    makeDeterministic (*b);

    const auto before = render (*b, 4, block);
    render (*a, 4, block);
    ASSERT_GT (peakOf (before, 3 * block), 0.01f);

    set (*b, outputLevelRow, 0.0f);
    juce::AudioBuffer<float> x (2, block), y (2, block);
    juce::MidiBuffer none;
    x.clear();
    y.clear();
    a->processBlock (x, none);
    b->processBlock (y, none);

    EXPECT_GT (peakOf (x, block - 256), 0.01f);
    EXPECT_EQ (peakOf (y, block - 256), 0.0f); // the ramp to silence has ended within this block
    EXPECT_LT (peakOf (y, block / 4, block / 2), peakOf (x, block / 4, block / 2));
}

TEST_P (HostedPlugin, SurvivesBrokenStateRecords)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    juce::MemoryBlock good;
    p->getStateInformation (good);

    // Hosts keep the plug-in's record inside a container of their own; put the broken
    // record there so that it reaches the plug-in rather than the host's parser.
    const auto wrap = [&] (const juce::MemoryBlock& record)
    {
        juce::MemoryBlock wrapped;
        if (isVst3())
        {
            auto xml = juce::AudioProcessor::getXmlFromBinary (good.getData(), (int) good.getSize());
            auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
            EXPECT_NE (component, nullptr);
            if (component == nullptr)
                return wrapped;
            component->deleteAllTextElements();
            component->addTextElement (record.toBase64Encoding());
            juce::AudioProcessor::copyXmlToBinary (*xml, wrapped);
        }
        else
        {
            const auto text = good.toString();
            const auto key = juce::String (CORVANE_LV2_URI) + ":StateString> \"";
            const int start = text.indexOf (key);
            const int end = text.indexOfChar (start + key.length(), '"');
            EXPECT_TRUE (start > 0 && end > start);
            const auto replaced = text.substring (0, start + key.length()) + record.toBase64Encoding() + text.substring (end);
            wrapped.append (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8() + 1);
        }
        return wrapped;
    };

    juce::Random random (5);
    std::vector<juce::MemoryBlock> records;
    records.emplace_back();
    records.emplace_back ("\x7f", 1);
    for (const int size : { 83, 84, 85, 133, 141, 1 << 20 })
    {
        juce::MemoryBlock m ((size_t) size);
        random.fillBitsRandomly (m.getData(), m.getSize());
        records.push_back (m);
    }
    juce::MemoryBlock nonFinite;
    for (int i = 0; i < 35; ++i)
    {
        const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), 1e30f, -5.0f };
        const float v = values[i % 5];
        nonFinite.append (&v, 4);
    }
    nonFinite.setSize (133);
    records.push_back (nonFinite);

    for (const auto& r : records)
    {
        const auto wrapped = wrap (r);
        p->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
        const auto out = render (*p, 8);
        ASSERT_TRUE (allFinite (out)) << "record of " << r.getSize() << " bytes";
        for (int row = 0; row < numParameters; ++row)
        {
            const float v = parameter (*p, row)->getValue();
            ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << expectedParameters[row].id << " " << v;
        }
    }

    // A one-byte record: rows 0 to 20 read 0, rows 21 to 29 take their defaults. (An
    // empty one never gets past a VST3 host's wrapper.)
    const auto oneByte = wrap (juce::MemoryBlock ("\x7f", 1));
    p->setStateInformation (oneByte.getData(), (int) oneByte.getSize());
    render (*p, 1, testBlock, -2, -1);
    EXPECT_EQ (parameter (*p, 0)->getValue(), 0.0f);
    EXPECT_NEAR (parameter (*p, 21)->getValue(), 0.5f, 1e-6f);

    p->setStateInformation (good.getData(), (int) good.getSize());
    EXPECT_GT (peakOf (render (*p, 40)), 0.01f);
}

TEST_P (HostedPlugin, RandomisedStateRestoresRepeatedly)
{
    // A validator's randomised round: random values on every row (stepped rows too,
    // between their steps), the state taken, other random values, the state given back;
    // ten times over. What the host reads back must be what the plug-in held when the
    // state was taken. Each change reaches the plug-in with a run, as a host's automation
    // does (an LV2 host passes parameter writes to the plug-in only inside a run).
    //
    // A stepped row written between its steps plays the nearer step, and the plug-in's
    // text for the written value names that step; the host keeps the number it wrote
    // until the plug-in next reports the row. So the comparison is with what the
    // plug-in held, not with the host's own unconfirmed numbers.
    auto p = load();
    ASSERT_NE (p, nullptr);
    juce::Random random (2024);
    const auto randomise = [&]
    {
        for (int row = 0; row < numParameters; ++row)
            parameter (*p, row)->setValueNotifyingHost (random.nextFloat());
        render (*p, 1, testBlock, -2, -1);
    };

    for (int repeat = 0; repeat < 10; ++repeat)
    {
        randomise();
        const auto record = valuesOfRecord (stateRecordOf (*p));
        const auto held = asHostSees (record);
        juce::MemoryBlock state;
        p->getStateInformation (state);

        randomise();
        p->setStateInformation (state.getData(), (int) state.getSize());
        render (*p, 1, testBlock, -2, -1);

        const auto what = "repeat " + std::to_string (repeat);
        expectSameValues (hostView (*p), held, what.c_str());
        expectSameValues (valuesOfRecord (stateRecordOf (*p)), record, what.c_str());
    }
}

TEST_P (HostedPlugin, Lv2HostPassesParameterWritesOnlyInsideARun)
{
    // Why a validator that writes values and takes the state with no run between sees
    // its own unconfirmed values come back: JUCE's LV2 host keeps a write until the next
    // run, so the plug-in never had it. Shown here so that the limit is known to be the
    // host's; the VST3 host hands the write over at once.
    auto p = load();
    ASSERT_NE (p, nullptr);
    render (*p, 1, testBlock, -2, -1);
    const auto before = valuesOfRecord (stateRecordOf (*p));
    const float moved = before[outputLevelRow] > 0.5f ? 0.25f : 0.75f;

    parameter (*p, outputLevelRow)->setValueNotifyingHost (moved);
    const auto beforeRun = valuesOfRecord (stateRecordOf (*p))[outputLevelRow];
    render (*p, 1, testBlock, -2, -1);
    const auto afterRun = valuesOfRecord (stateRecordOf (*p))[outputLevelRow];

    EXPECT_NEAR (afterRun, moved, 1e-6f);
    if (isVst3())
        EXPECT_NEAR (beforeRun, moved, 1e-6f);
    else
        EXPECT_NEAR (beforeRun, before[outputLevelRow], 1e-6f) << "the LV2 host now passes writes outside a run";
}

TEST_P (HostedPlugin, LongNightAtThirtyTwoSampleBlocksMakesNoForbiddenCall)
{
    // A soak as a live set would give it: 32-sample blocks, random notes over more than
    // the 25 voices (so voices are stolen), the sustain pedal, automation on every row,
    // and state saves from the message thread, with the real-time checker watching every
    // block the plug-in renders: ten minutes of audio (CORVANE_SOAK_SECONDS sets another).
    if (! isVst3())
        GTEST_SKIP() << "JUCE's LV2 host allocates on its own audio path now and then (in "
                        "LV2AudioPluginInstance::processBlockImpl), which the checker cannot tell from "
                        "the plug-in's calls; the VST3 host runs the soak";

    const auto* wanted = std::getenv ("CORVANE_SOAK_SECONDS");
    const double seconds = wanted != nullptr ? std::atof (wanted) : 600.0;
    constexpr int block = 32;
    const auto numBlocks = (juce::int64) (seconds * testRate / block);
    // Let the host's own lists reach their working size before the checker watches.
    const int warmUpBlocks = (int) (testRate / block);

    // The only locks the plug-in may take on the audio thread are its framework's own,
    // by address: it shows them to the checker when it is prepared. Any other lock the
    // plug-in's code takes inside processBlock counts (the host's side, this program's
    // own copy of the framework, is not what is tested here).
    corvane::test::learnFrameworkLocksOfNextPlugin();
    auto p = load (testRate, block);
    ASSERT_NE (p, nullptr);
    ASSERT_TRUE (corvane::test::frameworkLocksLearned()) << "the plug-in did not show the checker its framework's locks";
    std::vector<juce::AudioProcessorParameter*> rows;
    for (int row = 0; row < numParameters; ++row)
        rows.push_back (parameter (*p, row));

    long saves = 0;

    juce::Random random (31);
    std::vector<int> held;
    Values position {};
    for (int row = 0; row < numParameters; ++row)
        position[(size_t) row] = rows[(size_t) row]->getValue();
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    long forbidden = 0, notes = 0;
    std::string report;
    float peak = 0.0f;
    bool finite = true, pedal = false;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    // The host's audio thread. This one is the host's message thread: it saves the state
    // every 20 ms or so while the audio plays (VST3 hosts save from the message thread)
    // and runs the message loop, as a host does.
    std::atomic<bool> played { false };
    std::thread audio ([&]
    {
        for (juce::int64 b = 0; b < numBlocks; ++b)
        {
            midi.clear();
            // About 24 notes a second, held for a while; the pedal every two seconds or so.
            if (random.nextInt (63) == 0 || held.size() < 20)
            {
                const int note = 24 + random.nextInt (85);
                midi.addEvent (juce::MidiMessage::noteOn (1 + random.nextInt (16), note, (juce::uint8) (1 + random.nextInt (127))),
                               random.nextInt (block));
                held.push_back (note);
                ++notes;
            }
            if (held.size() > 30 || (! held.empty() && random.nextInt (80) == 0))
            {
                const auto i = (size_t) random.nextInt ((int) held.size());
                midi.addEvent (juce::MidiMessage::noteOff (1, held[i]), random.nextInt (block));
                for (int ch = 2; ch <= 16; ++ch)
                    midi.addEvent (juce::MidiMessage::noteOff (ch, held[i]), block - 1);
                held.erase (held.begin() + (long) i);
            }
            if (random.nextInt (3000) == 0)
            {
                pedal = ! pedal;
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, pedal ? 127 : 0), 0);
            }
            // Automation: every row moves every eighth block, by a small random step.
            if (b % 8 == 0)
                for (int row = 0; row < numParameters; ++row)
                {
                    auto& v = position[(size_t) row];
                    v = juce::jlimit (0.0f, 1.0f, v + (random.nextFloat() - 0.5f) * 0.05f);
                    rows[(size_t) row]->setValue (v);
                }
            // The output level stays up, so that the music is loud and the limiter works.
            if (b % 8 == 0)
                rows[outputLevelRow]->setValue (0.9f);

            buffer.clear();
            {
                ScopedRealtimeCheck check;
                corvane::test::ScopedHostLocks hostLocks;
                p->processBlock (buffer, midi);
                if (b >= warmUpBlocks && check.count() > 0)
                {
                    if (forbidden == 0)
                        report = check.report();
                    forbidden += check.count();
                }
            }
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    const float x = buffer.getSample (ch, i);
                    finite = finite && std::isfinite (x);
                    peak = std::max (peak, std::abs (x));
                }
        }
        played = true;
    });
    while (! played.load())
    {
        juce::MemoryBlock state;
        p->getStateInformation (state);
        ++saves;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    audio.join();
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    std::printf ("  %s soak: %.0f s of audio in %llu blocks of %d, %ld notes, %ld state saves, peak %.2f dBFS, "
                 "%.1f s of wall time (%.1f times real time)\n",
                 GetParam(), seconds, (unsigned long long) numBlocks, block, notes, saves,
                 20.0 * std::log10 (std::max (peak, 1e-9f)), wall, seconds / wall);
    EXPECT_EQ (forbidden, 0) << report;
    EXPECT_TRUE (finite);
    EXPECT_LE (peak, std::pow (10.0f, -1.0f / 20.0f));
    EXPECT_GT (peak, 0.1f);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values ("VST3", "LV2"),
                          [] (const auto& info) { return std::string (info.param); });

} // namespace
