#pragma once

#include "core/model/KelvaraProject.h"
#include "core/model/KelvaraProjectNode.h"
#include "core/repo/LayerRepository.h"
#include "core/repo/RebarRepository.h"

#include <QWidget>
#include <optional>
#include <vector>

class QAbstractButton;
class QBoxLayout;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTableView;
class QVBoxLayout;

namespace kelvara {

class BusyIndicator;
class DesktopPageFrame;
class DesktopPanel;
class KelvaraDatabase;
class RebarDiameterSummary;
class RebarEntryEditor;
class RebarEntryTableModel;
class RebarEntryTotalsBar;
struct RebarEntryRow;

// Rebar entry for one project: pick a node of its tree, edit that node's rows in the table and the
// editor card beside it, save them all at once. Totals and a per-diameter summary follow every
// keystroke. Leaving a node with unsaved rows (another node, refresh, back) asks first. A save
// writes the node's rows in one transaction: it stores everything or nothing.
class KelvaraRebarEntryScreen : public QWidget {
    Q_OBJECT
public:
    explicit KelvaraRebarEntryScreen(const KelvaraProject& project, QWidget* parent = nullptr);
    // Over an explicit database (tests, benchmarks).
    KelvaraRebarEntryScreen(const KelvaraProject& project, KelvaraDatabase& database,
                            QWidget* parent = nullptr);
    ~KelvaraRebarEntryScreen() override;

    const KelvaraProject& project() const { return m_project; }
    // The project's nodes in tree order: depth first, siblings by sort order, then id.
    const std::vector<KelvaraProjectNode>& nodes() const { return m_nodes; }
    std::optional<qint64> selectedNodeId() const { return m_selectedNodeId; }
    // The names from the top-level ancestor down to the node, joined with " ← ".
    QString nodePath(const KelvaraProjectNode& node) const;
    // The selected node's rows were changed since they were read.
    bool isDirty() const { return m_dirty; }
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    // The selected node's stored rows could not be read; nothing is saved over it.
    bool rowsUnreadable() const { return m_rowsUnreadable; }
    // The row open in the editor, -1 for none.
    int selectedRow() const { return m_selectedRow; }
    bool isWideLayout() const { return m_wide; }

    DesktopPageFrame* frame() const { return m_frame; }
    RebarEntryTableModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }
    RebarEntryEditor* editor() const { return m_editor; }
    RebarEntryTotalsBar* totalsBar() const { return m_totals; }
    RebarDiameterSummary* summary() const { return m_summary; }
    QComboBox* nodeMenu() const { return m_nodeMenu; }
    QPushButton* addRowButton() const { return m_addRow; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* reportButton() const { return m_report; }
    QAbstractButton* refreshButton() const { return m_refresh; }

    static constexpr int kWideFrom = 1080;
    static constexpr int kEditorWidth = 440;
    static constexpr int kMaxContentWidth = 1380;

public Q_SLOTS:
    // Reads the nodes and the selected node's rows again, asking first about unsaved rows.
    void reload();
    // Opens another node, asking first about unsaved rows. False when the user stayed.
    bool selectNode(qint64 nodeId);
    void selectRow(int index);
    void selectNextRow();
    void selectPreviousRow();
    void addRow();
    // Unsaved rows go at once; a stored row after a confirmation, from the store too.
    void removeRow(int index);
    void removeSelectedRow();
    // Checks and stores every row of the node. False when nothing was stored.
    bool saveRows();
    // The selected rows (or the row in the editor) as tab-separated text with a header.
    void copySelectedRows();
    // Tab-separated lines become new unsaved rows, all or none: the program's own copied rows as they
    // were, spreadsheet lines (usage, diameter, count, length in cm, spacing) as straight bars. False when
    // the text was refused (the message names the first bad line).
    bool pasteRows(const QString& text);
    void pasteFromClipboard();
    // Back, asking first about unsaved rows.
    void goBack();

Q_SIGNALS:
    // After the rows of a node were read (or failed to be).
    void rowsLoaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* buildContent();
    QWidget* buildTopSelector();
    QWidget* buildRowsTablePanel();
    QWidget* buildEditorPanel();
    QWidget* buildNoNodes();
    void addShortcuts();
    void loadNodes();
    // Reads the node's stored rows into the table, with one new row after them.
    void loadRows(qint64 nodeId);
    // Whether the selected node may be left; asks about unsaved rows.
    bool confirmLeave();
    void markDirty();
    void refreshTotals();
    void rowEdited(const RebarEntryRow& row);
    void currentRowChanged(int row);
    void setLoading(bool loading);
    void setSaving(bool saving);
    void updateActions();
    void updateLayoutMode();
    void showTableMenu(const QPoint& position);
    void openReport();
    void showError(const QString& text);
    void showSuccess(const QString& text);

    KelvaraDatabase& m_database;
    KelvaraProject m_project;
    LayerRepository m_nodeRepository;
    RebarRepository m_rebarRepository;
    std::vector<KelvaraProjectNode> m_nodes;
    std::optional<qint64> m_selectedNodeId;
    int m_selectedRow = -1;
    bool m_dirty = false;
    bool m_loading = true;
    bool m_saving = false;
    bool m_rowsUnreadable = false;
    bool m_wide = true;
    // A message from before the screen had a window of its own.
    std::optional<std::pair<QString, bool>> m_pendingMessage;

    RebarEntryTableModel* m_model = nullptr;
    DesktopPageFrame* m_frame = nullptr;
    QStackedWidget* m_pages = nullptr;
    QComboBox* m_nodeMenu = nullptr;
    QTableView* m_table = nullptr;
    QStackedWidget* m_tableStack = nullptr;
    RebarEntryEditor* m_editor = nullptr;
    RebarEntryTotalsBar* m_totals = nullptr;
    RebarDiameterSummary* m_summary = nullptr;
    QPushButton* m_addRow = nullptr;
    QPushButton* m_save = nullptr;
    BusyIndicator* m_saveBusy = nullptr;
    QPushButton* m_report = nullptr;
    QAbstractButton* m_refresh = nullptr;
    QWidget* m_content = nullptr;
    QBoxLayout* m_columns = nullptr;
    QScrollArea* m_mainScroll = nullptr;
    QVBoxLayout* m_mainColumn = nullptr;
    QScrollArea* m_editorScroll = nullptr;
    QWidget* m_editorPanel = nullptr;
    QWidget* m_tablePanel = nullptr;
};

} // namespace kelvara
