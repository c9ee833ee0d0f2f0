#pragma once

#include <juce_core/juce_core.h>

namespace corvane
{

/** What a read had to leave out (a session's or the settings file's), kept until the
    window says it: any thread may add a sentence, and the window takes the whole note
    once. */
class LeftOutNote
{
public:
    void add (const juce::String& sentence)
    {
        const juce::ScopedLock lock (noteLock);
        text = text.isEmpty() ? sentence : text + " " + sentence;
    }

    juce::String take()
    {
        const juce::ScopedLock lock (noteLock);
        auto taken = text;
        text.clear();
        return taken;
    }

    bool isPending() const
    {
        const juce::ScopedLock lock (noteLock);
        return text.isNotEmpty();
    }

private:
    juce::CriticalSection noteLock;
    juce::String text;
};

} // namespace corvane
