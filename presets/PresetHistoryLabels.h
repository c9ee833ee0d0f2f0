#pragma once

#include "PresetLibrary.h"
#include "parameters/ParameterHistory.h"

namespace corvane
{

/** Gives every step of the undo history the preset the sound belonged to on either
    side of it, so that an undo of a preset load brings back the preset's name, bank and
    file with its sound, and a Save after it writes to that preset's file, never to the
    preset loaded later. A preset whose file has gone since comes back as a name only
    (not valid), which the preset manager saves with Save as. Message thread. */
class PresetHistoryLabels : public ParameterHistory::Labeller
{
public:
    explicit PresetHistoryLabels (PresetLibrary& lib) : library (lib) {}

    ParameterHistory::LabelPtr currentLabel() override;
    void restoreLabel (const ParameterHistory::LabelPtr&) override;

private:
    struct Label : ParameterHistory::Label
    {
        explicit Label (const PresetEntry& e) : entry (e) {}
        PresetEntry entry;
    };

    PresetLibrary& library;
};

} // namespace corvane
