/*
 * Supplies the starting text for a loader script and the path of the loader folder, which is
 * created under the home folder on request. The two are independent: nothing here writes the
 * template to disk.
 */
#include "utils/deltrow.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace tessary::deltrow {

// Both functions raise NotImplementedError until their bodies are replaced, so an unedited script
// can be imported but fails when called.
const char* const DEFAULT_LOADER_TEMPLATE =
    "\"\"\"Custom data loader for Tessary.\n"
    "\n"
    "Instructions:\n"
    "1. Change the Save name field above if you want a different file name.\n"
    "2. Implement the loader functions below.\n"
    "3. Click Test to verify the script, then OK to save and apply it.\n"
    "\n"
    "Image loader: return a numpy array (H, W) or (H, W, C).\n"
    "Label loader: return (maps_dict, notes), a maps dict, or a dict of fields.\n"
    "\"\"\"\n"
    "\n"
    "def load_image(file_path):\n"
    "    \"\"\"Load a 2D image from ``file_path``.\"\"\"\n"
    "    raise NotImplementedError(\"Implement load_image\")\n"
    "\n"
    "\n"
    "def load_label_map(file_path, app_name=\"tessary\"):\n"
    "    \"\"\"Load label map data from ``file_path``.\"\"\"\n"
    "    raise NotImplementedError(\"Implement load_label_map\")\n";

namespace {
// QDir::homePath() falls back to the root folder when HOME is unset, which would put the loader
// folder at "/.varnic": no home folder must stay an error.
QString homeFolder()
{
#ifdef Q_OS_WIN
    return QDir::homePath();
#else
    // Gives an empty text both when HOME is unset and when it is set to nothing; the caller
    // rejects either.
    return qEnvironmentVariable("HOME");
#endif
}
}  // namespace

QString get_custom_data_loader_dir()
{
    const QString home = homeFolder();
    if (home.isEmpty()) throw std::runtime_error("cannot determine the home folder (HOME is not set)");
    const QString path = QDir(home).filePath(QStringLiteral(".varnic/customDataLoader"));
    // mkpath also succeeds when the folder already exists, so repeated calls return the same path.
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
        throw std::runtime_error("cannot create the loader folder " + path.toStdString());
    return path;
}

}  // namespace tessary::deltrow
