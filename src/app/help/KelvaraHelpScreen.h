#pragma once

#include "app/help/HelpTopic.h"

#include <QList>
#include <QWidget>
#include <optional>

class QGridLayout;
class QLineEdit;
class QListWidget;
class QScrollArea;
class QVBoxLayout;

namespace kelvara {

class DesktopPageFrame;

// The built-in manual: the seven topics in a list that a search field narrows, and a reading pane
// for the chosen topic. Holds no data of its own and changes nothing.
class KelvaraHelpScreen : public QWidget {
    Q_OBJECT
public:
    explicit KelvaraHelpScreen(QWidget* parent = nullptr);
    ~KelvaraHelpScreen() override;

    // The topics that match the current search text.
    QList<HelpTopic> visibleTopics() const;
    int selectedIndex() const { return m_selectedIndex; }
    // The topic in the reading pane: the one at selectedIndex, or the last visible one when the
    // index lies beyond the end; nothing when no topic is visible.
    std::optional<HelpTopic> chosenTopic() const;
    // Chooses the topic at `index` of the visible list, as a click on it does.
    void selectTopic(int index);

    QLineEdit* searchField() const { return m_search; }
    QListWidget* topicList() const { return m_list; }
    QWidget* readingPane() const { return m_pane; }
    // The texts of the reading pane, in reading order (title, body, headings, steps, notes).
    QStringList paneTexts() const;
    DesktopPageFrame* frame() const { return m_frame; }
    bool isWideLayout() const { return m_wide; }

    static constexpr int kWideLayoutMinWidth = 900;
    static constexpr int kMaxContentWidth = 1180;
    static constexpr int kListWidth = 310;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void searchChanged();
    void rebuildList();
    void rebuildContent();
    void arrange(int width);
    void fitPage();

    int m_selectedIndex = 0;
    bool m_wide = true;
    bool m_rebuilding = false;

    DesktopPageFrame* m_frame = nullptr;
    QScrollArea* m_scroll = nullptr;
    QGridLayout* m_columns = nullptr;
    QWidget* m_listPanel = nullptr;
    QWidget* m_panePanel = nullptr;
    QLineEdit* m_search = nullptr;
    QListWidget* m_list = nullptr;
    QWidget* m_pane = nullptr;
    QVBoxLayout* m_paneLayout = nullptr;
};

} // namespace kelvara
