/*
 * Reads, checks, converts and writes preset files. refusal and payloadRefusal decide whether a
 * byte image is a preset; checkHeader and stripHeader rest on them. valueOf and sameSound read
 * parameter values from a payload through the layout valueOffset defines. readWhole and
 * writeReplacing are the guarded disk access, and insertHeader builds the file form that
 * writeReplacing stores.
 */
#include "PresetFile.h"

#include "parameters/ParameterTable.h"

#include <cmath>
#include <cstring>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <sys/stat.h>
#endif

namespace corvane
{

namespace
{
    // Rows below vox1Semi sit back to back from offset 0, so row 5 is at 20. Later rows follow the
    // short payload and 13 reserved bytes, so vox1Semi is at 84 + 13 = 97 and the next row is at
    // 101.
    size_t valueOffset (int row) noexcept
    {
        return row < param::vox1Semi ? (size_t) row * 4 : PresetFile::shortPayloadSize + 13 + (size_t) (row - param::vox1Semi) * 4;
    }
}


juce::String PresetFile::refusal (const void* data, size_t length, int32_t legacySize, size_t& payloadOffset)
{
    // Set before any early return, so a caller that ignores the result never reads a stale offset.
    payloadOffset = 0;

    // At least four bytes are needed before the magic word can be read.
    if (data == nullptr || length < 4)
        return "too short to be a preset (" + juce::String ((juce::int64) length) + " bytes)";

    const auto* bytes = static_cast<const uint8_t*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) == magic)
    {
        // With the magic word, at least 17 bytes are needed: the 16-byte header and one payload
        // byte.
        if (length < headerSize + 1)
            return "a preset header without any sound in it";

        const auto lengthWord = juce::ByteOrder::littleEndianInt (bytes + 12);
        // Both sides are widened to 64 bits, so a length above 32 bits cannot wrap around to match
        // the word.
        if ((uint64_t) lengthWord != (uint64_t) length)
            return "damaged: its header gives " + juce::String ((juce::int64) lengthWord) + " bytes but the file has "
                   + juce::String ((juce::int64) length);

        payloadOffset = headerSize;
    }
    else if (legacySize != -1 && (legacySize < 0 || length != (size_t) legacySize))
    {
        return "not a Corvane preset (no preset header, and " + juce::String ((juce::int64) length) + " bytes where an old preset has "
               + juce::String (legacySize) + ")";
    }

    // For a legacy file the offset is still 0, so the whole image is checked as the payload.
    return payloadRefusal (bytes + payloadOffset, length - payloadOffset);
}

juce::String PresetFile::payloadRefusal (const uint8_t* payload, size_t length)
{
    constexpr size_t tailStart = shortPayloadSize + 13; // after the reserved bytes

    // Accepted lengths are 84, or 97 to 133 in steps of 4: 101 holds one tail value, while 99 or
    // 90 ends mid-value and is refused.
    const bool wholeValues = length == shortPayloadSize
                             || (length >= tailStart && length <= fullPayloadSize && (length - tailStart) % 4 == 0);
    if (payload == nullptr || ! wholeValues)
        return "not a Corvane preset (" + juce::String ((juce::int64) length) + " bytes of sound data where a preset holds "
               + juce::String ((int) shortPayloadSize) + " to " + juce::String ((int) fullPayloadSize) + ")";

    for (int row = 0; row < numSynthParameters; ++row)
    {
        const size_t offset = valueOffset (row);
        // Offsets grow with the row, so the first row past the end means no later row fits either;
        // a short payload skips the tail rows.
        if (offset + 4 > length)
            break;

        const uint32_t bits = juce::ByteOrder::littleEndianInt (payload + offset);
        float v;
        std::memcpy (&v, &bits, sizeof (v));

        if (! std::isfinite (v))
            return juce::String ("not a Corvane preset (its ") + synthParameterTable[row].name + " is not a number)";
        if (v < 0.0f || v > 1.0f)
            return juce::String ("not a Corvane preset (its ") + synthParameterTable[row].name + " is out of range)";
    }

    return {};
}

