#include "ScriptFallbackTypeface.h"

#if JUCE_LINUX || JUCE_BSD
 #include <fontconfig/fontconfig.h>
#endif

namespace corvane
{

namespace
{
    // A character no font has: the face answers it with its ".notdef" outline.
    constexpr juce::juce_wchar surelyMissing = 0x10FFFD;

    // Glyph numbers are the face's own: character codes in the framework's FreeType
    // faces, glyph indices in the Windows and macOS ones, all below 2^22. The number of
    // the face a glyph comes from (0 the embedded face, then the system faces in the
    // order they were first needed) is kept in the bits above, so that every glyph
    // number names its face.
    constexpr int faceShift = 22;
    constexpr int maxFaces = 255;
    constexpr int ownGlyphMask = (1 << faceShift) - 1;

    juce::String outlineOf (juce::Typeface& face, juce::juce_wchar c)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
        juce::Path path;
        if (! glyphs.isEmpty())
            face.getOutlineForGlyph (glyphs.getFirst(), path);
        return path.toString();
    }

    /** Whether the face draws the character with a glyph of its own, not its box. */
    bool faceHas (juce::Typeface& face, const juce::String& missing, juce::juce_wchar c)
    {
        const auto outline = outlineOf (face, c);
        return outline != missing && (outline.isNotEmpty() || juce::CharacterFunctions::isWhitespace (c));
    }

