#pragma once

#include "settings/PlayingDefaults.h"

#include <juce_core/juce_core.h>

namespace corvane
{

/** The playing settings in a host's state: a chunk after the state record (and after the
    MIDI bindings' chunk, if any). "CvPS", a 32-bit little-endian length of what follows,
    then a version byte and the fields of PlayingDefaults, each a key (a byte of length,
    then its characters) and a value (a 32-bit length, then UTF-8).

    The chunks after the record keep a tag and a length from this one on, so that a
    reader passes over a chunk it does not know; an older Corvane reads the record and
    ignores everything after it. */
struct PlayingSettingsChunk
{
    static constexpr char tag[4] = { 'C', 'v', 'P', 'S' };
    static constexpr int version = 1;
    static constexpr size_t headerSize = 8; // tag and length

    static void write (const PlayingSettings&, juce::MemoryOutputStream&);

    /** True when data starts with the chunk's tag. */
    static bool starts (const void* data, size_t size) noexcept;

    /** Reads the chunk at data (starting at its tag). Whatever cannot be used (a value out
        of range, a tuning that no longer reads, a chunk cut short) falls back field by
        field to the fallback and is named in dropped. */
    static PlayingDefaults::Read read (const void* data, size_t size, const PlayingSettings& fallback);

    /** The bytes a chunk with a tag and a length takes at data (header included), no more
        than size. */
    static size_t taggedChunkSize (const void* data, size_t size) noexcept;
};

} // namespace corvane
