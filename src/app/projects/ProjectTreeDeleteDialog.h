#pragma once

#include "app/widgets/OverlayDialog.h"

#include <QString>
#include <optional>

namespace kelvara {

// Confirms deleting a node: the header "حذف بخش" over "تأیید عملیات حذف", the node's name (at most two
// lines), the question and a warning that the whole subtree goes with it. "انصراف" gives false, the red
// "حذف بخش" true, a click outside or Escape nothing.
class ProjectTreeDeleteDialog : public OverlayDialog {
    Q_OBJECT
public:
    ProjectTreeDeleteDialog(QWidget* context, const QString& nodeName);

    // An active DialogSeam answers instead (kind confirm, title "حذف بخش", the node's name as text).
    static std::optional<bool> ask(QWidget* context, const QString& nodeName);
};

} // namespace kelvara
