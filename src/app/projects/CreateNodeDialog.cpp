/*
 * Asks for a section name in an overlay dialog, either blank for a new node or filled in for a
 * rename; a non-empty initial value marks a rename and chooses the header and button icons. Return
 * in the field and the confirm button both go through submit, which finishes only with a non-blank
 * name. ask returns the trimmed name, or nothing when the dialog is cancelled or the answer is
 * blank. When a DialogSeam is active, ask takes the answer from it and shows no dialog.
 */
#include "app/projects/CreateNodeDialog.h"

#include "app/projects/ProjectTreeIcons.h"
#include "app/widgets/AppIcon.h"
#include "app/widgets/DialogSeam.h"
#include "app/widgets/KitLineEdit.h"
#include "app/widgets/KitStyle.h"
#include "core/model/ProjectRules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvara {

using KelvaraTheme::argb;

namespace {
// The same text labels the confirm button and goes in the seam's request, so both name the same
// action.
const QString kConfirm = QStringLiteral("تأیید");
}

CreateNodeDialog::CreateNodeDialog(QWidget* context, const QString& title, const QString& initialValue,
                                   const QString& subtitle)
    : OverlayDialog(context, 0.45)
    , m_rename(!initialValue.isEmpty())
{
    setObjectName(QStringLiteral("createNodeDialog"));
    auto* layout = new QVBoxLayout(panel());
    layout->setContentsMargins(22, 22, 22, 20);
    layout->setSpacing(0);
    // The header shows the "edit" icon for a rename and the "tree" icon for a new node.
    layout->addWidget(dialogHeader(m_rename ? QStringLiteral("edit") : QStringLiteral("tree"),
                                   KitStyle::navy(), KitStyle::tileBlue(), title, subtitle, panel()));
    layout->addSpacing(18);

    auto* label = new QLabel(QStringLiteral("نام بخش *"), panel());
    label->setObjectName(QStringLiteral("fieldLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setFont(KitStyle::font(13, QFont::Bold));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(KitStyle::css(KitStyle::navy())));
    layout->addWidget(label);
    layout->addSpacing(6);

    m_field = new KitLineEdit(initialValue, panel());
    m_field->setObjectName(QStringLiteral("nameField"));
    m_field->setAccessibleName(QStringLiteral("نام بخش"));
    m_field->setPlaceholderText(QStringLiteral("مثلاً فونداسیون"));
    // What the store takes; an older, longer name shows cut to it, in front of the user who renames.
    m_field->setMaxLength(ProjectRules::kNodeNameMaxLength);
    m_field->setLayoutDirection(Qt::RightToLeft);
    m_field->setFont(KitStyle::font(14));
    m_field->setMinimumHeight(44);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: %1; border: 1px solid %2;"
                                          " border-radius: 12px; padding: 6px 12px;"
                                          " selection-background-color: %3; }"
                                          "QLineEdit:focus { border: 2px solid %3; padding: 5px 11px; }")
                               .arg(KitStyle::css(KitStyle::ink()), KitStyle::css(argb(0xFFDCE5EF)),
                                    KitStyle::css(KitStyle::teal())));
    // The whole initial name is selected, so typing replaces it instead of adding to it.
    m_field->selectAll();
    // Return and the confirm button both lead to submit, so both apply the same blank check.
    connect(m_field, &QLineEdit::returnPressed, this, &CreateNodeDialog::submit);
    layout->addWidget(m_field);
    layout->addSpacing(20);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    QPushButton* cancel =
        KitStyle::button(QStringLiteral("انصراف"), KitStyle::ButtonKind::outlined, KitStyle::navy(), panel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Cancel rejects the dialog, and ask then returns nothing.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_confirm = KitStyle::button(kConfirm, KitStyle::ButtonKind::filled, KitStyle::navy(), panel());
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    // The confirm icon is a check when renaming and a plus when creating.
    m_confirm->setIcon(m_rename ? ProjectTreeIcons::icon(QStringLiteral("check"), 18, Qt::white)
                                : AppIcon::icon(QStringLiteral("plus"), 18, Qt::white));
    m_confirm->setIconSize(QSize(18, 18));
    connect(m_confirm, &QPushButton::clicked, this, &CreateNodeDialog::submit);
    buttons->addWidget(cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);
    m_field->setFocus(Qt::OtherFocusReason);
}

void CreateNodeDialog::showEvent(QShowEvent* event)
{
    OverlayDialog::showEvent(event);
    // Focus is set again each time the dialog shows, so the field holds focus when it appears.
    m_field->setFocus(Qt::OtherFocusReason);
}

void CreateNodeDialog::submit()
{
    const QString name = m_field->text().trimmed();
    // A blank or whitespace-only name does nothing and leaves the dialog open. Otherwise the
    // trimmed name becomes the answer.
    if (!name.isEmpty())
        finish(name);
}

std::optional<QString> CreateNodeDialog::ask(QWidget* context, const QString& title,
                                             const QString& initialValue, const QString& subtitle)
{
    // With a seam active, it takes the request and returns the answer, and no dialog is built.
    if (DialogSeam* seam = DialogSeam::active()) {
        const std::optional<QVariant> answer =
            seam->take({DialogKind::text, title, initialValue, kConfirm, {}});
        // A missing answer and a blank one both become nullopt, the same as in the dialog path
        // below.
        const QString name = answer ? answer->toString().trimmed() : QString();
        return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    }
    const std::optional<QVariant> answer =
        OverlayDialog::run(new CreateNodeDialog(context, title, initialValue, subtitle));
    if (!answer)
        return std::nullopt;
    // The answer is trimmed again, so both paths return names without surrounding spaces.
    const QString name = answer->toString().trimmed();
    return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
}

} // namespace kelvara
