#pragma once

#include "core/cutting/CuttingPlan.h"
#include "core/model/KelvaraProject.h"

#include <QWidget>
#include <atomic>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QStackedWidget;
class QThread;
class QVBoxLayout;

namespace kelvara {

class DesktopPageFrame;
class KelvaraDatabase;
class PreferenceStore;

// The cutting plan of a project or of one node with everything beneath it: for each diameter the
// stock bars to buy, each pattern drawn as a bar divided into its pieces (row numbers on them), the
// waste and the lower bound. Worked out on a worker thread with progress; it can be cancelled. The
// stock lengths, kerf and offcut threshold are the user's production settings, named above the plan.
class KelvaraCuttingPlanScreen : public QWidget {
    Q_OBJECT
public:
    KelvaraCuttingPlanScreen(const KelvaraProject& project, std::optional<qint64> nodeId,
                             QWidget* parent = nullptr);
    // Over an explicit database (tests).
    KelvaraCuttingPlanScreen(const KelvaraProject& project, std::optional<qint64> nodeId,
                             KelvaraDatabase& database, QWidget* parent = nullptr);
    ~KelvaraCuttingPlanScreen() override;

    // Where the production settings are read at each start; the program's preferences when unset.
    void setPreferences(std::shared_ptr<PreferenceStore> preferences);

    enum class State { working, shown, cancelled, failed };
    State state() const { return m_state; }
    const CuttingPlan& plan() const { return m_plan; }
    QString scopeLabel() const { return m_scopeLabel; }
    QString message() const;

    QAbstractButton* cancelButton() const { return m_cancel; }
    QAbstractButton* againButton() const { return m_again; }
    // One section per diameter in the plan view.
    QList<QWidget*> diameterSections() const;

    // Reads the scope and starts the work afresh.
    void start();
    // Stops the work; the screen then says it was cancelled.
    void cancel();
    // Closes the screen, stopping any work under way.
    void goBack();

Q_SIGNALS:
    // The work ended: shown, cancelled or failed.
    void finished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void stopWorker();
    void showPlan(const CuttingPlan& plan);
    void showMessage(State state, const QString& text);
    QWidget* diameterSection(const CutDiameterPlan& diameter, QWidget* parent) const;

    KelvaraDatabase& m_database;
    std::shared_ptr<PreferenceStore> m_preferences;
    KelvaraProject m_project;
    std::optional<qint64> m_nodeId;
    QString m_scopeLabel;
    State m_state = State::working;
    CuttingPlan m_plan;
    double m_settingsKerfMm = 0; // as the settings hold it; the plan's is whole millimetres
    bool m_started = false;
    bool m_cancelRequested = false;
    int m_generation = 0;

    DesktopPageFrame* m_frame = nullptr;
    QStackedWidget* m_views = nullptr;
    QWidget* m_workingView = nullptr;
    QLabel* m_progress = nullptr;
    QAbstractButton* m_cancel = nullptr;
    QWidget* m_messageView = nullptr;
    QLabel* m_messageText = nullptr;
    QAbstractButton* m_again = nullptr;
    QWidget* m_planView = nullptr;
    QVBoxLayout* m_sections = nullptr;

    QThread* m_thread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_stop;
};

} // namespace kelvara
