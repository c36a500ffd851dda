#pragma once
// The readers of a series' image sets when the user chose loader functions: the chosen functions
// for images and for label maps, the host readers for the rest, and for the program's own
// label-map files (named like "<image>_lmp.tiff"), which a label loader is never handed unless the
// host reader cannot read them. Every set is read on the loader threads; each call into Python
// takes the GIL for that call only, so the GUI never waits for a loader that runs there. Maps read
// again after Discard, or from a newly chosen save folder, are read off the GUI thread too (the set
// is read again); a label loader that is still called on the GUI thread runs on a thread of its
// own, waited for at most guiThreadLabelLoaderLimit().

#include "series/LoaderSettings.h"
#include "series/ImageSetReader.h"
#include "series/ImageSeriesPaths.h"

#include <QString>

#include <chrono>
#include <memory>

namespace tessary {

// Readers that hold `settings` (and with it the loaded functions) for as long as they live, so a
// loader thread keeps working when the user picks other loaders meanwhile. Without settings: the
// host readers. A choice naming a function the settings do not hold is a core::KeyError here,
// before anything is read.
ImageSetReaders loaderSetReaders(std::shared_ptr<const LoaderSettings> settings, const QString& appName);

// How long the GUI thread waits for a label loader (a few seconds); past it, the call is stopped and
// its file reads as one that cannot be read.
std::chrono::milliseconds guiThreadLabelLoaderLimit();
void setGuiThreadLabelLoaderLimit(std::chrono::milliseconds limit);

// The image files a series takes by name when it is read with `settings`: any regular file when a
// loader function reads the images (the files the user picked are the series), else those of the
// built-in readers.
ImageFileRule imageFileRuleFor(const LoaderSettings* settings);

}  // namespace tessary
