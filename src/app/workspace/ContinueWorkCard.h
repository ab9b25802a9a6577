#pragma once

#include "core/workspace/WorkspaceRecords.h"

#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace kelvara {

// The project offered for continuing work, with its node path, figures and the resume button; or,
// without projects, the invitation to create the first one.
class ContinueWorkCard : public QWidget {
    Q_OBJECT
public:
    ContinueWorkCard(std::function<void()> resume, std::function<void()> newProject,
                     QWidget* parent = nullptr);

    void setEntry(const std::optional<WorkspaceContinue>& entry, bool loaded);
    // "ادامه ورود میلگرد" or "ایجاد پروژه جدید", whichever is shown.
    QPushButton* actionButton() const { return m_action; }
    // The texts of the body, in reading order (for tests and screen readers).
    QStringList texts() const;

private:
    std::function<void()> m_resume;
    std::function<void()> m_newProject;
    std::optional<WorkspaceContinue> m_entry;
    bool m_loaded = false;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_column = nullptr;
    QPushButton* m_action = nullptr;
};

// The decorative bar sketch of the continue card: a U bar with "C=120" in a dashed frame.
class SchemaSketch : public QWidget {
    Q_OBJECT
public:
    explicit SchemaSketch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(240, kHeight); }
    static constexpr int kHeight = 118;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kelvara
