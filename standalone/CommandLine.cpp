/*
 * Turns the Standalone's arguments into an answer before anything else starts. Help or version
 * prints its text and exits with status 0, any other argument exits with status 2 and one error
 * line, and no arguments means run.
 */
#include "CommandLine.h"

namespace corvane
{

juce::String CommandLine::usage (const juce::String& version)
{
    return "Usage: corvane [--help | --version]\n"
           "\n"
           "Corvane " + version + ", the polyphonic synthesiser by Ostrevall, on its own: its\n"
           "window with an on-screen keyboard, playing through ALSA or JACK. Choose the audio\n"
           "and MIDI devices under Options > Audio/MIDI Settings... (F10 opens the Options\n"
           "menu); under JACK it also opens the MIDI input \"Corvane MIDI:midi_in\".\n"
           "\n"
           "Options:\n"
           "  -h, --help     print this help and exit\n"
           "  --version      print the version and exit\n"
           "\n"
           "Files:\n"
           "  ~/.config/Ostrevall/Corvane/User Presets          your presets\n"
           "  ~/.config/Ostrevall/Corvane/Corvane.settings      the zoom and default MIDI bindings\n"
           "  ~/.config/Ostrevall/Corvane/Standalone Audio.settings\n"
           "                                                    devices, window place, last sound\n"
           "  (under $XDG_CONFIG_HOME in place of ~/.config when it is set)\n";
}

CommandLine::Answer CommandLine::read (const juce::StringArray& arguments, const juce::String& version)
{
    Answer answer;
    // Help and version are looked for anywhere in the list and the first one found wins, so "foo
    // --version" prints the version rather than an error.
    for (const auto& argument : arguments)
    {
        if (argument == "--help" || argument == "-h")
        {
            answer.action = Action::exitNow;
            answer.standardOutput = usage (version);
            return answer;
        }
        if (argument == "--version")
        {
            answer.action = Action::exitNow;
            answer.standardOutput = "Corvane " + version + "\n";
            return answer;
        }
    }

    // Reaching here, every argument is unknown, and the error line names only the first of them.
    if (! arguments.isEmpty())
    {
        answer.action = Action::exitNow;
        answer.exitStatus = 2;
        answer.errorLine = "corvane: unknown argument '" + arguments[0] + "' (corvane --help lists the options)";
    }
    // With no arguments the defaults stand: run, status 0 and no output.
    return answer;
}

} // namespace corvane
