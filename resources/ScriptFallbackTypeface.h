#pragma once

#include <juce_graphics/juce_graphics.h>

#include <unordered_map>

namespace corvane
{

/** An embedded face that draws the characters it lacks with a system face.

    The embedded faces hold Latin letters only, and the framework's FreeType faces
    answer a missing character with their ".notdef" box instead of falling back, so a
    preset named in another script would show boxes. This face measures and draws
    runs of characters the embedded face has with it (its kerning kept) and every
    other character with the fallback face. */
class ScriptFallbackTypeface : public juce::Typeface
{
public:
    ScriptFallbackTypeface (juce::Typeface::Ptr primary, juce::Typeface::Ptr fallback);

    /** The first installed system face of `names`, or null. */
    static juce::Typeface::Ptr findSystemFace (const char* const* names, int count);

    /** True when the embedded face has a glyph of its own for the character. */
    bool primaryHas (juce::juce_wchar);

    float getAscent() const override { return primary->getAscent(); }
    float getDescent() const override { return primary->getDescent(); }
    float getHeightToPointsFactor() const override { return primary->getHeightToPointsFactor(); }
    float getStringWidth (const juce::String&) override;
    void getGlyphPositions (const juce::String&, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path&) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform&, float fontHeight) override;
    bool isHinted() const override { return primary->isHinted(); }

private:
    /** The face a glyph number of this face belongs to; the number becomes that face's own. */
    juce::Typeface& faceFor (int& glyphNumber);

    juce::Typeface::Ptr primary, fallback;
    juce::String missingOutline;
    juce::CriticalSection lock;
    std::unordered_map<juce::juce_wchar, bool> known;

    JUCE_DECLARE_NON_COPYABLE (ScriptFallbackTypeface)
};

} // namespace corvane
