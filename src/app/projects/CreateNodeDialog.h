#pragma once

#include "app/widgets/OverlayDialog.h"

#include <QString>
#include <optional>

class QLineEdit;
class QPushButton;

namespace kelvara {

// Asks for the name of a new node, or a new name for one: a field "نام بخش *" with the focus, "انصراف"
// and "تأیید". Enter or "تأیید" closes with the trimmed text when it is not empty; a blank field
// keeps the dialog open without a word. With an initial value it is in rename mode (pencil and check
// instead of tree and plus).
class CreateNodeDialog : public OverlayDialog {
    Q_OBJECT
public:
    CreateNodeDialog(QWidget* context, const QString& title, const QString& initialValue,
                     const QString& subtitle = QString());

    bool isRenameMode() const { return m_rename; }
    QLineEdit* field() const { return m_field; }
    QPushButton* confirmButton() const { return m_confirm; }

    // Shows the dialog and gives the entered name, trimmed and not empty, or nothing when cancelled or
    // dismissed. An active DialogSeam answers instead (kind text, the title, the initial value and
    // "تأیید" as confirm label).
    static std::optional<QString> ask(QWidget* context, const QString& title, const QString& initialValue,
                                      const QString& subtitle = QString());

protected:
    void showEvent(QShowEvent* event) override;

private:
    void submit();

    bool m_rename;
    QLineEdit* m_field;
    QPushButton* m_confirm;
};

} // namespace kelvara
