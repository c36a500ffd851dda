#pragma once
// Finding an image's saved labels anywhere under the save folder by the image each file records,
// for when nothing lies at the image's place there: the study folder was renamed or moved, or the
// save folder was chosen by another path. Listed once per discovery, and only when needed.

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessary {

class LabelMapRecordSearch {
public:
    explicit LabelMapRecordSearch(QString saveFolder) : saveFolder_(std::move(saveFolder)) {}
    // The label-map files under the save folder that record an image of this file name (which of
    // them holds this image's labels is told when they are read).
    QStringList filesRecording(const QString& imageFileName);

private:
    void index();
    QString saveFolder_;
    std::optional<QHash<QString, QStringList>> byImageName_;
};

}  // namespace tessary
