#pragma once

#include "presets/PresetFolders.h"

#include <juce_core/juce_core.h>

#include <cstring>

#if JUCE_LINUX || JUCE_MAC
 #include <csignal>
 #include <sys/resource.h>
#endif

namespace corvane::testing
{

/** A fresh temporary folder holding the user and common application-data roots
    of one test, removed again at the end. */
struct PresetTestFolder
{
    PresetTestFolder()
        : base (PresetFolderRoots::newScratchFolder ("corvane-preset-test"))
    {
        (void) roots.userData.createDirectory();
        (void) roots.commonData.createDirectory();
    }

    ~PresetTestFolder() { (void) base.deleteRecursively(); }

    juce::File base;
    PresetFolderRoots roots = PresetFolderRoots::under (base);

    juce::File factoryRoot() const { return roots.commonData.getChildFile ("Ostrevall/Corvane/Factory Presets"); }
    juce::File userRoot() const { return roots.userData.getChildFile ("Ostrevall/Corvane/User Presets"); }

    /** Writes a file (creating its folders) of the given bytes. */
    static juce::File write (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        (void) file.getParentDirectory().createDirectory();
        (void) file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    /** A payload of n bytes shaped as a state record: every value slot that fits (rows
        0 to 20 from offset 0, rows 21 to 29 from offset 97) holds a value in 0..1 of
        its own, (start + row + 1) / 256; the reserved bytes and any rest are zero. */
    static juce::MemoryBlock payload (size_t n, uint8_t start = 0)
    {
        juce::MemoryBlock b (n, true);
        for (int row = 0; row < 30; ++row)
        {
            const size_t offset = row < 21 ? (size_t) row * 4 : 97 + (size_t) (row - 21) * 4;
            if (offset + 4 > n)
                break;
            const float v = (float) (start + row + 1) / 256.0f;
            uint32_t bits;
            std::memcpy (&bits, &v, 4);
            bits = juce::ByteOrder::swapIfBigEndian (bits);
            std::memcpy (static_cast<uint8_t*> (b.getData()) + offset, &bits, 4);
        }
        return b;
    }

    /** A header file image: magic, plug-in code, version, length word, payload. */
    static juce::MemoryBlock withHeader (const juce::MemoryBlock& payload, int64_t lengthWord = -1)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x4F737472);
        out.writeInt (0x51766D78);
        out.writeInt (0x01000000);
        out.writeInt ((int) (lengthWord >= 0 ? lengthWord : (int64_t) (16 + payload.getSize())));
        out.write (payload.getData(), payload.getSize());
        return out.getMemoryBlock();
    }
};

#if JUCE_LINUX || JUCE_MAC
/** While alive, no file this process writes may grow past a number of bytes (root is
    not exempt), so a larger write fails part-way, as on a full disk; a write past the
    limit fails instead of raising SIGXFSZ. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        if (getrlimit (RLIMIT_FSIZE, &previous) != 0)
            return;
        oldHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit small = previous;
        small.rlim_cur = bytes;
        set = setrlimit (RLIMIT_FSIZE, &small) == 0;
    }

    ~ScopedFileSizeLimit()
    {
        if (oldHandler == SIG_ERR)
            return;
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, oldHandler);
    }

    bool isSet() const noexcept { return set; }

private:
    rlimit previous {};
    void (*oldHandler) (int) = SIG_ERR;
    bool set = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedFileSizeLimit)
};
#endif

/** Skips a test that needs ScopedFileSizeLimit where the system has no per-process
    file-size limit (Windows). */
#if JUCE_LINUX || JUCE_MAC
 #define CORVANE_SKIP_WITHOUT_FILE_SIZE_LIMIT()
#else
 #define CORVANE_SKIP_WITHOUT_FILE_SIZE_LIMIT() \
    GTEST_SKIP() << "needs a per-process file-size limit (setrlimit), which only POSIX systems have"
#endif

} // namespace corvane::testing
