#pragma once

#include "ParameterTable.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

namespace corvane
{

/** Which MIDI controller (CC number) moves which parameter row: the musician's learned
    controllers. A controller moves at most one row and a row follows at most one
    controller; binding either again replaces the former binding.

    The audio thread reads the table (parameterFor, controllerFor) without a lock: each
    entry is an atomic of its own. Writers (the window, a host's state restore, the
    settings file) take a lock among themselves only.

    Also here: which controllers may be learned, how a controller value maps onto a row,
    and the two stored forms of a set of bindings (a binary chunk for the host's state,
    a line of text for the settings file), each read back with what it had to drop. */
class ControllerBindings
{
public:
    static constexpr int numControllers = 128;

    struct Binding
    {
        int controller;
        int row;
        bool operator== (const Binding& o) const noexcept { return controller == o.controller && row == o.row; }
    };
    using List = std::vector<Binding>;

    /** What a stored set of bindings gave: the good ones, and a short phrase for each
        entry that was left out ("CC 64: the sustain pedal cannot be learned"). */
    struct Read
    {
        List bindings;
        juce::StringArray dropped;
    };

    ControllerBindings();

    /** False for the controllers that keep their own meaning: bank select (0 and 32),
        the sustain and sostenuto pedals (64 and 66) and the channel mode messages (120 to
        127); and for numbers outside 0..127. */
    static bool isLearnable (int controller) noexcept;
    /** Why a controller cannot be learned, in a musician's words (empty when it can). */
    static juce::String whyNotLearnable (int controller);

    /** The row a controller moves, or -1. Any thread. */
    int parameterFor (int controller) const noexcept
    {
        return juce::isPositiveAndBelow (controller, numControllers) ? rowOf[(size_t) controller].load (std::memory_order_relaxed) : -1;
    }
    /** The controller that moves a row, or -1. Any thread. */
    int controllerFor (int row) const noexcept
    {
        return juce::isPositiveAndBelow (row, numSynthParameters) ? controllerOf[(size_t) row].load (std::memory_order_relaxed) : -1;
    }

    /** Binds controller to row, replacing the controller's and the row's former bindings.
        False (and nothing changes) for a controller that cannot be learned or a row that
        does not exist. */
    bool bind (int controller, int row);
    /** Removes the row's binding; false when it had none. */
    bool forget (int row);
    /** Replaces every binding with the list (whose entries are taken as valid). */
    void replaceAll (const List&);
    void clear() { replaceAll ({}); }

    /** The bindings, by controller number. */
    List list() const;
    bool isEmpty() const { return list().empty(); }

    /** The normalised value a controller value (0..127) gives a row: 0 is the row's
        minimum, 127 its maximum; rows with whole-number values move by whole steps,
        each step taking an equal share of the controller's travel. */
    static float normalisedFor (int row, int controllerValue) noexcept;

    //==============================================================================
    /** The chunk that follows the host's state record when there are bindings:
        "CvCC", a version byte, the size of one entry, a 16-bit count, then per entry the
        controller number and the row, one byte each. Later versions may make entries
        longer; this reader takes the first two bytes of each. */
    static constexpr char chunkTag[4] = { 'C', 'v', 'C', 'C' };
    static constexpr int chunkVersion = 1;
    static constexpr int chunkHeaderSize = 8;

    static void writeChunk (const List&, juce::MemoryOutputStream&);
    /** True when data starts with the chunk's tag. */
    static bool startsChunk (const void* data, size_t size) noexcept;
    /** The bytes the chunk at data takes (no more than size). */
    static size_t chunkSize (const void* data, size_t size) noexcept;
    /** Reads a chunk (data starting at its tag). */
    static Read readChunk (const void* data, size_t size);

    /** The settings file's form: "74=29driveamount;1=0vox1level" (controller=row ID). */
    static juce::String toText (const List&);
    static Read fromText (const juce::String&);

    /** "CC 74" */
    static juce::String controllerName (int controller) { return "CC " + juce::String (controller); }

private:
    struct Candidate
    {
        int controller;
        int row; // -1: no such row
        juce::String what; // how the entry reads, for the note on why it was dropped
    };
    /** The good candidates in order; a controller or row already taken keeps the first. */
    static Read keepValid (const std::vector<Candidate>&);

    std::array<std::atomic<int>, numControllers> rowOf;
    std::array<std::atomic<int>, numSynthParameters> controllerOf;
    mutable std::mutex writeLock;

    JUCE_DECLARE_NON_COPYABLE (ControllerBindings)
};

} // namespace corvane
