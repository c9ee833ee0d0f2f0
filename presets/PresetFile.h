#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace corvane
{

/** The preset file format and the guarded file access every preset reader and
    writer goes through.

    A preset file is a 16-byte header followed by the payload (the preset form of
    the state record), all integers little-endian:
        0  'Ostr' as a 32-bit word (bytes "rtsO")
        4  'Qvmx' as a 32-bit word (bytes "xmvQ")
        8  file version
        12 total file length (16 + payload length)
    A header-less (legacy) file is a bare payload of exactly the legacy size. */
struct PresetFile
{
    static constexpr uint32_t magic = 0x4F737472;      // 'Ostr'
    static constexpr uint32_t pluginCode = 0x51766D78; // 'Qvmx'
    static constexpr uint32_t defaultFileVersion = 0x01000000;
    static constexpr int32_t defaultLegacySize = 84;
    static constexpr size_t headerSize = 16;
    static constexpr const char* fileExtension = "corvanepreset";

    /** No real preset comes anywhere near this; larger files are not read at all,
        so a stray huge file cannot stall a scan or overflow a length. */
    static constexpr int64_t maxFileSize = 1 << 20;

    /** Shortest and longest payload a preset holds: rows 0 to 20 alone, up to the
        whole preset form of the state record (rows 21 to 29 after 13 reserved bytes). */
    static constexpr size_t shortPayloadSize = 84;
    static constexpr size_t fullPayloadSize = 133;

    /** Why a file image is not a preset, in plain words, or an empty string when it is
        one. The header rule first: a file with the magic word needs at least one payload
        byte and a length word equal to its length (payloadOffset 16); any other file is
        a bare payload of exactly legacySize bytes (-1 accepts any length; offset 0).
        Bytes 4 to 11 are not looked at. Then the payload must be a state record: 84
        bytes, or up to 133 ending on a whole value, every value a finite number from
        0 to 1 (reserved bytes are not looked at). */
    static juce::String refusal (const void* data, size_t length, int32_t legacySize, size_t& payloadOffset);

    /** refusal() == "": the file image is a preset. */
    static bool checkHeader (const void* data, size_t length, int32_t legacySize, size_t& payloadOffset);

    /** Why a payload is not a state record a preset may hold, or an empty string. */
    static juce::String payloadRefusal (const uint8_t* payload, size_t length);

    /** Applies the check to a whole file image and removes its header in place.
        Returns false (leaving the block as it was, whyNot set when given) when the
        check fails. */
    static bool stripHeader (juce::MemoryBlock& file, int32_t legacySize, juce::String* whyNot = nullptr);

    /** The normalised value a payload gives a parameter row when applied: rows it does
        not reach read as 0 (rows 0 to 20) or as the row's default (rows 21 to 29). */
    static float valueOf (const juce::MemoryBlock& payload, int row);

    /** True when two payloads give every parameter the same value, to within what the
        parameters' own rounding can change. */
    static bool sameSound (const juce::MemoryBlock& a, const juce::MemoryBlock& b);

    /** Puts the 16-byte header in front of a payload. */
    static void insertHeader (juce::MemoryBlock& payload, uint32_t fileVersion);

    /** Reads a preset file whole: it must exist, be a regular file (not a pipe
        or device), be no larger than maxFileSize, open, and yield exactly its length.
        On failure whyNot (when given) says which, in plain words. */
    static bool readWhole (const juce::File& file, juce::MemoryBlock& destination, juce::String* whyNot = nullptr);

    /** Writes data to target through a temporary file in the same folder which
        replaces the target only once it has been written and flushed completely,
        so a failed write never costs the old file. The temporary file's name
        starts with a dot and does not carry the preset extension, so a scan
        never lists a leftover one. */
    static bool writeReplacing (const juce::File& target, const juce::MemoryBlock& data);
};

} // namespace corvane
