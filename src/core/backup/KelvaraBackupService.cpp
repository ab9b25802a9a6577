#include "core/backup/KelvaraBackupService.h"

#include "core/backup/BackupJsonWriter.h"
#include "core/config/AppPaths.h"
#include "core/db/SqlBulkStatement.h"
#include "core/model/KelvaraRebarItem.h"
#include "core/util/Clock.h"
#include "core/util/Errors.h"
#include "core/util/FileWrite.h"
#include "core/util/IsoTime.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace kelvara {

namespace {

constexpr qsizetype kMaxBaseLength = 60;

QString folderError(const QString& dir)
{
    return QStringLiteral("پوشهٔ فایل‌های پشتیبان ساخته نشد:\n%1")
        .arg(isolatedPath(dir));
}

// The first free name: the name itself, then "base_2.kvb", "base_3.kvb", …
QString freePath(const QDir& folder, const QString& name)
{
    QString path = folder.filePath(name);
    const QString base = name.left(name.size() - 4);
    // A dangling link counts as taken: writing through it would put the file somewhere else.
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = folder.filePath(QStringLiteral("%1_%2.kvb").arg(base).arg(n));
    return path;
}

void requireProjects(const std::vector<KelvaraProject>& projects)
{
    if (projects.empty())
        throw InvalidArgumentError(QStringLiteral("حداقل یک پروژه برای تهیه پشتیبان لازم است."));
}

} // namespace

QString KelvaraBackupService::backupDirectory()
{
    const QString dir = QDir(AppPaths::documentsDir()).filePath(QString::fromLatin1(kFolderName));
    if (!QDir().mkpath(dir))
        throw KelvaraError(folderError(dir));
    return dir;
}

