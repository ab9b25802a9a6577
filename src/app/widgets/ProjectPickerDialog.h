#pragma once

#include "core/model/WorkspaceProject.h"

#include <QList>
#include <QString>
#include <optional>

class QWidget;

namespace kelvara {

// Lets the user pick one of `projects` (in the given order) with a search over name and employer.
// Returns the chosen project's id, or nothing for "انصراف", Escape or a click outside. `icon` is an
// AppIcon name shown in the header.
std::optional<qint64> showProjectPickerDialog(QWidget* context, const QString& icon,
                                              const QList<WorkspaceProject>& projects,
                                              const QString& subtitle, const QString& title);

} // namespace kelvara
