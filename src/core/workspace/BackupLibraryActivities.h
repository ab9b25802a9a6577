#pragma once

#include "core/workspace/WorkspaceRecords.h"

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QObject;

namespace kelvara {

class KelvaraDatabase;

// The dashboard's lines for the backup library: one per valid backup file, with the time the file
// says it was made. Each file is read once per path, size and modification time and remembered, so a
// dashboard load costs a listing of the folder, not a reading of every backup in it again. Files not
// read yet are read on a thread of their own (a large backup takes a moment); their lines appear once
// that read is done, which `setOnRead` tells.
class BackupLibraryActivities {
public:
    explicit BackupLibraryActivities(KelvaraDatabase& database);

    // `onRead` runs on the thread of `context`, while it exists, after files were read in the
    // background: asking again then gives their lines.
    void setOnRead(QObject* context, std::function<void()> onRead);

    // The lines of the files read so far; starts reading the others.
    QList<WorkspaceActivity> operator()();

private:
    struct Entry {
        qint64 size = 0;
        QDateTime modified;
        std::optional<WorkspaceActivity> activity; // nothing for a file that is no valid backup
    };
    struct Shared;

    void readInBackground(const QList<QFileInfo>& files);

    std::shared_ptr<Shared> m_shared;
};

} // namespace kelvara
