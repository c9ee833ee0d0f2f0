// The Audio Unit's component description, as JUCE writes it into the macOS bundle's
// property list (written by the configure step on every platform from the same plug-in
// identity), against what the plug-in itself reports: a macOS host lists the plug-in and
// finds its saved sessions and presets by these codes.

#include "plugin/CorvaneAudioProcessor.h"
#include "presets/PresetFile.h"
#include "presets/PresetFolders.h"

#include <gtest/gtest.h>

#ifndef CORVANE_AU_PLIST
 #error "CORVANE_AU_PLIST must name the Audio Unit property list written by the configure step"
#endif

namespace corvane
{
namespace
{

juce::String fourCharacters (uint32_t code)
{
    juce::String s;
    for (int shift = 24; shift >= 0; shift -= 8)
        s << (juce::juce_wchar) ((code >> shift) & 0xff);
    return s;
}

/** The key-value pairs of a property-list dictionary (string and integer values). */
juce::StringPairArray dictionaryValues (const juce::XmlElement& dict)
{
    juce::StringPairArray values;
    for (auto* key = dict.getFirstChildElement(); key != nullptr; key = key->getNextElement())
        if (key->hasTagName ("key"))
            if (auto* value = key->getNextElement(); value != nullptr && (value->hasTagName ("string") || value->hasTagName ("integer")))
                values.set (key->getAllSubText(), value->getAllSubText());
    return values;
}

TEST (PluginIdentity, AudioUnitDescriptionMatchesWhatThePluginReports)
{
    const juce::File plist (CORVANE_AU_PLIST);
    auto xml = juce::XmlDocument::parse (plist);
    ASSERT_NE (xml, nullptr) << plist.getFullPathName();

    auto* top = xml->getChildByName ("dict");
    ASSERT_NE (top, nullptr);
    const juce::XmlElement* component = nullptr;
    for (auto* e = top->getFirstChildElement(); e != nullptr; e = e->getNextElement())
        if (e->hasTagName ("key") && e->getAllSubText() == "AudioComponents")
            if (auto* array = e->getNextElement(); array != nullptr && array->hasTagName ("array"))
                component = array->getChildByName ("dict");
    ASSERT_NE (component, nullptr) << "no AudioComponents entry";
    const auto au = dictionaryValues (*component);

    CorvaneAudioProcessor p;
    // An instrument: MIDI in, no MIDI out, no audio input, so a music device ('aumu').
    ASSERT_TRUE (p.acceptsMidi());
    ASSERT_FALSE (p.producesMidi());
    ASSERT_EQ (p.getBusCount (true), 0);
    EXPECT_EQ (au["type"], "aumu");

    // The codes that head every preset file are the host's codes for the plug-in.
    EXPECT_EQ (au["manufacturer"], fourCharacters (PresetFile::magic));
    EXPECT_EQ (au["manufacturer"], "Ostr");
    EXPECT_EQ (au["subtype"], fourCharacters (PresetFile::pluginCode));
    EXPECT_EQ (au["subtype"], "Qvmx");

    // Hosts list "Manufacturer: Name".
    EXPECT_EQ (au["name"], juce::String (PresetFolders::companyFolderName) + ": " + p.getName());
    EXPECT_EQ (au["description"], p.getName());
    EXPECT_EQ (au["factoryFunction"], "CorvaneAUFactory");

    const auto bundle = dictionaryValues (*top);
    EXPECT_EQ (bundle["CFBundleIdentifier"], "com.ostrevall.corvane");
    EXPECT_EQ (bundle["CFBundleName"], p.getName());
    // The component version is the bundle's version packed as 0x00MMmmpp.
    const auto parts = juce::StringArray::fromTokens (bundle["CFBundleShortVersionString"], ".", "");
    ASSERT_EQ (parts.size(), 3);
    EXPECT_EQ (au["version"].getIntValue(), (parts[0].getIntValue() << 16) | (parts[1].getIntValue() << 8) | parts[2].getIntValue());
}

} // namespace
} // namespace corvane
