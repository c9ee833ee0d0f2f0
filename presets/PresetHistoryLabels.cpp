/*
 * Snapshots the library's current entry as an undo label; restoring hands a label of this type
 * back to makeCurrentAgain.
 */
#include "PresetHistoryLabels.h"

namespace corvane
{

ParameterHistory::LabelPtr PresetHistoryLabels::currentLabel()
{
    return std::make_shared<const Label> (library.current);
}

void PresetHistoryLabels::restoreLabel (const ParameterHistory::LabelPtr& label)
{
    if (const auto* preset = dynamic_cast<const Label*> (label.get()))
        library.makeCurrentAgain (preset->entry);
}

} // namespace corvane