float PresetFile::valueOf (const juce::MemoryBlock& payload, int row)
{
    const auto offset = valueOffset (row);
    if (offset + 4 > payload.getSize())
        return row < param::vox1Semi ? 0.0f : defaultNormalised (row);

    const uint32_t bits = juce::ByteOrder::littleEndianInt (static_cast<const uint8_t*> (payload.getData()) + offset);
    float v;
    std::memcpy (&v, &bits, sizeof (v));
    return v;
}

bool PresetFile::sameSound (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    for (int row = 0; row < numSynthParameters; ++row)
        if (! (std::abs (valueOf (a, row) - valueOf (b, row)) <= 1.0e-5f))
            return false;

    return true;
}

bool PresetFile::checkHeader (const void* data, size_t length, int32_t legacySize, size_t& payloadOffset)
{
    return refusal (data, length, legacySize, payloadOffset).isEmpty();
}

bool PresetFile::stripHeader (juce::MemoryBlock& file, int32_t legacySize, juce::String* whyNot)
{
    size_t offset = 0;
    const auto reason = refusal (file.getData(), file.getSize(), legacySize, offset);

    if (reason.isNotEmpty())
    {
        if (whyNot != nullptr)
            *whyNot = reason;
        return false;
    }

    // Legacy files have offset 0 and are left as they are.
    if (offset > 0)
        file.removeSection (0, offset);

    return true;
}

void PresetFile::insertHeader (juce::MemoryBlock& payload, uint32_t fileVersion)
{
    uint8_t header[headerSize];
    // The last word is the whole file length, so an 84-byte payload gets 100 here.
    const uint32_t words[4] = { magic, pluginCode, fileVersion, (uint32_t) (headerSize + payload.getSize()) };

    for (int i = 0; i < 4; ++i)
    {
        // Each word is stored little-endian whatever the host's byte order, matching how refusal
        // reads it back.
        const auto w = juce::ByteOrder::swapIfBigEndian (words[i]);
        std::memcpy (header + 4 * i, &w, 4);
    }

    payload.insert (header, headerSize, 0);
}

bool PresetFile::readWhole (const juce::File& file, juce::MemoryBlock& destination, juce::String* whyNot)
{
    // Emptied first, so every failure path leaves an empty block.
    destination.reset();

    const auto fail = [whyNot] (const juce::String& reason)
    {
        if (whyNot != nullptr)
            *whyNot = reason;
        return false;
    };

    if (! file.exists())
        return fail ("the file is gone");
    if (file.isDirectory())
        return fail ("it is a folder, not a file");

   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    // Only regular files (through links): opening a named pipe or a device
    // would block or never end.
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return fail ("the file cannot be read");
    if (! S_ISREG (info.st_mode))
        return fail ("it is not a regular file");
   #endif

    const auto size = file.getSize();
    // Refusing large files here also keeps the (int) cast in the read below within range.
    if (size < 0 || size > maxFileSize)
        return fail ("far too large to be a preset (" + juce::File::descriptionOfSizeInBytes (size) + ")");

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return fail ("the file cannot be read (" + in.getStatus().getErrorMessage() + ")");

    destination.setSize ((size_t) size);
    // A zero-byte file skips the read and counts as complete, and refusal then rejects it as too
    // short.
    const auto got = size > 0 ? in.read (destination.getData(), (int) size) : 0;

    if ((int64_t) got != size)
    {
        destination.reset();
        return fail ("the file could not be read to its end");
    }

    return true;
}

bool PresetFile::writeReplacing (const juce::File& target, const juce::MemoryBlock& data)
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory() || target.isDirectory())
        return false;

    // The leading dot and ".tmp" keep a leftover file out of preset scans, and a nonexistent name
    // avoids overwriting another save in progress.
    const auto temp = folder.getNonexistentChildFile ("." + target.getFileName() + ".saving", ".tmp", false);

    bool written = false;
    {
        juce::FileOutputStream out (temp, 8192);

        if (out.openedOk())
        {
            written = out.write (data.getData(), data.getSize());
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }

    // Checks that the file on disk really has every byte before it replaces the target.
    written = written && temp.getSize() == (int64_t) data.getSize();

    if (written && temp.replaceFileIn (target))
        return true;

    (void) temp.deleteFile();
    return false;
}

} // namespace corvane