   #if JUCE_LINUX || JUCE_BSD
    /** The families and styles fontconfig offers for the character, best first: those it
        lists as having the character, for a regular upright sans-serif face. */
    juce::StringArray systemFamiliesFor (juce::juce_wchar c)
    {
        static const bool ready = FcInit() == FcTrue;
        juce::StringArray found;
        if (! ready)
            return found;

        FcPattern* pattern = FcPatternCreate();
        FcCharSet* wanted = FcCharSetCreate();
        FcCharSetAddChar (wanted, (FcChar32) c);
        FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
        FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
        FcPatternAddString (pattern, FC_FAMILY, (const FcChar8*) "sans-serif");
        FcPatternAddInteger (pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
        FcPatternAddInteger (pattern, FC_SLANT, FC_SLANT_ROMAN);
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);

        FcResult result = FcResultNoMatch;
        if (FcFontSet* sorted = FcFontSort (nullptr, pattern, FcFalse, nullptr, &result))
        {
            for (int i = 0; i < sorted->nfont && found.size() < 16; ++i)
            {
                FcCharSet* has = nullptr;
                FcChar8* family = nullptr;
                FcChar8* style = nullptr;
                if (FcPatternGetCharSet (sorted->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch
                    || FcCharSetHasChar (has, (FcChar32) c) != FcTrue
                    || FcPatternGetString (sorted->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch)
                    continue;
                const bool hasStyle = FcPatternGetString (sorted->fonts[i], FC_STYLE, 0, &style) == FcResultMatch;
                found.addIfNotAlreadyThere (juce::String::fromUTF8 ((const char*) family) + "/"
                                            + (hasStyle ? juce::String::fromUTF8 ((const char*) style) : juce::String ("Regular")));
            }
            FcFontSetDestroy (sorted);
        }
        FcCharSetDestroy (wanted);
        FcPatternDestroy (pattern);
        return found;
    }
   #else
    juce::StringArray systemFamiliesFor (juce::juce_wchar) { return {}; }
   #endif
}

ScriptFallbackTypeface::ScriptFallbackTypeface (juce::Typeface::Ptr p, juce::Typeface::Ptr f)
    : juce::Typeface (p->getName(), p->getStyle()), primary (p), fallback (f)
{
    missingOutline = outlineOf (*primary, surelyMissing);
    faces.add (primary);
    faceKeys.add ({});
    faceMissing.add (missingOutline);
}

juce::Typeface::Ptr ScriptFallbackTypeface::findSystemFace (const char* const* names, int count)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    for (int i = 0; i < count; ++i)
        if (installed.contains (names[i]))
            return juce::Font (names[i], "Regular", 10.0f).getTypefacePtr();
    return {};
}

bool ScriptFallbackTypeface::primaryHas (juce::juce_wchar c)
{
    return faceIndexFor (c) == 0;
}

juce::Typeface::Ptr ScriptFallbackTypeface::faceDrawing (juce::juce_wchar c)
{
    const int index = faceIndexFor (c);
    const juce::ScopedLock sl (lock);
    return faces[index];
}

int ScriptFallbackTypeface::faceIndexFor (juce::juce_wchar c)
{
    if (c < 0x20)
        return 0;

    const juce::ScopedLock sl (lock);
    if (const auto found = known.find (c); found != known.end())
        return found->second;

    int index = 0;
    if (! faceHas (*primary, missingOutline, c) && ! juce::CharacterFunctions::isWhitespace (c))
    {
        index = systemFaceFor (c);
        if (index < 0 && fallback != nullptr)
            index = faceNamed (fallback->getName(), fallback->getStyle(), fallback);
        index = juce::jmax (0, index);
    }
    known[c] = index;
    return index;
}

int ScriptFallbackTypeface::systemFaceFor (juce::juce_wchar c)
{
    for (const auto& key : systemFamiliesFor (c))
    {
        const int index = faceNamed (key.upToFirstOccurrenceOf ("/", false, false), key.fromFirstOccurrenceOf ("/", false, false), nullptr);
        if (index > 0 && faceHas (*faces[index], faceMissing[index], c))
            return index;
    }
    return -1;
}

int ScriptFallbackTypeface::faceNamed (const juce::String& family, const juce::String& style, juce::Typeface::Ptr given)
{
    const auto key = family + "/" + style;
    if (const int at = faceKeys.indexOf (key); at >= 0)
        return at;
    if (faces.size() > maxFaces)
        return -1;

    // the framework's face of that family (in that style, else its regular one); another
    // family's face (the default it answers an unknown name with) is not it
    auto face = given;
    for (const auto& s : { style, juce::String ("Regular") })
        if (face == nullptr || face->getName() != family)
            face = juce::Font (family, s, 10.0f).getTypefacePtr();
    if (face == nullptr || face->getName() != family)
        return -1;

    faces.add (face);
    faceKeys.add (key);
    faceMissing.add (outlineOf (*face, surelyMissing));
    return faces.size() - 1;
}

juce::Typeface::Ptr ScriptFallbackTypeface::faceFor (int& glyphNumber)
{
    const int index = glyphNumber >> faceShift;
    glyphNumber &= ownGlyphMask;
    const juce::ScopedLock sl (lock);
    return index < faces.size() ? faces[index] : primary;
}

void ScriptFallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    xOffsets.add (0.0f);
    float x = 0.0f;

    // Runs of characters drawn by one face, so each face keeps its kerning.
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        const int index = faceIndexFor (*t);
        auto end = t;
        while (! end.isEmpty() && faceIndexFor (*end) == index)
            ++end;

        juce::Typeface::Ptr face;
        {
            const juce::ScopedLock sl (lock);
            face = faces[index];
        }

        const juce::String run (t, end);
        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        face->getGlyphPositions (run, runGlyphs, runOffsets);

        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            glyphs.add ((runGlyphs[i] & ownGlyphMask) | (index << faceShift));
            xOffsets.add (x + runOffsets[i + 1]);
        }

        x += runOffsets.isEmpty() ? 0.0f : runOffsets.getLast();
        t = end;
    }
}

float ScriptFallbackTypeface::getStringWidth (const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    return offsets.getLast();
}

bool ScriptFallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    auto face = faceFor (glyphNumber);
    return face->getOutlineForGlyph (glyphNumber, path);
}

juce::EdgeTable* ScriptFallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight)
{
    auto face = faceFor (glyphNumber);
    return face->getEdgeTableForGlyph (glyphNumber, transform, fontHeight);
}

} // namespace corvane
