#include "CorvaneSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <limits>

namespace corvane
{

juce::PropertiesFile::Options CorvaneSettings::fileOptions()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "Corvane";
    o.filenameSuffix = ".settings";
    o.folderName = PresetFolders::companyFolderName;
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    o.processLock = nullptr;
    return o;
}

juce::File CorvaneSettings::fileLocation (const PresetFolderRoots& roots)
{
    // The same folder as the user presets; building the folders creates it if missing.
    return PresetFolders ("Corvane", roots).userFolder.getChildFile (fileName);
}

juce::File CorvaneSettings::standaloneAudioFileLocation (const PresetFolderRoots& roots)
{
    return PresetFolders ("Corvane", roots).userFolder.getChildFile (standaloneAudioFileName);
}

bool CorvaneSettings::adoptFormerFile (const juce::File& former, const juce::File& now)
{
    if (former == now || ! former.existsAsFile() || now.exists())
        return false;

    return now.getParentDirectory().createDirectory() && former.moveFileTo (now);
}

int CorvaneSettings::parseLeadingInt (const juce::String& text)
{
    auto t = text.getCharPointer();
    while (t.isWhitespace())
        ++t;

    bool negative = false;
    if (*t == '-' || *t == '+')
    {
        negative = (*t == '-');
        ++t;
    }

    // Accumulated as a negative number so that the int range's lower end fits.
    constexpr long long lowest = std::numeric_limits<int>::min();
    long long v = 0;
    while (t.isDigit())
    {
        v = v * 10 - (long long) (*t - '0');
        if (v < lowest)
            v = lowest;
        ++t;
    }

    if (! negative)
        return (int) juce::jmin ((long long) std::numeric_limits<int>::max(), -v);
    return (int) v;
}

int CorvaneSettings::storedZoomPercent (juce::PropertiesFile& file)
{
    // Every instance in the process has its own copy of the file: a window opened in
    // one follows the size last chosen in another.
    if (! file.needsToBeSaved())
        (void) file.reload();
    return parseLeadingInt (file.getValue (zoomKey, defaultZoomText));
}

float CorvaneSettings::scaleForPercent (int percent)
{
    return (percent >= minZoom && percent <= maxZoom) ? (float) percent * 0.01f : 1.0f;
}

float CorvaneSettings::storedZoomScale (juce::PropertiesFile& file, int largestFitting)
{
    return scaleForPercent (fittedZoomPercent (storedZoomPercent (file), largestFitting));
}

int CorvaneSettings::choiceIndexForPercent (int percent)
{
    for (size_t i = 0; i < zoomPercentages.size(); ++i)
        if (zoomPercentages[i] == percent)
            return (int) i;
    return 1;
}

bool CorvaneSettings::storeValue (juce::PropertiesFile& file, const juce::String& key, const juce::String& value)
{
    // Another instance may have saved the file since this copy read it: the copy is read
    // again first, so that saving it puts back none of its stale values. A copy holding
    // unsaved changes of its own keeps them (they are newer than the file's).
    if (! file.needsToBeSaved())
        (void) file.reload();
    if (value.isEmpty())
        file.removeValue (key);
    else
        file.setValue (key, value);
    return file.save();
}

bool CorvaneSettings::storeZoomPercent (juce::PropertiesFile& file, int percent)
{
    return storeValue (file, zoomKey, juce::String (percent));
}

//==============================================================================
std::vector<int> CorvaneSettings::fittingPercentages (juce::Point<int> windowUnits, juce::Rectangle<int> usableArea)
{
    std::vector<int> fitting;
    for (int percent : zoomPercentages)
    {
        // whole pixels, as the window would take them
        const auto w = (windowUnits.x * percent + 99) / 100;
        const auto h = (windowUnits.y * percent + 99) / 100;
        if (fitting.empty() || usableArea.isEmpty() || (w <= usableArea.getWidth() && h <= usableArea.getHeight()))
            fitting.push_back (percent);
        else
            break;
    }
    return fitting;
}

int CorvaneSettings::largestFittingPercent (juce::Point<int> windowUnits, juce::Rectangle<int> usableArea)
{
    return fittingPercentages (windowUnits, usableArea).back();
}

int CorvaneSettings::fittedZoomPercent (int storedPercent, int largestFitting)
{
    if (storedPercent < minZoom || storedPercent > maxZoom)
        storedPercent = 100;
    return juce::jmin (storedPercent, largestFitting);
}

namespace
{
    std::optional<juce::Rectangle<int>> replacedUsableArea;
    juce::Point<int> windowFrame;
}

void CorvaneSettings::setWindowFrameForProcess (juce::Point<int> extraUnits)
{
    windowFrame = extraUnits;
}

juce::Point<int> CorvaneSettings::windowFrameForProcess()
{
    return windowFrame;
}

void CorvaneSettings::replaceUsableAreaForProcess (std::optional<juce::Rectangle<int>> area)
{
    replacedUsableArea = area;
}

juce::Rectangle<int> CorvaneSettings::usableAreaFor (const juce::Component* component)
{
    if (replacedUsableArea.has_value())
        return *replacedUsableArea;

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = nullptr;
    if (component != nullptr && component->isOnDesktop())
        display = displays.getDisplayForRect (component->getScreenBounds());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    if (display == nullptr)
        return {};

    // The displays' areas are in units of the present scale: bring them to 100 %.
    const float scale = juce::Desktop::getInstance().getGlobalScaleFactor();
    return (display->userArea.toFloat() * scale).getSmallestIntegerContainer();
}

juce::Rectangle<int> CorvaneSettings::keptInside (juce::Rectangle<int> bounds, juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return bounds;
    const int x = juce::jmax (area.getX(), juce::jmin (bounds.getX(), area.getRight() - bounds.getWidth()));
    const int y = juce::jmax (area.getY(), juce::jmin (bounds.getY(), area.getBottom() - bounds.getHeight()));
    return bounds.withPosition (x, y);
}

} // namespace corvane