QString KelvaraBackupService::clean(const QString& name)
{
    static const QRegularExpression reserved(QStringLiteral("[\\\\/:*?\"<>|]"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString cleaned = name;
    cleaned.replace(reserved, QStringLiteral("_"));
    cleaned.replace(blanks, QStringLiteral("_"));
    for (QChar& c : cleaned) {
        if (isControlInName(c))
            c = QLatin1Char('_');
    }
    return cleaned.trimmed();
}

bool KelvaraBackupService::isControlInName(QChar c)
{
    // Control characters are no white space but no file system wants them either. Direction marks,
    // embeddings, overrides and isolates change the order a name is shown in without showing
    // themselves: «\u202Eexe.kvb» would read as a program's name.
    const char16_t u = c.unicode();
    return c.category() == QChar::Other_Control || u == 0x061C || u == 0x200E || u == 0x200F ||
           (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

QString KelvaraBackupService::buildFileName(const QDateTime& time, const QStringList& projectNames)
{
    QStringList names;
    for (const QString& name : projectNames) {
        const QString cleaned = clean(name);
        if (!cleaned.isEmpty())
            names.append(cleaned);
    }
    QString base;
    if (names.isEmpty())
        base = QStringLiteral("پشتیبان");
    else if (names.size() == 1)
        base = names.front();
    else
        base = names.front() + QStringLiteral("_و_") + QString::number(names.size() - 1) +
               QStringLiteral("_پروژه_دیگر");
    if (base.size() > kMaxBaseLength) {
        // Never cut a surrogate pair in half.
        qsizetype length = kMaxBaseLength;
        if (base.at(length - 1).isHighSurrogate())
            --length;
        base.truncate(length);
    }
    return base + QLatin1Char('_') + time.toString(QStringLiteral("yyyyMMdd_HHmmss")) +
           QStringLiteral(".kvb");
}

std::optional<SqlRow> KelvaraBackupService::loadProject(SqlConnection& db, qint64 projectId)
{
    return db.queryOne(QStringLiteral("SELECT * FROM projects WHERE id = ? LIMIT 1"), {sqlArg(projectId)});
}

qint64 KelvaraBackupService::writeDocument(const std::vector<KelvaraProject>& projects, const QDateTime& time,
                                           const BackupProgress& progress,
                                           const std::function<void(std::string&)>& flush)
{
    requireProjects(projects);

    // Written straight from the rows as they are read: no tree of values and no copy of the rows in
    // between. The text goes out in pieces of about kFlushBytes.
    std::string text;
    text.reserve(kFlushBytes + (1 << 16));
    const auto flushIfFull = [&] {
        if (text.size() >= kFlushBytes) {
            flush(text);
            text.clear();
        }
    };
    BackupJsonWriter writer(text);
    writer.beginObject();
    writer.key("format");
    writer.value(std::string_view(kFormat));
    writer.key("file_signature");
    writer.value(std::string_view(kSignature));
    writer.key("format_version");
    writer.value(std::int64_t(kFormatVersion));
    writer.key("created_at");
    writer.value(IsoTime::format(time));
    writer.key("application");
    writer.value(std::string_view(kApplication));
    writer.key("module");
    writer.value(std::string_view(kModule));
    writer.key("project_count");
    writer.value(std::int64_t(projects.size()));
    writer.key("projects");
    writer.beginArray();

    SqlConnection& db = m_database.database();
    // Progress counts the rows written (one step for each project record and each node and rebar
    // row), and one more for finishing the file.
    qint64 total = 1;
    qint64 done = 0;
    qint64 sinceReport = 0;
    const auto step = [&](bool report) {
        ++done;
        if (progress && (report || ++sinceReport == kProgressRows)) {
            sinceReport = 0;
            progress(done, total);
        }
    };
    // One read transaction: every project as it stood at one moment, even while the window or
    // another program writes.
    db.transaction(
        [&] {
            for (const KelvaraProject& project : projects) {
                if (project.id) {
                    total +=
                        1 +
                        LenientRead::toInt(db.scalar(
                            QStringLiteral("SELECT (SELECT COUNT(*) FROM project_nodes WHERE project_id = ?)"
                                           " + (SELECT COUNT(*) FROM rebar_items WHERE project_id = ?)"),
                            {sqlArg(*project.id), sqlArg(*project.id)}));
                }
            }
            for (const KelvaraProject& project : projects) {
                if (!project.id)
                    throw InvalidArgumentError(
                        QStringLiteral("شناسه یکی از پروژه‌ها معتبر نیست."));
                const std::optional<SqlRow> row = loadProject(db, *project.id);
                if (!row) {
                    throw InvalidArgumentError(QStringLiteral("پروژه «") + project.name +
                                               QStringLiteral("» در پایگاه داده پیدا نشد."));
                }
                writer.beginObject();
                writer.key("project");
                writer.beginObject();
                for (int i = 0; i < row->size(); ++i) {
                    writer.key(row->name(i).toStdString());
                    writer.value(row->at(i));
                }
                writer.endObject();
                for (const char* table : {"project_nodes", "rebar_items"}) {
                    SqlBulkStatement rows(db, QStringLiteral("SELECT * FROM %1 WHERE project_id = ?"
                                                             " ORDER BY sort_order ASC, id ASC")
                                                  .arg(QLatin1String(table)));
                    rows.bind(1, *project.id);
                    writer.key(table == std::string_view("project_nodes") ? "nodes" : "rebars");
                    writer.rows(rows, [&] {
                        flushIfFull();
                        step(false);
                    });
                }
                writer.endObject();
                step(true);
            }
        },
        SqlConnection::TransactionKind::Deferred);
    writer.endArray();
    writer.endObject();
    flush(text);
    return total;
}

QByteArray KelvaraBackupService::buildBackup(const std::vector<KelvaraProject>& projects,
                                             const QDateTime& time, const BackupProgress& progress)
{
    QByteArray bytes;
    writeDescribed(projects, time, progress,
                   [&](std::string& piece) { bytes.append(piece.data(), qsizetype(piece.size())); });
    return bytes;
}

qint64 KelvaraBackupService::writeDescribed(const std::vector<KelvaraProject>& projects,
                                            const QDateTime& time, const BackupProgress& progress,
                                            const std::function<void(std::string&)>& flush)
{
    try {
        return writeDocument(projects, time, progress, flush);
    } catch (const std::exception& error) {
        // The database's own failures (a lock, a damaged file) in Persian, naming the database's file.
        if (KelvaraDatabase::isDatabaseError(error))
            throw KelvaraError(m_database.describe(error));
        throw;
    }
}

void KelvaraBackupService::writeBackupFile(const QString& path, const std::vector<KelvaraProject>& projects,
                                           const QDateTime& time, const BackupProgress& progress)
{
    requireProjects(projects);
    // The file appears under its name only once it is whole; a failure anywhere leaves nothing.
    QSaveFile file(path);
    const auto failed = [&] {
        return KelvaraError(fileWriteError(QStringLiteral("فایل پشتیبان نوشته نشد:"), path, file));
    };
    if (!file.open(QIODevice::WriteOnly))
        throw failed();
    const qint64 steps = writeDescribed(projects, time, progress, [&](std::string& piece) {
        if (file.write(piece.data(), qint64(piece.size())) != qint64(piece.size()))
            throw failed();
    });
    if (!commitWhole(file))
        throw failed();
    if (progress)
        progress(steps, steps);
}

QString KelvaraBackupService::createBackupFile(const std::vector<KelvaraProject>& projects,
                                               const BackupProgress& progress)
{
    requireProjects(projects);
    // One moment gives both the header's time and the file name.
    const QDateTime now = Clock::current().now();
    QStringList names;
    for (const KelvaraProject& project : projects)
        names.append(project.name);
    const QDir folder(backupDirectory());
    // A second backup within the same second gets its own name instead of replacing the first.
    const QString path = freePath(folder, buildFileName(now, names));

    writeBackupFile(path, projects, now, progress);
    return path;
}

} // namespace kelvara
