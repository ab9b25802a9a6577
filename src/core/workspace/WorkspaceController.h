#pragma once

#include "core/workspace/WorkspaceRecords.h"
#include "core/workspace/WorkspaceStatsRepository.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace kelvara {

// The dashboard's state: the last loaded statistics, the recent activities, the selected project
// and the search text, with the figures derived from them. Emits changed() after every change; the
// workspace screen only reads it and forwards input to it.
class WorkspaceController : public QObject {
    Q_OBJECT
public:
    // The activities of the backup library (one per backup file). Failures give an empty list.
    using BackupActivitySource = std::function<QList<WorkspaceActivity>()>;

    explicit WorkspaceController(KelvaraDatabase& database = KelvaraDatabase::instance(),
                                 QObject* parent = nullptr);

    void setBackupActivitySource(BackupActivitySource source) { m_backupActivities = std::move(source); }
    // Asks the backup source again (its files were read meanwhile) and tells changed().
    void refreshBackupActivities();

    // Reloads everything. On failure errorText() is set and what was loaded before stays.
    void load();
    // The same load with the rebar rows read in slices, one per turn of the event loop, so the
    // window keeps responding on a large database. Ends with changed(); a later load of either kind
    // supersedes one still under way.
    void loadInSteps();
    bool isLoading() const { return m_loading; }
    void selectProject(qint64 projectId);
    void setQuery(const QString& text);

    bool isLoaded() const { return m_data.has_value(); }
    const std::optional<WorkspaceData>& data() const { return m_data; }
    const std::optional<QString>& errorText() const { return m_errorText; }
    const QList<WorkspaceActivity>& recentActivities() const { return m_recentActivities; }
    const QString& query() const { return m_query; }
    std::optional<qint64> selectedProjectId() const { return m_selectedProjectId; }
    const std::optional<WorkspaceContinue>& selected() const { return m_selected; }
    // The selected project, or else the one offered for continuing work.
    std::optional<WorkspaceContinue> continueEntry() const;
    std::optional<qint64> currentProjectId() const;
    QList<WorkspaceProject> projects() const;

    // At most kSuggestions matches, in recency order. The texts searched are read after a load that
    // brought new data, in slices once the dashboard has had time to show, or at the first search.
    QList<WorkspaceProject> search(const QString& text) const;
    QList<WorkspaceProject> searchAll(const QString& text) const;
    bool isSearching() const { return !m_query.trimmed().isEmpty(); }
    // The matches of the query, or the most recently touched projects without one.
    QList<WorkspaceProject> visibleProjects() const;

    int activeProjects() const;
    int incompleteProjects() const;
    int reportReady() const;
    int editedToday() const;
    std::optional<QDateTime> lastEditAt() const;

    // The activity of one backup file: its single project by name, or the number of projects.
    static WorkspaceActivity backupActivity(const QStringList& projectNames, int projectCount,
                                            const QDateTime& time);

    static constexpr int kSuggestions = 8;
    static constexpr int kRecentProjects = 5;
    static constexpr int kRecentActivities = 3;
    // How long after a load the search texts start being read, so the dashboard paints first.
    static constexpr int kSearchTextsDelayMs = 200;

Q_SIGNALS:
    void changed();

private:
    void refreshSelected();
    // Selection and activities for freshly assigned data.
    void completeLoad();
    void nextStep(int generation, std::shared_ptr<WorkspaceStatsRepository::PendingLoad> pending,
                  WorkspaceStatsRepository::ChangeStamp stamp);
    QList<WorkspaceProject> matches(const QString& text, qsizetype limit) const;
    // New data makes the texts read for the previous data useless.
    void dropSearchTexts();
    void nextSearchTextsStep(int generation);
    // The texts of every loaded project, read now if the slices have not finished.
    const WorkspaceStatsRepository::SearchTexts& searchTexts() const;

    // Holds no state; search reads its texts through it from const calls.
    mutable WorkspaceStatsRepository m_repository;
    BackupActivitySource m_backupActivities;
    std::optional<QString> m_errorText;
    int m_generation = 0;
    bool m_loading = false;
    std::optional<WorkspaceData> m_data;
    // What the database looked like when m_data was read.
    std::optional<WorkspaceStatsRepository::ChangeStamp> m_loadedStamp;
    QList<WorkspaceActivity> m_recentActivities;
    QString m_query;
    std::optional<qint64> m_selectedProjectId;
    std::optional<WorkspaceContinue> m_selected;
    // Read for the current data on demand, from const calls.
    mutable std::optional<WorkspaceStatsRepository::SearchTexts> m_searchTexts;
    mutable std::shared_ptr<WorkspaceStatsRepository::PendingTexts> m_pendingTexts;
    int m_textsGeneration = 0;
};

} // namespace kelvara
