#pragma once

#include "app/widgets/OverlayDialog.h"

#include <QString>

namespace kelvara {

enum class UnsavedDecision { cancel, discard, save };

// Asks what to do with a node's unsaved rows before leaving it: "انصراف", "نادیده گرفتن" or, emphasised,
// "ذخیره". A click outside or Escape is "انصراف".
class UnsavedChangesDialog : public OverlayDialog {
    Q_OBJECT
public:
    explicit UnsavedChangesDialog(QWidget* context);

    // An active DialogSeam answers instead (kind choice, the three decisions as the strings "cancel",
    // "discard" and "save").
    static UnsavedDecision ask(QWidget* context);

    static const QString kTitle;
    static const QString kText;
};

} // namespace kelvara
