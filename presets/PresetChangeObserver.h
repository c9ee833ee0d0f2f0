#pragma once

namespace corvane
{

/** Notices that presets changed outside this editor: "p" (all presets changed),
    "r" (the user presets changed) or the Base64 text of a preset file to apply.
    Whoever delivers them must do so on the message thread. */
struct PresetChangeObserver
{
    struct Delegate
    {
        virtual ~Delegate() = default;
        virtual void presetChangeNotice (int ignored, const char* message) = 0;
    };
};

} // namespace corvane
