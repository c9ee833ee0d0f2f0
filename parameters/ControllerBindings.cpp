/*
 * Keeps a two-way table between MIDI controllers and parameter rows, and turns sets of bindings
 * into and out of a binary chunk and a line of text. Writers take writeLock and update rowOf and
 * controllerOf together, so every controller with a row has that row pointing back at it; readers
 * on the audio thread load single atomics without the lock. Both stored forms are first parsed
 * into Candidates, then keepValid filters them in order, keeping the first binding of a controller
 * or row and writing a note for each entry it drops. list() returns bindings by controller number,
 * and writeChunk and toText write them out in that order.
 */
#include "ControllerBindings.h"

#include <cstring>

namespace corvane
{

// -1 in either array means unbound; relaxed stores are enough because nothing else can see the
// object while it is being built.
ControllerBindings::ControllerBindings()
{
    for (auto& r : rowOf)
        r.store (-1, std::memory_order_relaxed);
    for (auto& c : controllerOf)
        c.store (-1, std::memory_order_relaxed);
}

bool ControllerBindings::isLearnable (int controller) noexcept
{
    // The upper bound of 120 covers both the channel mode messages 120 to 127 and any number
    // outside 0..127, so 7 is learnable while 64 and 121 are not.
    return juce::isPositiveAndBelow (controller, 120) && controller != 0 && controller != 32 && controller != 64
        && controller != 66;
}

juce::String ControllerBindings::whyNotLearnable (int controller)
{
    if (isLearnable (controller))
        return {};
    if (! juce::isPositiveAndBelow (controller, numControllers))
        return "there is no such controller";
    if (controller == 0 || controller == 32)
        return "bank select cannot be learned";
    if (controller == 64)
        return "the sustain pedal cannot be learned";
    if (controller == 66)
        return "the sostenuto pedal cannot be learned";
    // Only 120 to 127 reach this line: every other unlearnable number in 0..127 was matched above.
    return "channel mode messages cannot be learned";
}

bool ControllerBindings::bind (int controller, int row)
{
    // A rejected call returns before taking the lock, so nothing changes.
    if (! isLearnable (controller) || ! juce::isPositiveAndBelow (row, numSynthParameters))
        return false;

    const std::lock_guard<std::mutex> lock (writeLock);
    // the row's former controller, and the controller's former row, are let go
    if (const int oldController = controllerOf[(size_t) row].load(); oldController >= 0)
        rowOf[(size_t) oldController].store (-1);
    if (const int oldRow = rowOf[(size_t) controller].load(); oldRow >= 0)
        controllerOf[(size_t) oldRow].store (-1);

    rowOf[(size_t) controller].store (row);
    controllerOf[(size_t) row].store (controller);
    return true;
}

bool ControllerBindings::forget (int row)
{
    if (! juce::isPositiveAndBelow (row, numSynthParameters))
        return false;

    const std::lock_guard<std::mutex> lock (writeLock);
    const int controller = controllerOf[(size_t) row].load();
    if (controller < 0)
        return false;
    rowOf[(size_t) controller].store (-1);
    // Both directions are cleared under the lock, so the two arrays stay mirror images.
    controllerOf[(size_t) row].store (-1);
    return true;
}

void ControllerBindings::replaceAll (const List& bindings)
{
    const std::lock_guard<std::mutex> lock (writeLock);
    // Every entry is cleared before the list is written, and the list's entries are stored in both
    // directions without any checks.
    for (auto& r : rowOf)
        r.store (-1);
    for (auto& c : controllerOf)
        c.store (-1);
    for (const auto& b : bindings)
    {
        rowOf[(size_t) b.controller].store (b.row);
        controllerOf[(size_t) b.row].store (b.controller);
    }
}

ControllerBindings::List ControllerBindings::list() const
{
    // Taken so the list never shows a bind that is half done; walking controllers 0..127 gives the
    // order by controller number.
    const std::lock_guard<std::mutex> lock (writeLock);
    List out;
    for (int c = 0; c < numControllers; ++c)
        if (const int row = rowOf[(size_t) c].load(); row >= 0)
            out.push_back ({ c, row });
    return out;
}

float ControllerBindings::normalisedFor (int row, int controllerValue) noexcept
{
    // For instance, 64 gives 64/127, about 0.504. Rows that do not exist and rows that are not Int
    // use this position as it is.
    const float position = (float) juce::jlimit (0, 127, controllerValue) / 127.0f;
    if (! juce::isPositiveAndBelow (row, numSynthParameters))
        return position;

    const auto& spec = synthParameterTable[row];
    if (spec.kind != ParameterKind::Int)
        return position;

    // n whole values: each takes 128 / n of the controller's values, the ends included
    const int steps = spec.max.i - spec.min.i + 1;
    // Example with min 0 and max 3: steps is 4, so values 0..31 give 0, 32..63 give 1, and 96..127
    // give 3. The whole value is then converted by normalisedValue.
    const int step = juce::jmin (steps - 1, juce::jlimit (0, 127, controllerValue) * steps / 128);
    return normalisedValue (row, (float) (spec.min.i + step));
}

//==============================================================================
void ControllerBindings::writeChunk (const List& bindings, juce::MemoryOutputStream& out)
{
    // Layout: 4 tag bytes, version, entry size (2), a 16-bit count, then controller and row bytes,
    // which is 8 header bytes plus 2 per binding.
    out.write (chunkTag, sizeof (chunkTag));
    out.writeByte ((char) chunkVersion);
    out.writeByte (2); // bytes per entry
    out.writeShort ((short) bindings.size());
    for (const auto& b : bindings)
    {
        out.writeByte ((char) b.controller);
        out.writeByte ((char) b.row);
    }
}

bool ControllerBindings::startsChunk (const void* data, size_t size) noexcept
{
    return data != nullptr && size >= sizeof (chunkTag) && std::memcmp (data, chunkTag, sizeof (chunkTag)) == 0;
}

size_t ControllerBindings::chunkSize (const void* data, size_t size) noexcept
{
    // Too short for a header: all of size is returned. Otherwise header plus count × entry size,
    // for example count 3 × 2 + 8 = 14, clipped to size. The tag is not checked here.
    if (data == nullptr || size < (size_t) chunkHeaderSize)
        return size;
    const auto* bytes = static_cast<const juce::uint8*> (data);
    const size_t entries = (size_t) juce::ByteOrder::littleEndianShort (bytes + 6) * (size_t) bytes[5];
    return juce::jmin (size, (size_t) chunkHeaderSize + entries);
}

ControllerBindings::Read ControllerBindings::readChunk (const void* data, size_t size)
{
    // Data without the tag gives an empty Read with no note; data with the tag but a short header
    // gives one.
    if (! startsChunk (data, size))
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (size < (size_t) chunkHeaderSize)
        return { {}, { "the MIDI bindings are cut short" } };

    const int version = bytes[4];
    const int entrySize = bytes[5];
    const int count = (int) juce::ByteOrder::littleEndianShort (bytes + 6);
    // Rejects only version 0 and entries shorter than two bytes; a later version with longer
    // entries is read from the first two bytes of each.
    if (version < 1 || entrySize < 2)
        return { {}, { "the MIDI bindings are in a form this version cannot read" } };

    std::vector<Candidate> candidates;
    // Whole entries present: with size 13 and entry size 2, (13 − 8) / 2 = 2.
    const size_t available = (size - (size_t) chunkHeaderSize) / (size_t) entrySize;
    for (size_t i = 0; i < juce::jmin ((size_t) count, available); ++i)
    {
        const auto* entry = bytes + chunkHeaderSize + i * (size_t) entrySize;
        const int row = entry[1];
        const bool rowExists = juce::isPositiveAndBelow (row, numSynthParameters);
        // A row outside the table becomes -1 so keepValid drops it; its note names the row by
        // number.
        candidates.push_back ({ entry[0], rowExists ? row : -1,
                                controllerName (entry[0]) + " for "
                                    + (rowExists ? juce::String (synthParameterTable[row].name) : "control " + juce::String (row)) });
    }

    auto read = keepValid (candidates);
    // With count 5 and 2 available, the note reads "3 cut off at the end". It comes after the
    // per-entry notes.
    if ((size_t) count > available)
        read.dropped.add (juce::String ((int) ((size_t) count - available)) + " cut off at the end");
    return read;
}

juce::String ControllerBindings::toText (const List& bindings)
{
    juce::StringArray entries;
    for (const auto& b : bindings)
        entries.add (juce::String (b.controller) + "=" + juce::String (parameterId (synthParameterTable[b.row])));
    return entries.joinIntoString (";");
}

ControllerBindings::Read ControllerBindings::fromText (const juce::String& text)
{
    std::vector<Candidate> candidates;
    Read bad;
    for (auto entry : juce::StringArray::fromTokens (text, ";", ""))
    {
        entry = entry.trim();
        if (entry.isEmpty())
            continue;

        const auto number = entry.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto id = entry.fromFirstOccurrenceOf ("=", false, false).trim();
        // The number must be one to three digits, so "1000=x" and "cc74=x" are dropped here. A
        // number such as 200 passes and is later dropped by keepValid as "there is no such
        // controller".
        if (! entry.containsChar ('=') || number.isEmpty() || ! number.containsOnly ("0123456789") || number.length() > 3)
        {
            bad.dropped.add ("\"" + entry + "\" is not a binding");
            continue;
        }

        // An unknown ID leaves row at -1, so keepValid drops the entry.
        int row = -1;
        for (int r = 0; r < numSynthParameters; ++r)
            if (id == juce::String (parameterId (synthParameterTable[r])))
                row = r;
        // a known control by the name the window gives it; an unknown one as written
        candidates.push_back ({ number.getIntValue(), row,
                                "CC " + number + " for " + (row >= 0 ? juce::String (synthParameterTable[row].name) : "\"" + id + "\"") });
    }

    auto read = keepValid (candidates);
    // Notes for malformed entries follow those from keepValid, not the order of the text.
    read.dropped.addArray (bad.dropped);
    return read;
}

ControllerBindings::Read ControllerBindings::keepValid (const std::vector<Candidate>& candidates)
{
    Read read;
    std::array<bool, numControllers> controllerTaken {};
    std::array<bool, numSynthParameters> rowTaken {};

    for (const auto& c : candidates)
    {
        // The checks run in this order so that controllerTaken is only indexed by a learnable
        // controller, and rowTaken only by a row that is not negative.
        juce::String why = whyNotLearnable (c.controller);
        if (why.isEmpty() && c.row < 0)
            why = "there is no such control";
        else if (why.isEmpty() && controllerTaken[(size_t) c.controller])
            why = "the controller is bound twice (the first is kept)";
        else if (why.isEmpty() && rowTaken[(size_t) c.row])
            why = "the control has a controller already (the first is kept)";

        if (why.isNotEmpty())
        {
            read.dropped.add (c.what + ": " + why);
            continue;
        }

        // Only accepted entries are marked, so a rejected entry never blocks a later one.
        controllerTaken[(size_t) c.controller] = true;
        rowTaken[(size_t) c.row] = true;
        read.bindings.push_back ({ c.controller, c.row });
    }
    return read;
}

} // namespace corvane
