// The synthesiser's own voice stealer must choose the voice the framework's would:
// at every steal of each note sequence below both are asked, on the same voices.

#include "synth/CorvaneSynthesiser.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace corvane;

namespace
{
    struct AnySound : juce::SynthesiserSound
    {
        bool appliesToNote (int) override { return true; }
        bool appliesToChannel (int) override { return true; }
    };

    /** A voice that rings on after its key is let go (as ours do in their release), until
        stopped without a tail. */
    struct RingingVoice : juce::SynthesiserVoice
    {
        bool canPlaySound (juce::SynthesiserSound*) override { return true; }
        void startNote (int, float, juce::SynthesiserSound*, int) override {}
        // With tail-off the voice keeps its note and stays active, so released keys still hold
        // voices and become steal candidates. Only a stop without tail-off frees it.
        void stopNote (float, bool allowTailOff) override
        {
            if (! allowTailOff)
                clearCurrentNote();
        }
        void pitchWheelMoved (int) override {}
        void controllerMoved (int, int) override {}
        void renderNextBlock (juce::AudioBuffer<float>&, int, int) override {}
    };

    /** Asks both stealers before every note that finds no free voice. */
    struct StealProbe : CorvaneSynthesiser
    {
        explicit StealProbe (int voiceCount)
        {
            for (int i = 0; i < voiceCount; ++i)
                addVoice (new RingingVoice());
            // Exactly one sound is added, so sounds.getUnchecked (0) in choicesFor always exists.
            addSound (new AnySound());
            setCurrentPlaybackSampleRate (48000.0);
        }

        // Finds where the voice sits in the synthesiser's list, or -1 if it is not there; the
        // const_cast is needed because the list holds non-const pointers.
        int indexOf (const juce::SynthesiserVoice* v) const { return voices.indexOf (const_cast<juce::SynthesiserVoice*> (v)); }

        /** The voice each stealer would take for this note (or -1, -1 when a voice is free). */
        std::pair<int, int> choicesFor (int note) const
        {
            // If any voice is free, no steal happens and {-1, -1} is returned, so only notes that
            // must steal get compared.
            for (auto* v : voices)
                if (! v->isVoiceActive())
                    return { -1, -1 };
            auto* sound = sounds.getUnchecked (0).get();
            // The qualified calls skip virtual dispatch: the first runs the framework's stealer
            // and the second the synthesiser's own. Both get the same sound, channel 1 and note,
            // on voices left exactly as they are.
            return { indexOf (juce::Synthesiser::findVoiceToSteal (sound, 1, note)),
                     indexOf (CorvaneSynthesiser::findVoiceToSteal (sound, 1, note)) };
        }
    };

    /** Plays a sequence ("+60" key down, "-60" key up, "P"/"p" sustain pedal down/up,
        "S"/"s" sostenuto down/up), checking every steal; returns the number of steals. */
    int playChecking (StealProbe& synth, const std::vector<std::string>& events, const std::string& name)
    {
        int steals = 0;
        for (size_t i = 0; i < events.size(); ++i)
        {
            const auto& e = events[i];
            // Words come from split, which never yields an empty word, so e[0] always exists.
            if (e[0] == '+')
            {
                const int note = std::stoi (e.substr (1));
                // Both stealers are asked before noteOn changes anything, so they judge the same
                // voices.
                const auto [framework, ours] = synth.choicesFor (note);
                // -1 means a voice was free; only real steals are counted and compared.
                if (framework >= 0)
                {
                    ++steals;
                    EXPECT_EQ (ours, framework) << name << ": event " << i << " (" << e << ")";
                }
                // The note is then played for real, so the next check sees the voices as this note
                // left them.
                synth.noteOn (1, note, 0.8f);
            }
            else if (e[0] == '-')
                synth.noteOff (1, std::stoi (e.substr (1)), 0.5f, true);
            else if (e == "P" || e == "p")
                synth.handleSustainPedal (1, e == "P");
            else if (e == "S" || e == "s")
                synth.handleSostenutoPedal (1, e == "S");
        }
        return steals;
    }

