#pragma once

#include "core/model/WorkspaceProject.h"

#include <QFrame>
#include <QList>
#include <QListWidget>
#include <QPointer>
#include <functional>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace kelvara {

// The dashboard's search field with its suggestion list, clear icon and "جست‌وجو" button.
// Typing reports every change; choosing a suggestion (click or Enter) clears the field and reports
// the project; the button opens all results.
class WorkspaceSearchBox : public QFrame {
    Q_OBJECT
public:
    struct Commands {
        std::function<void(const QString&)> queryChanged;
        std::function<QList<WorkspaceProject>(const QString&)> suggestions;
        std::function<void(const QString&)> showAll; // the trimmed, non-empty text
        std::function<void(qint64)> chosen;
    };
    WorkspaceSearchBox(const QString& text, Commands commands, QWidget* parent = nullptr);
    ~WorkspaceSearchBox() override;

    QLineEdit* field() const { return m_field; }
    QToolButton* clearButton() const { return m_clear; }
    QPushButton* searchButton() const { return m_search; }
    // The suggestion list (a child of the window, over the dashboard); hidden when closed.
    QListWidget* suggestionList() const { return m_list; }
    bool suggestionsShown() const;
    QList<WorkspaceProject> suggestedProjects() const { return m_suggested; }

    // Clears the field and the query without choosing anything.
    void clear();
    void runSearch();

    static constexpr int kWidth = 430;
    static constexpr int kHeight = 46;
    static constexpr int kListMaxHeight = 360;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void textChanged(const QString& text);
    void updateSuggestions();
    void placeList();
    void closeList();
    void choose(int row);

    Commands m_commands;
    QLineEdit* m_field = nullptr;
    QToolButton* m_clear = nullptr;
    QPushButton* m_search = nullptr;
    // Owned by the window, so it can float over the dashboard.
    QPointer<QListWidget> m_list;
    QList<WorkspaceProject> m_suggested;
};

} // namespace kelvara
