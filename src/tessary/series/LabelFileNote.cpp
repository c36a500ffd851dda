/*
 * Puts into words what is known of an image's label-map files, from fields of its record, lists of
 * paths handed in and fresh looks at the disk. The note is gathered as separate sentences, each
 * added only when its condition holds, and joined with spaces, so having nothing to say gives an
 * empty string. The status text sets a read failure before the note already stored in the record,
 * so that note must be filled in first to appear. The record itself is only read.
 */
#include "series/LabelFileNote.h"

#include "series/LabelMapNaming.h"

#include <QDateTime>
#include <QFileInfo>

namespace tessary {

// Both values go in with one arg call, so a path that itself contains "%2" is not filled in a
// second time.
QString datedPath(const QString& path)
{
    const QFileInfo info(path);
    return QStringLiteral("%1 (saved %2)").arg(path, info.lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm")));
}

QString labelFileNote(const ImageRecord& record, const QStringList& passedOver, const QStringList& alsoFound,
                      const QStringList& stackedMaps)
{
    QStringList parts;
    if (!passedOver.isEmpty()) parts.append(QStringLiteral("Not shown: %1.").arg(passedOver.join(QStringLiteral(", "))));
    const QString& given = record.given_mask_fn;
    // The paths are compared as text, and both must be set: with no file shown there is nothing to
    // set against the given one.
    if (!given.isEmpty() && !record.mask_fn.isEmpty() && record.mask_fn != given)
        parts.append(QStringLiteral("Showing the saved labels %1, newer than %2.").arg(record.mask_fn, given));
    QStringList others;
    // These paths were listed earlier and may have gone since, so each is checked on disk again
    // before the note offers it for loading.
    for (const QString& path : alsoFound)
        if (QFileInfo(path).isFile()) others.append(datedPath(path));
    if (!others.isEmpty())
        parts.append(QStringLiteral("%1; also saved for this image: %2 (Load Label Map brings them in).")
                         .arg(record.mask_fn.isEmpty() ? QStringLiteral("Showing no saved labels")
                              : record.mask_fn == given ? QStringLiteral("Showing %1, given with the series").arg(record.mask_fn)
                                                        : QStringLiteral("Showing %1").arg(record.mask_fn),
                              others.join(QStringLiteral(", "))));
    // Only for an image with no file shown. Copies that cannot be assigned take precedence over
    // the "not found" sentence, which would contradict them; that one also needs no passed-over
    // files and a known searched place.
    if (record.mask_fn.isEmpty() && !record.unassigned_label_files.isEmpty()) {
        QStringList copies;
        for (const QString& path : record.unassigned_label_files) copies.append(datedPath(path));
        parts.append(QStringLiteral("Copies of this image elsewhere under the save folder left different labels: %1. Which "
                                    "of them are this image's cannot be told, so none is shown (Load Label Map brings one in).")
                         .arg(copies.join(QStringLiteral(", "))));
    } else if (record.mask_fn.isEmpty() && passedOver.isEmpty() && !record.searched_place.isEmpty())
        parts.append(QStringLiteral("No saved labels of this image were found in %1, nor elsewhere under the save folder.")
                         .arg(record.searched_place));
    if (!stackedMaps.isEmpty())
        parts.append(QStringLiteral("%1 holds maps of several planes (%2): the first plane of each is shown, and a save "
                                    "keeps a copy of the file before replacing it.")
                         .arg(record.mask_fn, stackedMaps.join(QStringLiteral(", "))));
    QStringList kept;
    // The shown file goes first, so its kept copies are named before those of the other files.
    // Names that do not follow the label-map naming are skipped.
    QStringList files = alsoFound;
    if (!record.mask_fn.isEmpty()) files.prepend(record.mask_fn);
    for (const QString& path : files)
        if (labelMapBaseOfFile(path))
            for (const QString& copy : keptCopiesOf(path)) kept.append(datedPath(copy));
    if (!kept.isEmpty()) parts.append(QStringLiteral("Kept copies: %1.").arg(kept.join(QStringLiteral(", "))));
    return parts.join(QLatin1Char(' '));
}

QString labelFileStatusText(const ImageRecord& record)
{
    QString text;
    // What a save does to the unreadable file depends on its name: one named as a label-map file
    // is replaced after a copy is kept, any other is left alone. Without a path only the reason
    // can be given.
    if (!record.label_file_problem.isEmpty()) {
        if (record.mask_fn.isEmpty())
            text = QStringLiteral("Could not read the label maps: %1").arg(record.label_file_problem);
        else if (labelMapBaseOfFile(record.mask_fn))
            text = QStringLiteral("Could not read the label-map file %1: %2. What it holds is not shown; a save keeps a "
                                  "copy of the file before replacing it.")
                       .arg(record.mask_fn, record.label_file_problem);
        else
            text = QStringLiteral("Could not read the label-map file %1: %2. What it holds is not shown; the file is "
                                  "not changed (saves go to the image's own label-map file).")
                       .arg(record.mask_fn, record.label_file_problem);
    }
    if (!record.label_file_note.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + record.label_file_note;
    return text;
}

}  // namespace tessary
