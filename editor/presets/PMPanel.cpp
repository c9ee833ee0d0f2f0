/*
 * Builds the four-button strip and forwards each button's click to the panel's delegate as that
 * button's own callback. With no delegate set, clicks do nothing.
 */
#include "PMPanel.h"

#include "resources/ImageStore.h"

namespace corvane
{

PMPanel::PMPanel()
{
    // Only Save has a separate disabled image. The other three reuse their normal image for the
    // disabled state.
    saveButton.setImages (loadImage ("pm_save_normal"), loadImage ("pm_save_pressed"), loadImage ("pm_save_disabled"));
    saveAsButton.setImages (loadImage ("pm_save_as_normal"), loadImage ("pm_save_as_pressed"), loadImage ("pm_save_as_normal"));
    loadButton.setImages (loadImage ("pm_load_normal"), loadImage ("pm_load_pressed"), loadImage ("pm_load_normal"));
    exportButton.setImages (loadImage ("pm_export_normal"), loadImage ("pm_export_pressed"), loadImage ("pm_export_normal"));

    loadButton.setDescription ("Imports a preset file");
    exportButton.setDescription ("Writes the current sound to a preset file");

    // Added in the order Tab should visit them: left to right.
    for (auto* b : { &saveButton, &saveAsButton, &loadButton, &exportButton })
    {
        b->setDelegate (this);
        addAndMakeVisible (*b);
    }
}

void PMPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // Save and Save as are pinned left with an 8-pixel gap, and Export and Load are pinned to the
    // right edge. At a width of 400, Export starts at 332 and Load at 264, 8 pixels before Export.
    saveButton.setBounds (0, 0, 53, h);
    saveAsButton.setBounds (53 + 8, 0, 72, h);
    exportButton.setBounds (w - 68, 0, 68, h);
    loadButton.setBounds (w - 68 - 60 - 8, 0, 60, h);
}

void PMPanel::buttonClicked (PMSimpleButton* b)
{
    // Without a delegate, clicks are dropped.
    if (delegate == nullptr)
        return;

    if (b == &saveAsButton)
        delegate->saveAsClicked();
    else if (b == &saveButton)
        delegate->saveClicked();
    else if (b == &loadButton)
        delegate->loadClicked();
    else if (b == &exportButton)
        delegate->exportClicked();
}

} // namespace corvane
