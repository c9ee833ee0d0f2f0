// Draws every picture of the artwork catalogue into a folder, as PNG files.
//
//   corvane_artwork <output folder> <medium font> <bold font> <light font> <condensed font>
//   corvane_artwork --icons <theme folder>     the desktop icon, <theme folder>/<n>x<n>/apps/corvane.png
//
// Every file is rewritten on each run, so the build's time stamps stay in order.

#include <cstdio>

#include "ArtKit.h"
#include "Painters.h"
#include "resources/ArtworkCatalogue.h"

namespace
{
    // Reads the whole font file into memory and builds a typeface from the bytes. An unreadable or
    // empty file gives a null pointer, so drawAll can test all four faces in one check and print a
    // single message.
    juce::Typeface::Ptr loadFace (const juce::File& file)
    {
        juce::MemoryBlock data;
        if (! file.loadFileAsData (data) || data.getSize() == 0)
            return {};
        return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    }
}

// Declared ahead so that main, which only wraps drawAll with the shutdown clean-up, can come
// first.
static int drawAll (int argc, char** argv);

int main (int argc, char** argv)
{
    const int result = drawAll (argc, argv);
    // release the faces and JUCE's glyph caches before the leak checks run at exit
    corvane::art::setFaces ({});
    juce::DeletedAtShutdown::deleteAll();
    return result;
}

static int drawAll (int argc, char** argv)
{
    // Icon mode applies only with exactly three arguments. The theme folder is resolved against
    // the working directory. writeIcons returns a count of failures, which becomes exit code 1
    // when it is above zero.
    if (argc == 3 && juce::String (argv[1]) == "--icons")
    {
        const juce::File themeFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
        return corvane::art::writeIcons (themeFolder) == 0 ? 0 : 1;
    }

    // Exit codes: 2 for a wrong command line, 1 for a failure while drawing or writing, 0 when
    // every picture was written.
    if (argc < 6)
    {
        std::fprintf (stderr, "usage: corvane_artwork <output folder> <medium> <bold> <light> <condensed>\n");
        return 2;
    }

    const juce::File outputFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    // JUCE's createDirectory also succeeds when the folder already exists, so reruns into the same
    // folder pass this check.
    if (! outputFolder.createDirectory())
    {
        std::fprintf (stderr, "corvane_artwork: cannot create %s\n", argv[1]);
        return 1;
    }

    corvane::art::Faces faces;
    faces.medium = loadFace (juce::File (argv[2]));
    faces.bold = loadFace (juce::File (argv[3]));
    faces.light = loadFace (juce::File (argv[4]));
    faces.condensed = loadFace (juce::File (argv[5]));
    // All four faces must load before setFaces, because painters read them through faces(). For
    // example, the octave track's labels use the condensed face.
    if (faces.medium == nullptr || faces.bold == nullptr || faces.light == nullptr || faces.condensed == nullptr)
    {
        std::fprintf (stderr, "corvane_artwork: a font could not be loaded\n");
        return 1;
    }
    corvane::art::setFaces (faces);

    // Painters are keyed by file stem. If two add functions register the same stem, the later one
    // replaces the earlier. A painter whose stem is not in the catalogue is never called.
    std::map<std::string, corvane::art::Painter> painters;
    corvane::art::addPanelPainters (painters);
    corvane::art::addControlPainters (painters);
    corvane::art::addPresetPainters (painters);

    int failures = 0;
    // Failures are counted and the loop goes on, so one run reports every missing painter, wrong
    // size and unwritable file.
    for (const auto& entry : corvane::artworkCatalogue)
    {
        const auto found = painters.find (entry.fileStem);
        if (found == painters.end())
        {
            std::fprintf (stderr, "corvane_artwork: nothing draws %s\n", entry.fileStem);
            ++failures;
            continue;
        }

        const auto image = found->second (entry.width, entry.height);
        // A painter must return exactly the catalogue's size. A picture of any other size is
        // reported and not written.
        if (image.getWidth() != entry.width || image.getHeight() != entry.height)
        {
            std::fprintf (stderr, "corvane_artwork: %s came out %d x %d\n", entry.fileStem, image.getWidth(), image.getHeight());
            ++failures;
            continue;
        }

        juce::MemoryOutputStream encoded;
        juce::PNGImageFormat png;
        // An encoding failure is counted but prints no message.
        if (! png.writeImageToStream (image, encoded))
        {
            ++failures;
            continue;
        }

        const auto file = outputFolder.getChildFile (juce::String (entry.fileStem) + ".png");
        if (! file.replaceWithData (encoded.getData(), encoded.getDataSize()))
        {
            std::fprintf (stderr, "corvane_artwork: cannot write %s\n", file.getFullPathName().toRawUTF8());
            ++failures;
        }
    }
    // Any single failure makes the whole run exit with 1, even though the other pictures were
    // written.
    return failures == 0 ? 0 : 1;
}
