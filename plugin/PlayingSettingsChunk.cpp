/*
 * Builds and parses the tagged playing-settings chunk. write assembles the version byte and the
 * key/value entries in a separate stream, so the body's length is known before the tag and length
 * go out. read checks the tag and version, keeps to the bytes really present, and collects the
 * readable entries. It then passes them to PlayingDefaults::fromFields, which falls back field by
 * field. taggedChunkSize lets a reader step over any chunk with this header.
 */
#include "PlayingSettingsChunk.h"

#include <cstring>

namespace corvane
{

void PlayingSettingsChunk::write (const PlayingSettings& settings, juce::MemoryOutputStream& out)
{
    juce::MemoryOutputStream body;
    body.writeByte ((char) version);

    const auto fields = PlayingDefaults::toFields (settings);
    for (int i = 0; i < fields.size(); ++i)
    {
        const auto key = fields.getAllKeys()[i].toUTF8();
        const auto value = fields.getAllValues()[i].toUTF8();
        // The key's length is one byte, so it is capped at 255. sizeInBytes counts the terminating
        // null, hence the -1: "tuning" gives 7, so 6 bytes are written.
        const auto keyBytes = juce::jmin ((size_t) 255, key.sizeInBytes() - 1);
        body.writeByte ((char) keyBytes);
        body.write (key.getAddress(), keyBytes);
        body.writeInt ((int) (value.sizeInBytes() - 1));
        body.write (value.getAddress(), value.sizeInBytes() - 1);
    }

    out.write (tag, sizeof (tag));
    out.writeInt ((int) body.getDataSize());
    out.write (body.getData(), body.getDataSize());
}

bool PlayingSettingsChunk::starts (const void* data, size_t size) noexcept
{
    return data != nullptr && size >= sizeof (tag) && std::memcmp (data, tag, sizeof (tag)) == 0;
}

size_t PlayingSettingsChunk::taggedChunkSize (const void* data, size_t size) noexcept
{
    if (data == nullptr || size < headerSize)
        return size;
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4);
    // A length running past the data yields all of size, so a reader skipping the chunk never
    // steps beyond the buffer: size 20 and length 100 give 20.
    return length > size - headerSize ? size : headerSize + length;
}

PlayingDefaults::Read PlayingSettingsChunk::read (const void* data, size_t size, const PlayingSettings& fallback)
{
    if (! starts (data, size))
        return { fallback, {} };
    if (size < headerSize + 1)
        return { fallback, { "the playing settings are cut short" } };

    const auto* bytes = static_cast<const juce::uint8*> (data);
    const auto declared = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    const bool cutShort = declared > size - headerSize;
    const auto* body = bytes + headerSize;
    // A truncated chunk is still read as far as its bytes go.
    const size_t bodySize = cutShort ? size - headerSize : declared;

    // The earlier check guarantees the version byte exists; only version 0 is refused.
    if (body[0] < 1)
        return { fallback, { "the playing settings are in a form this version cannot read" } };

    // Later versions may add fields; this one takes those it knows.
    juce::StringPairArray fields;
    size_t at = 1;
    bool entryCut = false;
    while (at < bodySize)
    {
        const size_t keyBytes = body[at];
        // An entry needs its length byte, the key and the value's 4-byte length: with at 1 and
        // keyBytes 6, bodySize must be at least 12.
        if (at + 1 + keyBytes + 4 > bodySize)
        {
            entryCut = true;
            break;
        }
        juce::String key;
        const bool keyIsText = KeyboardTuning::textFromBytes (body + at + 1, keyBytes, key);
        at += 1 + keyBytes;
        const auto valueBytes = (size_t) juce::ByteOrder::littleEndianInt (body + at);
        at += 4;
        // Compared as bodySize - at, which cannot wrap here, so a huge declared length cannot
        // overflow the sum.
        if (valueBytes > bodySize - at)
        {
            entryCut = true;
            break;
        }
        juce::String value;
        // an entry that is not text is passed over: its field falls back as a missing one does
        if (keyIsText && KeyboardTuning::textFromBytes (body + at, valueBytes, value))
            fields.set (key, value);
        at += valueBytes;
    }

    auto read = PlayingDefaults::fromFields (fields, fallback);
    if (cutShort || entryCut)
        read.dropped.add ("what was cut off at the end");
    return read;
}

} // namespace corvane
