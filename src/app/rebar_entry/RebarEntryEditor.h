#pragma once

#include "core/rebar/RebarEntryRow.h"

#include <QWidget>
#include <array>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace kelvara {

class RebarShapeSketch;
class TextBlock;

// The editor card of the selected row: usage, shape with its lettered dimensions and sketch,
// diameter, spacing and count, and the row's live results. Holds a copy of the row and reports
// every change the user makes; with no row it shows a placeholder. Enter moves to the next field.
class RebarEntryEditor : public QWidget {
    Q_OBJECT
public:
    explicit RebarEntryEditor(QWidget* parent = nullptr);

    // Shows `row` at `position` (from 0) in the list, or the placeholder for nullptr.
    void setRow(const RebarEntryRow* row, int position);
    bool hasRow() const { return m_hasRow; }
    const RebarEntryRow& row() const { return m_row; }
    // While saving the menus and the delete button are disabled.
    void setSaving(bool saving);

    // The first field, for the focus of a new row.
    QLineEdit* usageField() const { return m_usage; }
    QComboBox* shapeMenu() const { return m_shape; }
    // "A" to "I"; for an "other" bar A is the unit length.
    QLineEdit* letterField(const QString& letter) const;
    QLineEdit* otherNameField() const { return m_otherName; }
    QComboBox* diameterMenu() const { return m_diameter; }
    QLineEdit* spacingField() const { return m_spacing; }
    QLineEdit* quantityField() const { return m_quantity; }
    QToolButton* deleteButton() const { return m_delete; }
    RebarShapeSketch* sketch() const { return m_sketch; }
    // The fields in the order Tab and Enter walk them, visible ones only.
    QList<QWidget*> fieldChain() const;

    QString headingText() const;
    QString cutLengthText() const;
    QString missingText() const; // empty when nothing is missing
    QString invalidText() const; // empty when every dimension reads as a number
    QString spliceText() const;  // empty up to the 12 m stock bar
    QString unitLengthText() const;
    QString totalLengthText() const;
    QString weightText() const;

    static const QString kPlaceholder;

Q_SIGNALS:
    void rowEdited(const RebarEntryRow& row);
    void deleteRequested();
    // Enter in the last field of the row.
    void rowFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildForm();
    QLineEdit* makeField(const QString& label, const QString& hint, QWidget*& box,
                         QLabel** labelOut = nullptr);
    void fillDiameters(std::optional<int> diameter);
    void placeDimensionFields();
    void refreshResults();
    void edited();

    RebarEntryRow m_row;
    bool m_hasRow = false;
    bool m_loading = false;
    bool m_saving = false;

    QStackedWidget* m_stack = nullptr;
    TextBlock* m_heading = nullptr;
    QToolButton* m_delete = nullptr;
    QLineEdit* m_usage = nullptr;
    QComboBox* m_shape = nullptr;
    QLineEdit* m_otherName = nullptr;
    QWidget* m_otherNameBox = nullptr;
    std::array<QLineEdit*, 9> m_letters{};
    std::array<QWidget*, 9> m_letterBoxes{};
    std::array<QLabel*, 9> m_letterLabels{};
    QGridLayout* m_dimensionGrid = nullptr;
    RebarShapeSketch* m_sketch = nullptr;
    QLabel* m_cutLength = nullptr;
    QLabel* m_missing = nullptr;
    QLabel* m_invalid = nullptr;
    QLabel* m_splice = nullptr;
    QComboBox* m_diameter = nullptr;
    QLineEdit* m_spacing = nullptr;
    QLineEdit* m_quantity = nullptr;
    QLabel* m_unitLength = nullptr;
    QLabel* m_totalLength = nullptr;
    QLabel* m_weight = nullptr;
};

} // namespace kelvara
