#pragma once

#include "WidePaths.h"
#include "synth/VoiceGroupRenderer.h"

namespace corvane::test
{

/** The same for a voice path, as `supported` (the code under test by default) reports it.
    The portable paths must always run. */
inline bool mustRunPath (VoicePath path, bool (*supported) (VoicePath) = &VoiceGroupRenderer::isSupported)
{
    const std::string what = std::string ("voice path ") + VoiceGroupRenderer::nameOf (path);
    if (path == VoicePath::avx2)
        return mustRunWide (WideSet::avx2, supported (path), what);
    if (path == VoicePath::avx512)
        return mustRunWide (WideSet::avx512, supported (path), what);
    EXPECT_TRUE (supported (path)) << what << " reports itself unsupported";
    return supported (path);
}

} // namespace corvane::test
