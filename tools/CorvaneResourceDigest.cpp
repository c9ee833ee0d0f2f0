// Lists the resources embedded in the shared code (pictures, fonts, the drive's curve
// tables), one line each: name, size in bytes, 64-bit FNV-1a checksum of the bytes.
//
//   corvane-resource-digest                 prints the list
//   corvane-resource-digest --write FILE    writes the list into FILE
//   corvane-resource-digest --compare FILE  compares the list with FILE (written by
//                                           another build); names every difference and
//                                           exits 1 when there is one
//
// A cross build embeds what the native build's generators drew and computed, so its list
// must equal the native one byte for byte.

#include <CorvaneResources.h>
#include <DriveCurvesData.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace
{

std::uint64_t fnv1a (const char* data, int size)
{
    std::uint64_t h = 14695981039346656037ull;
    for (int i = 0; i < size; ++i)
    {
        h ^= (unsigned char) data[i];
        h *= 1099511628211ull;
    }
    return h;
}

std::string line (const char* name, const char* data, int size)
{
    char text[256];
    std::snprintf (text, sizeof (text), "%s %d %016" PRIx64, name, size, fnv1a (data, size));
    return text;
}

/** Resource name to its line, in name order. */
std::map<std::string, std::string> digest()
{
    std::map<std::string, std::string> lines;
    for (int i = 0; i < CorvaneResources::namedResourceListSize; ++i)
    {
        const char* name = CorvaneResources::namedResourceList[i];
        int size = 0;
        const char* data = CorvaneResources::getNamedResource (name, size);
        lines[name] = line (name, data, size);
    }
    lines["DriveCurves_bin"] = line ("DriveCurves_bin", CorvaneDriveCurvesData::DriveCurves_bin,
                                     CorvaneDriveCurvesData::DriveCurves_binSize);
    return lines;
}

int compare (const char* path)
{
    std::ifstream in (path);
    if (! in)
    {
        std::fprintf (stderr, "corvane-resource-digest: cannot read %s\n", path);
        return 2;
    }

    std::map<std::string, std::string> expected;
    for (std::string text; std::getline (in, text);)
    {
        if (! text.empty() && text.back() == '\r')
            text.pop_back();
        if (! text.empty())
            expected[text.substr (0, text.find (' '))] = text;
    }

    const auto actual = digest();
    int differences = 0;
    for (const auto& [name, text] : expected)
    {
        const auto found = actual.find (name);
        if (found == actual.end())
        {
            std::printf ("missing here: %s\n", text.c_str());
            ++differences;
        }
        else if (found->second != text)
        {
            std::printf ("differs: %s (native build: %s)\n", found->second.c_str(), text.c_str());
            ++differences;
        }
    }
    for (const auto& [name, text] : actual)
        if (expected.count (name) == 0)
        {
            std::printf ("only here: %s\n", text.c_str());
            ++differences;
        }

    if (differences > 0)
    {
        std::printf ("embedded resources: %d of %zu differ from %s\n", differences, actual.size(), path);
        return 1;
    }
    std::printf ("embedded resources: all %zu equal to %s\n", actual.size(), path);
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && std::strcmp (argv[1], "--compare") == 0)
        return compare (argv[2]);
    if (argc == 3 && std::strcmp (argv[1], "--write") == 0)
    {
        std::ofstream out (argv[2], std::ios::binary);
        for (const auto& [name, text] : digest())
            out << text << '\n';
        out.close();
        if (! out)
        {
            std::fprintf (stderr, "corvane-resource-digest: cannot write %s\n", argv[2]);
            return 2;
        }
        return 0;
    }
    if (argc != 1)
    {
        std::fprintf (stderr, "usage: corvane-resource-digest [--write FILE | --compare FILE]\n");
        return 2;
    }
    for (const auto& [name, text] : digest())
        std::printf ("%s\n", text.c_str());
    return 0;
}
