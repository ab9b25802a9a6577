#pragma once

#include <QWidget>
#include <memory>

class QBoxLayout;
class QGridLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kelvara {

class ActivityCard;
class ContinueWorkCard;
class DornikaAuthController;
class KelvaraDatabase;
class MetricCard;
class QuickActionsCard;
class RecentProjectsCard;
class TypewriterTagline;
class WorkspaceActions;
class WorkspaceController;
class WorkspaceSearchBox;
class WorkspaceSidebar;

// The home screen of a signed-in user: the sidebar, and a scrolling dashboard with the header and
// search, four figures, the project to continue, recent projects, activity, quick actions and the
// tagline. Reads everything from its WorkspaceController and runs every command through
// WorkspaceActions. The first load starts once the screen has been laid out, so it shows at once.
class WorkspaceScreen : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceScreen(DornikaAuthController& session, QWidget* parent = nullptr);
    // Over an explicit database (tests, benchmarks).
    WorkspaceScreen(DornikaAuthController& session, KelvaraDatabase& database, QWidget* parent = nullptr);
    ~WorkspaceScreen() override;

    WorkspaceController& controller() const { return *m_controller; }
    WorkspaceActions& actions() const { return *m_actions; }

    // Under this window width: the narrow sidebar, two figures per row and one column of cards.
    static constexpr int kCompactBelow = 1080;
    // Under this header width the search row goes below the title.
    static constexpr int kHeaderRowFrom = 780;
    bool isCompact() const { return m_compact; }
    bool isHeaderStacked() const;

    WorkspaceSidebar* sidebar() const { return m_sidebar; }
    WorkspaceSearchBox* searchBox() const { return m_search; }
    QList<MetricCard*> metricCards() const { return m_metrics; }
    ContinueWorkCard* continueCard() const { return m_continue; }
    RecentProjectsCard* recentCard() const { return m_recent; }
    ActivityCard* activityCard() const { return m_activity; }
    QuickActionsCard* quickActions() const { return m_quick; }
    TypewriterTagline* tagline() const { return m_tagline; }
    QLabel* errorLabel() const { return m_error; }
    QScrollArea* scrollArea() const { return m_scroll; }

    // Rebuilds what the controller's state shows.
    void refresh();
    // The search results dialog for `text`; opens the chosen project.
    void showSearchResults(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* buildHeader();
    void arrange();
    void arrangeMetrics(int perRow);
    void arrangeCards(bool oneColumn);
    QWidget* panel(QWidget* card);

    DornikaAuthController& m_session;
    KelvaraDatabase& m_database;
    std::unique_ptr<WorkspaceController> m_controller;
    std::unique_ptr<WorkspaceActions> m_actions;
    bool m_compact = false;
    int m_metricsPerRow = 0;
    int m_cardColumns = 0;

    WorkspaceSidebar* m_sidebar = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_dashboard = nullptr;
    QWidget* m_header = nullptr;
    QBoxLayout* m_headerLayout = nullptr;
    WorkspaceSearchBox* m_search = nullptr;
    QLabel* m_error = nullptr;
    QGridLayout* m_metricsGrid = nullptr;
    QList<MetricCard*> m_metrics;
    QGridLayout* m_cardsGrid = nullptr;
    QWidget* m_continuePanel = nullptr;
    QWidget* m_recentPanel = nullptr;
    QWidget* m_quickPanel = nullptr;
    QWidget* m_activityPanel = nullptr;
    ContinueWorkCard* m_continue = nullptr;
    RecentProjectsCard* m_recent = nullptr;
    ActivityCard* m_activity = nullptr;
    QuickActionsCard* m_quick = nullptr;
    TypewriterTagline* m_tagline = nullptr;
};

} // namespace kelvara
