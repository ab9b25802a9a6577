#pragma once

#include "app/widgets/OverlayDialog.h"
#include "core/model/WorkspaceProject.h"

#include <QList>
#include <optional>

class QListWidget;

namespace kelvara {

// All projects found for a search; clicking one closes the dialog with it, "بستن" with nothing.
class SearchResultsDialog : public OverlayDialog {
    Q_OBJECT
public:
    SearchResultsDialog(QWidget* context, const QString& query, const QList<WorkspaceProject>& results);

    // The results list; nullptr when nothing was found.
    QListWidget* resultList() const { return m_list; }
    // Shows the dialog and returns the chosen project's id.
    static std::optional<qint64> ask(QWidget* context, const QString& query,
                                     const QList<WorkspaceProject>& results);

private:
    QListWidget* m_list = nullptr;
};

} // namespace kelvara
