#pragma once
// The readers of a series' image sets when the user chose loader functions: the chosen functions
// for images and for label maps, the host readers for the rest, and for the program's own
// label-map files (named like "<image>_lmp.tiff"), which a label loader is never handed unless the
// host reader cannot read them. The same readers serve the first set
// on the GUI thread and every other set on the loader thread; each call into Python takes the GIL
// for that call only, so the GUI never waits for a loader that runs on the loader thread.

#include "dialogs/DialogCustomLoader/LoaderSettings.h"
#include "series/ImageSetReader.h"
#include "series/ImageSeriesPaths.h"

#include <QString>

#include <memory>

namespace tessary {

// Readers that hold `settings` (and with it the loaded functions) for as long as they live, so a
// loader thread keeps working when the user picks other loaders meanwhile. Without settings: the
// host readers. A choice naming a function the settings do not hold is a core::KeyError here,
// before anything is read.
ImageSetReaders loaderSetReaders(std::shared_ptr<const LoaderSettings> settings, const QString& appName);

// The image files a series takes by name when it is read with `settings`: any regular file when a
// loader function reads the images (the files the user picked are the series), else those of the
// built-in readers.
ImageFileRule imageFileRuleFor(const LoaderSettings* settings);

}  // namespace tessary
