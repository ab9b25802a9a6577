#pragma once

#include "core/model/KelvaraProject.h"
#include "core/model/ProjectRules.h"
#include "core/repo/ProjectRepository.h"

#include <QWidget>
#include <optional>

class QGridLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace kelvara {

class BusyIndicator;
class DesktopPageFrame;
class KelvaraDatabase;
class TextBlock;

// The form that creates a project, or edits the contract data of one that has an id. On a
// successful save it emits `saved` with the project as stored and closes itself; leaving it any
// other way returns nothing.
class KelvaraProjectCreateScreen : public QWidget {
    Q_OBJECT
public:
    explicit KelvaraProjectCreateScreen(std::optional<KelvaraProject> project = std::nullopt,
                                        QWidget* parent = nullptr);
    // Over an explicit database (tests, benchmarks).
    KelvaraProjectCreateScreen(std::optional<KelvaraProject> project, KelvaraDatabase& database,
                               QWidget* parent = nullptr);
    ~KelvaraProjectCreateScreen() override;

    using Field = ProjectRules::ProjectField;

    bool isEditing() const;
    bool isSaving() const { return m_saving; }
    bool isWideLayout() const { return m_wide; }
    // The project as stored by the last successful save.
    const std::optional<KelvaraProject>& result() const { return m_result; }

    QLineEdit* field(Field field) const;
    // The message under the name field; empty while the name is valid.
    QString nameError() const;
    // The message under a field; empty while its value is valid.
    QString fieldError(Field field) const;
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    DesktopPageFrame* frame() const { return m_frame; }
    QString previewText() const;
    QWidget* formPanel() const { return m_formPanel; }
    QWidget* previewPanel() const { return m_previewPanel; }

    // Validates, stores and, when the project reads back, closes the form with it.
    void save();
    // True while any field differs from what the form opened with.
    bool hasChanges() const;
    // Leaves without a result; with changes, only after the user chose to discard them.
    void cancel();

    // At least this much room across puts the preview beside the form.
    static constexpr int kWideLayoutMinWidth = 980;

Q_SIGNALS:
    void saved(const KelvaraProject& project);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* buildForm();
    QLayout* buildSide();
    QWidget* makeField(Field field, const QString& label, const QString& hint, const QString& icon,
                       const QString& text);
    KelvaraProject enteredProject() const;
    bool validate();
    void setSaving(bool saving);
    void updatePreview();
    void arrange(int width);

    std::optional<KelvaraProject> m_project;
    ProjectRepository m_repository;
    std::optional<KelvaraProject> m_result;
    bool m_saving = false;
    bool m_wide = true;
    bool m_validated = false;

    DesktopPageFrame* m_frame = nullptr;
    QScrollArea* m_scroll = nullptr;
    QGridLayout* m_columns = nullptr;
    QWidget* m_formPanel = nullptr;
    QLayout* m_side = nullptr;
    QWidget* m_previewPanel = nullptr;
    QLineEdit* m_fields[7] = {};
    QLabel* m_errors[7] = {};
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    BusyIndicator* m_saveBusy = nullptr;
    TextBlock* m_preview = nullptr;
};

} // namespace kelvara
