#include "core/backup/KelvaraBackupService.h"

#include "core/backup/BackupJsonWriter.h"
#include "core/config/AppPaths.h"
#include "core/util/Clock.h"
#include "core/util/Errors.h"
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
        .arg(QDir::toNativeSeparators(dir));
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
    // Control characters are no white space but no file system wants them either.
    for (QChar& c : cleaned) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return cleaned.trimmed();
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

std::string KelvaraBackupService::buildDocument(const std::vector<KelvaraProject>& projects,
                                                const QDateTime& time, const BackupProgress& progress)
{
    if (projects.empty())
        throw InvalidArgumentError(QStringLiteral("حداقل یک پروژه برای تهیه پشتیبان لازم است."));

    // Written straight into the file's bytes as the rows are read: no tree of values in between.
    std::string text;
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
    const qint64 total = qint64(projects.size()) + 1;
    qint64 done = 0;
    for (const KelvaraProject& project : projects) {
        if (!project.id)
            throw InvalidArgumentError(
                QStringLiteral("شناسه یکی از پروژه‌ها معتبر نیست."));
        const std::optional<SqlRow> row = loadProject(db, *project.id);
        if (!row) {
            throw InvalidArgumentError(QStringLiteral("پروژه «") + project.name +
                                       QStringLiteral("» در پایگاه داده پیدا نشد."));
        }
        const std::vector<SqlRow> nodes =
            db.query(QStringLiteral(
                         "SELECT * FROM project_nodes WHERE project_id = ? ORDER BY sort_order ASC, id ASC"),
                     {sqlArg(*project.id)});
        const std::vector<SqlRow> rebars = db.query(
            QStringLiteral("SELECT * FROM rebar_items WHERE project_id = ? ORDER BY sort_order ASC, id ASC"),
            {sqlArg(*project.id)});
        // About the final size at once instead of growing step by step.
        text.reserve(text.size() + (nodes.size() + rebars.size()) * 640 + 4096);

        writer.beginObject();
        writer.key("project");
        writer.beginObject();
        for (int i = 0; i < row->size(); ++i) {
            writer.key(row->name(i).toStdString());
            writer.value(row->at(i));
        }
        writer.endObject();
        writer.key("nodes");
        writer.rows(nodes);
        writer.key("rebars");
        writer.rows(rebars);
        writer.endObject();
        if (progress)
            progress(++done, total);
    }
    writer.endArray();
    writer.endObject();
    return text;
}

QByteArray KelvaraBackupService::buildBackup(const std::vector<KelvaraProject>& projects,
                                             const QDateTime& time, const BackupProgress& progress)
{
    const std::string text = buildDocument(projects, time, progress);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QString KelvaraBackupService::createBackupFile(const std::vector<KelvaraProject>& projects,
                                               const BackupProgress& progress)
{
    // One moment gives both the header's time and the file name.
    const QDateTime now = Clock::current().now();
    const std::string bytes = buildDocument(projects, now, progress);

    QStringList names;
    for (const KelvaraProject& project : projects)
        names.append(project.name);
    const QDir folder(backupDirectory());
    // A second backup within the same second gets its own name instead of replacing the first.
    const QString path = freePath(folder, buildFileName(now, names));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.commit()) {
        throw KelvaraError(QStringLiteral("فایل پشتیبان نوشته نشد:\n%1\n%2")
                               .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    if (progress)
        progress(qint64(projects.size()) + 1, qint64(projects.size()) + 1);
    return path;
}

} // namespace kelvara
