#pragma once

// The two phrases the factory banks are levelled on, shared by the factory-preset
// render test (which measures every preset with them) and corvane-render
// (`--phrase level`, `--phrase chord`), so that a musician can hear what was measured.
//
// Level phrase, about 7.5 s, every note at velocity 100:
//   0.0 s  a held chord, C3 E3 G3 C4, for 2 s
//   2.0 s  a melody of eight notes, 0.3 s apart: C5 D5 E5 G5 F5 E5 D5 C5
//   4.6 s  a low note, C2, for 1.2 s
//   6.0 s  a high note, C6, for 1.2 s
// Headroom chord: ten notes, two hands from C2 to E5 (C2 G2 C3 E3 G3 | C4 E4 G4
// C5 E5), struck together and held for 2.5 s.

#include <cstddef>

namespace corvane::reference
{

struct PhraseNote
{
    int note;
    double start, length; // seconds
};

inline constexpr PhraseNote levelPhrase[] = {
    { 48, 0.0, 2.0 }, { 52, 0.0, 2.0 }, { 55, 0.0, 2.0 }, { 60, 0.0, 2.0 },
    { 72, 2.0, 0.28 }, { 74, 2.3, 0.28 }, { 76, 2.6, 0.28 }, { 79, 2.9, 0.28 },
    { 77, 3.2, 0.28 }, { 76, 3.5, 0.28 }, { 74, 3.8, 0.28 }, { 72, 4.1, 0.45 },
    { 36, 4.6, 1.2 },
    { 84, 6.0, 1.2 },
};

inline constexpr PhraseNote headroomChord[] = {
    { 36, 0.0, 2.5 }, { 43, 0.0, 2.5 }, { 48, 0.0, 2.5 }, { 52, 0.0, 2.5 }, { 55, 0.0, 2.5 },
    { 60, 0.0, 2.5 }, { 64, 0.0, 2.5 }, { 67, 0.0, 2.5 }, { 72, 0.0, 2.5 }, { 76, 0.0, 2.5 },
};

inline constexpr int referenceVelocity = 100;

/** Where the factory banks' integrated loudness on the level phrase sits, and how
    far a preset may stray from it; the headroom chord may peak up to maxChordPeakDb. */
inline constexpr double targetLufs = -24.0;
inline constexpr double toleranceLu = 3.0;
inline constexpr double maxChordPeakDb = -1.0;

template <size_t N>
constexpr double endOf (const PhraseNote (&notes)[N])
{
    double end = 0.0;
    for (const auto& n : notes)
        end = n.start + n.length > end ? n.start + n.length : end;
    return end;
}

} // namespace corvane::reference
