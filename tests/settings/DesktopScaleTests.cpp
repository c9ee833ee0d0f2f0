// The desktop's scale: what the window adds to its units at 100 % on a Linux desktop.

#include "settings/DesktopScale.h"

#include <gtest/gtest.h>

namespace corvane::test
{

// Each case lists the sources in order: GDK_SCALE text, Xft.dpi text, the screen's dpi and the
// scale the framework already applies. An empty text means the setting is unset. The expectations
// show that the first usable source wins, is divided by the framework's scale and is held between
// 1 and 3.
TEST (DesktopScale, FollowsTheFirstSettingGivenAndWhatTheFrameworkAppliesAlready)
{
    struct Case
    {
        const char* what;
        DesktopScale::Sources sources;
        // For example, Xft.dpi 110 gives 110 / 96 ≈ 1.15, which rounds to the nearest quarter,
        // 1.25. GDK_SCALE 3 under a framework scale of 2 gives 1.5.
        float scale;
    };
    const Case cases[] = {
        { "nothing set, an ordinary screen", { {}, {}, 96.0, 1.0 }, 1.0f },
        { "nothing known at all", { {}, {}, 0.0, 1.0 }, 1.0f },
        { "GDK_SCALE=2", { "2", {}, 96.0, 1.0 }, 2.0f },
        { "GDK_SCALE wins over Xft.dpi", { "1", "192", 96.0, 1.0 }, 1.0f },
        { "GDK_SCALE must be whole", { "1.5", "96", 96.0, 1.0 }, 1.0f },
        { "GDK_SCALE that is no number", { "two", "192", 96.0, 1.0 }, 2.0f },
        { "Xft.dpi 192", { {}, "192", 96.0, 1.0 }, 2.0f },
        { "Xft.dpi 144", { {}, "144", 96.0, 1.0 }, 1.5f },
        { "Xft.dpi 120", { {}, "120", 96.0, 1.0 }, 1.25f },
        { "Xft.dpi 110 rounds to a quarter", { {}, "110", 96.0, 1.0 }, 1.25f },
        { "Xft.dpi from XSETTINGS, a fraction", { {}, "192.0", 96.0, 1.0 }, 2.0f },
        { "Xft.dpi wins over the screen", { {}, "96", 192.0, 1.0 }, 1.0f },
        { "a screen of 192 dpi (Xvfb -dpi 192)", { {}, {}, 192.0, 1.0 }, 2.0f },
        { "a screen of 100 dpi", { {}, {}, 100.0, 1.0 }, 1.0f },
        { "a small scale is not made smaller", { {}, "72", 96.0, 1.0 }, 1.0f },
        { "a huge one is held at 3", { "8", {}, 96.0, 1.0 }, 3.0f },
        { "the framework scales by 2 already", { {}, "192", 192.0, 2.0 }, 1.0f },
        { "the framework scales by 2, the desktop asks 3", { "3", {}, 96.0, 2.0 }, 1.5f },
        { "the framework scales more than asked", { {}, {}, 96.0, 2.0 }, 1.0f },
    };
    // EXPECT rather than ASSERT lets every case run, and the streamed text names each one that
    // fails.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (DesktopScale::fromSources (c.sources), c.scale) << c.what;
}

} // namespace corvane::test