    std::vector<std::string> split (const std::string& text)
    {
        std::istringstream in (text);
        std::vector<std::string> out;
        // Reading with >> skips runs of spaces, so repeated or trailing spaces add no words.
        for (std::string w; in >> w;)
            out.push_back (w);
        return out;
    }
}

TEST (VoiceStealing, ChoosesTheFrameworksVoiceForEveryNoteSequence)
{
    struct Row { const char* name; int voices; const char* events; };
    const Row rows[] = {
        { "one voice takes every note",          1, "+60 +62 -62 +64 +60" },
        { "two voices keep the bass",            2, "+48 +72 +60 +50 +74" },
        { "same pitch is retaken",               4, "+60 +64 +67 +71 +64 +60 +71" },
        { "oldest released first",               4, "+60 +64 +67 +71 -64 -67 +62 +65" },
        { "lowest and highest held are kept",    4, "+40 +60 +62 +80 +61 +63 +65" },
        { "released low and high are not kept",  4, "+40 +60 +62 +80 -40 -80 +61 +63" },
        { "sustained notes count as held",       4, "P +50 +55 +60 +65 -50 -55 -60 -65 +70 +45 +52" },
        { "pedal up releases them",              4, "P +50 +55 +60 +65 -55 -60 p +70 +71" },
        { "sostenuto holds the chord",           4, "+48 +52 +55 S -48 -52 -55 +60 +62 +64 s +66" },
        { "repeated notes under the pedal",      3, "P +60 -60 +60 -60 +60 -60 +60 +62 +60" },
        { "organ chords over all voices",       25,
          "+36 +40 +43 +48 +52 +55 +60 +64 +67 +72 +76 +79 +84 +88 +91 +96 +38 +41 +45 +50 +53 +57 +62 +65 +69 "
          "+74 +77 +81 -36 -40 +35 +39 +42 -96 +97 +98 +43 +36" },
        { "held and released together",         25,
          "P +30 +31 +32 +33 +34 +35 +36 +37 +38 +39 +40 +41 +42 -30 -31 -32 -33 p +43 +44 +45 +46 +47 +48 +49 +50 "
          "+51 +52 +53 +54 +55 +56 +57 +58 +59 -45 +60 +61 +31 +30 +99" },
    };

    for (const auto& row : rows)
    {
        StealProbe synth (row.voices);
        // Each row must reach at least one steal; otherwise it compared nothing.
        EXPECT_GT (playChecking (synth, split (row.events), row.name), 0) << row.name << ": no steal was reached";
    }
}

TEST (VoiceStealing, ChoosesTheFrameworksVoiceOverRandomPlaying)
{
    for (int voices : { 1, 2, 3, 8, 25 })
    for (unsigned seed : { 1u, 2u, 3u })
    {
        // The seed mixes the voice count with the seed, so each pair gets its own fixed sequence:
        // 25 voices with seed 2 gives 225.
        std::mt19937 random (seed * 100 + (unsigned) voices);
        std::vector<std::string> events;
        std::vector<int> down;
        for (int i = 0; i < 600; ++i)
        {
            // r from 0 to 54 presses a key. From 55 to 89 it releases a held key when one is down.
            // Otherwise it moves a pedal: r = 91 gives "P", 95 "p", 98 "S", 99 "s". With no key
            // down, r from 55 to 89 also gives "P".
            const auto r = random() % 100;
            if (r < 55)
            {
                // Keys run from 24 to 83. The same key can be down twice, and erasing by position
                // removes just one of its entries.
                const int note = 24 + (int) (random() % 60);
                events.push_back ("+" + std::to_string (note));
                down.push_back (note);
            }
            else if (r < 90 && ! down.empty())
            {
                const auto at = random() % down.size();
                events.push_back ("-" + std::to_string (down[at]));
                down.erase (down.begin() + (long) at);
            }
            else
                events.push_back (r < 94 ? "P" : r < 97 ? "p" : r < 99 ? "S" : "s");
        }
        StealProbe synth (voices);
        const auto name = std::to_string (voices) + " voices, seed " + std::to_string (seed);
        // Across 600 random events, more than 20 steals are required so the comparison is well
        // exercised.
        EXPECT_GT (playChecking (synth, events, name), 20) << name;
    }
}
