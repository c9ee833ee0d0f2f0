#pragma once

namespace corvane
{

/** One factory preset file compiled into the plug-in: the bytes corvane-make-presets
    writes to "Factory Presets/<bankFolder>/<fileName>", so that a plug-in copied
    without its installed folders still has its factory sounds. */
struct BuiltInPresetFile
{
    const char* bankFolder; // "01_Organ"
    const char* fileName;   // "01_Chorale.corvanepreset"
    const unsigned char* data;
    int size;
};

struct BuiltInFactoryFileList
{
    const BuiltInPresetFile* files = nullptr;
    int count = 0;
};

/** The compiled-in factory files. The build generates the definition from the factory
    bank sources (corvane_factory_banks); corvane-make-presets, which writes those files,
    defines it as empty for itself. */
BuiltInFactoryFileList builtInFactoryFiles() noexcept;

} // namespace corvane
