/*
 * Holds the dashboard's state and keeps it in step with the database. load and loadInSteps compare
 * the repository's change stamp with the one stored for the data in hand, and read the statistics
 * only when they differ. The stepped form runs one continueLoad per zero-delay timer. Each new
 * data set throws away the search texts, which are then read in slices after kSearchTextsDelayMs,
 * or at once by the first search. completeLoad rebuilds the selection and the recent activities,
 * adding the backup source's lines. Generation counters make timer chains still queued for an
 * older load or older data stop at their first step.
 */
#include "core/workspace/WorkspaceController.h"

#include "core/format/FaFormat.h"
#include "core/util/Clock.h"

#include <QTimer>
#include <algorithm>

namespace kelvara {

WorkspaceController::WorkspaceController(KelvaraDatabase& database, QObject* parent)
    : QObject(parent)
    , m_repository(database)
{
}

namespace {
const QString kLoadFailed = QStringLiteral("خواندن اطلاعات میز کار انجام نشد.");
} // namespace

void WorkspaceController::load()
{
    // A stepped load in progress will never reach its end, so m_loading is cleared here.
    ++m_generation; // a stepped load under way gives way
    m_loading = false;
    m_errorText.reset();
    // This first changed() publishes the cleared error before the possibly slow read.
    Q_EMIT changed();
    try {
        // Coming back from a screen that changed nothing is common; the statistics of a large
        // database are not read again then.
        const WorkspaceStatsRepository::ChangeStamp stamp = m_repository.changeStamp();
        // Without data, without a stamp, or with a new stamp, everything is read again. Otherwise
        // only completeLoad runs, which still asks the backup source again and rereads the
        // selected project's entry.
        if (!m_data || !m_loadedStamp || stamp != *m_loadedStamp) {
            // Reset before reading, so a throwing load leaves no stamp and the next load reads
            // again. m_data keeps its earlier value.
            m_loadedStamp.reset();
            m_data = m_repository.load();
            m_loadedStamp = stamp;
            dropSearchTexts();
        }
        completeLoad();
    } catch (const std::exception&) {
        m_errorText = kLoadFailed;
    }
    Q_EMIT changed();
}

void WorkspaceController::loadInSteps()
{
    // The captured generation ties every timer step to this call.
    const int generation = ++m_generation;
    m_errorText.reset();
    Q_EMIT changed();
    try {
        const WorkspaceStatsRepository::ChangeStamp stamp = m_repository.changeStamp();
        // Unchanged data finishes at once, with no timer and without setting m_loading.
        if (m_data && m_loadedStamp && stamp == *m_loadedStamp) {
            completeLoad();
            Q_EMIT changed();
            return;
        }
        m_loading = true;
        // The pending load is shared by every step lambda and released when the last one is gone.
        const std::shared_ptr<WorkspaceStatsRepository::PendingLoad> pending = m_repository.beginLoad();
        QTimer::singleShot(0, this,
                           [this, generation, pending, stamp] { nextStep(generation, pending, stamp); });
    } catch (const std::exception&) {
        m_loading = false;
        m_errorText = kLoadFailed;
        Q_EMIT changed();
    }
}

void WorkspaceController::nextStep(int generation,
                                   std::shared_ptr<WorkspaceStatsRepository::PendingLoad> pending,
                                   WorkspaceStatsRepository::ChangeStamp stamp)
{
    // A superseded step stops silently; whichever load replaced it emits its own changed().
    if (generation != m_generation)
        return;
    try {
        // True means more slices remain, and the next one runs on the next turn of the event loop.
        if (m_repository.continueLoad(*pending)) {
            QTimer::singleShot(0, this,
                               [this, generation, pending, stamp] { nextStep(generation, pending, stamp); });
            return;
        }
        m_loading = false;
        // Reset first so a throwing finishLoad leaves no stamp claiming the old data is current.
        m_loadedStamp.reset();
        m_data = m_repository.finishLoad(*pending);
        m_loadedStamp = stamp;
        dropSearchTexts();
        completeLoad();
    } catch (const std::exception&) {
        m_loading = false;
        m_errorText = kLoadFailed;
    }
    // Reached on success and on failure alike.
    Q_EMIT changed();
}

void WorkspaceController::refreshBackupActivities()
{
    if (!m_data)
        return;
    completeLoad();
    Q_EMIT changed();
}

void WorkspaceController::completeLoad()
{
    refreshSelected();
    // A copy, so the backup lines never enter m_data itself.
    QList<WorkspaceActivity> activities = m_data->activities;
    if (m_backupActivities) {
        try {
            // The source may return only the files it has read so far. refreshBackupActivities
            // picks up the rest later.
            activities += m_backupActivities();
        } catch (...) {
            // An unreadable backup library only means no backup lines.
        }
    }
    // Newest first. Equal times keep stored activities ahead of backup lines.
    std::stable_sort(activities.begin(), activities.end(),
                     [](const WorkspaceActivity& a, const WorkspaceActivity& b) { return a.time > b.time; });
    // At most kRecentActivities (3) entries; with fewer, all are kept.
    m_recentActivities = activities.mid(0, kRecentActivities);
}

void WorkspaceController::dropSearchTexts()
{
    // The new generation stops slices still queued for earlier data.
    const int generation = ++m_textsGeneration;
    m_searchTexts.reset();
    m_pendingTexts.reset();
    // With no projects, nothing is read ahead. A later search reads the texts itself through
    // searchTexts.
    if (!m_data || m_data->projects.isEmpty())
        return;
    QTimer::singleShot(kSearchTextsDelayMs, this, [this, generation] { nextSearchTextsStep(generation); });
}

void WorkspaceController::nextSearchTextsStep(int generation)
{
    // Also stops when a search has already finished the texts synchronously.
    if (generation != m_textsGeneration || m_searchTexts)
        return;
    try {
        // The first step only begins the read. Each later step reads one slice and finishes once
        // continueSearchTexts reports nothing left.
        if (!m_pendingTexts)
            m_pendingTexts = m_repository.beginSearchTexts(m_data->projects);
        else if (!m_repository.continueSearchTexts(*m_pendingTexts))
            m_searchTexts = WorkspaceStatsRepository::finishSearchTexts(*m_pendingTexts);
    } catch (const std::exception&) {
        // Left for the first search to read again.
        m_pendingTexts.reset();
        return;
    }
    if (m_searchTexts) {
        m_pendingTexts.reset();
        return;
    }
    QTimer::singleShot(0, this, [this, generation] { nextSearchTextsStep(generation); });
}

const WorkspaceStatsRepository::SearchTexts& WorkspaceController::searchTexts() const
{
    // The synchronous path either finishes a slicing in progress in one go or reads all texts at
    // once. The result is cached in the mutable members for later searches.
    if (!m_searchTexts) {
        if (m_pendingTexts) {
            while (m_repository.continueSearchTexts(*m_pendingTexts)) {
            }
            m_searchTexts = WorkspaceStatsRepository::finishSearchTexts(*m_pendingTexts);
        } else {
            m_searchTexts = m_repository.searchTexts(m_data->projects);
        }
        // With m_searchTexts set, any timer step still queued returns at its first check.
        m_pendingTexts.reset();
    }
    return *m_searchTexts;
}

void WorkspaceController::selectProject(qint64 projectId)
{
    m_selectedProjectId = projectId;
    try {
        // continueFor may throw while reading the selected project's entry.
        refreshSelected();
    } catch (const std::exception&) {
        // The node path could not be read: the selection shows without it.
        if (m_data) {
            for (const WorkspaceProject& project : m_data->projects) {
                if (project.id == projectId)
                    m_selected = WorkspaceContinue{project, {}, std::nullopt};
            }
        }
    }
    Q_EMIT changed();
}

void WorkspaceController::refreshSelected()
{
    // A selected id missing from the new data is dropped, so continueEntry falls back to the
    // data's own continueWork.
    if (m_selectedProjectId && m_data) {
        for (const WorkspaceProject& project : m_data->projects) {
            if (project.id == *m_selectedProjectId) {
                m_selected = m_repository.continueFor(project);
                return;
            }
        }
        m_selectedProjectId.reset();
    }
    m_selected.reset();
}

void WorkspaceController::setQuery(const QString& text)
{
    m_query = text;
    Q_EMIT changed();
}

std::optional<WorkspaceContinue> WorkspaceController::continueEntry() const
{
    if (m_selected)
        return m_selected;
    if (m_data)
        return m_data->continueWork;
    return std::nullopt;
}

std::optional<qint64> WorkspaceController::currentProjectId() const
{
    if (const std::optional<WorkspaceContinue> entry = continueEntry())
        return entry->project.id;
    return std::nullopt;
}

QList<WorkspaceProject> WorkspaceController::projects() const
{
    return m_data ? m_data->projects : QList<WorkspaceProject>();
}

QList<WorkspaceProject> WorkspaceController::matches(const QString& text, qsizetype limit) const
{
    QList<WorkspaceProject> found;
    // A project matches when its normalized text contains the normalized query as a substring.
    const QString q = fa::normalizeForSearch(text);
    if (q.isEmpty() || !m_data)
        return found;
    const WorkspaceStatsRepository::SearchTexts* texts = nullptr;
    try {
        texts = &searchTexts();
    } catch (const std::exception&) {
        // Unreadable node and rebar texts: the names and employers are still searched.
        m_pendingTexts.reset();
    }
    const auto folded = [texts](const WorkspaceProject& project) {
        if (texts) {
            // A project absent from the texts map is searched by name and employer only.
            if (const auto text = texts->find(project.id); text != texts->end())
                return text->second;
        }
        return fa::normalizeForSearch(project.name + QStringLiteral(" ") + project.employer);
    };
    for (const WorkspaceProject& project : m_data->projects) {
        // A negative limit (searchAll passes -1) means no cap.
        if (limit >= 0 && found.size() >= limit)
            break;
        if (folded(project).contains(q))
            found.append(project);
    }
    return found;
}

QList<WorkspaceProject> WorkspaceController::search(const QString& text) const
{
    return matches(text, kSuggestions);
}

QList<WorkspaceProject> WorkspaceController::searchAll(const QString& text) const
{
    return matches(text, -1);
}

QList<WorkspaceProject> WorkspaceController::visibleProjects() const
{
    if (!m_data)
        return {};
    // A query that normalizes to nothing counts as none and gives the first kRecentProjects (5)
    // projects in the data's order.
    if (fa::normalizeForSearch(m_query).isEmpty())
        return m_data->projects.mid(0, kRecentProjects);
    return matches(m_query, kSuggestions);
}

int WorkspaceController::activeProjects() const
{
    return m_data ? int(m_data->projects.size()) : 0;
}

int WorkspaceController::incompleteProjects() const
{
    if (!m_data)
        return 0;
    // A rowCount below 1 counts as incomplete and above 0 as report-ready, so the two figures add
    // up to activeProjects.
    return int(std::count_if(m_data->projects.begin(), m_data->projects.end(),
                             [](const WorkspaceProject& p) { return p.rowCount < 1; }));
}

int WorkspaceController::reportReady() const
{
    if (!m_data)
        return 0;
    return int(std::count_if(m_data->projects.begin(), m_data->projects.end(),
                             [](const WorkspaceProject& p) { return p.rowCount > 0; }));
}

int WorkspaceController::editedToday() const
{
    if (!m_data)
        return 0;
    // Only calendar dates are compared, against the date of the program's Clock.
    const QDate today = Clock::current().now().date();
    return int(std::count_if(m_data->projects.begin(), m_data->projects.end(),
                             [&](const WorkspaceProject& p) { return p.lastTouchedAt.date() == today; }));
}

std::optional<QDateTime> WorkspaceController::lastEditAt() const
{
    if (!m_data || m_data->projects.isEmpty())
        return std::nullopt;
    // The first project is taken as the latest edit, relying on the same most-recent-first order
    // that visibleProjects relies on.
    return m_data->projects.front().lastTouchedAt;
}

WorkspaceActivity WorkspaceController::backupActivity(const QStringList& projectNames, int projectCount,
                                                      const QDateTime& time)
{
    // Exactly one name gives a line naming that project. Any other count gives projectCount
    // written in Persian digits.
    if (projectNames.size() == 1)
        return {QStringLiteral("پشتیبان پروژه ") + projectNames.front() + QStringLiteral(" ساخته شد"), time};
    return {QStringLiteral("پشتیبان ") + fa::toFaDigits(projectCount) + QStringLiteral(" پروژه ساخته شد"),
            time};
}

} // namespace kelvara
