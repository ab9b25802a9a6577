/*
 * Asks what to do with a node's unsaved rows before leaving it, and turns the answer into an
 * UnsavedDecision. The constructor lays out a header, the message and three buttons on the overlay
 * panel; each button finishes the dialog with its own answer string. ask either hands the same
 * title, text and answer strings to an active DialogSeam or runs the overlay. Both paths read the
 * answer through decision, so a missing answer or any unknown string counts as cancel.
 */
#include "app/rebar_entry/UnsavedChangesDialog.h"

#include "app/widgets/DialogSeam.h"
#include "app/widgets/KitStyle.h"
#include "app/widgets/TextBlock.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvara {

using KelvaraTheme::argb;

const QString UnsavedChangesDialog::kTitle = QStringLiteral("اطلاعات ذخیره نشده");
// clang-format off
const QString UnsavedChangesDialog::kText =
    QStringLiteral("برای زیرشاخه جاری تغییراتی ذخیره نشده است. قبل از جابه‌جایی چه کاری انجام شود؟");
// clang-format on

namespace {

// These three strings are the only answers exchanged with the overlay and the seam. decision
// compares against them, so the button handlers and the seam's choice list must use exactly these
// values.
const QString kCancel = QStringLiteral("cancel");
const QString kDiscard = QStringLiteral("discard");
const QString kSave = QStringLiteral("save");

UnsavedDecision decision(const QVariant& answer)
{
    const QString value = answer.toString();
    if (value == kSave)
        return UnsavedDecision::save;
    if (value == kDiscard)
        return UnsavedDecision::discard;
    return UnsavedDecision::cancel;
}

} // namespace

UnsavedChangesDialog::UnsavedChangesDialog(QWidget* context)
    : OverlayDialog(context, 0.45)
{
    setObjectName(QStringLiteral("unsavedChangesDialog"));
    // Width is capped at 460 while height is left free, so a longer message grows the panel
    // downward.
    setPanelMaximumSize(QSize(460, QWIDGETSIZE_MAX));
    auto* layout = new QVBoxLayout(panel());
    layout->setContentsMargins(22, 22, 22, 20);
    layout->setSpacing(0);
    QColor tint = argb(0xFFB66A09);
    tint.setAlphaF(0.12);
    layout->addWidget(
        dialogHeader(QStringLiteral("file"), argb(0xFFB66A09), tint, kTitle, QString(), panel()));
    layout->addSpacing(16);

    auto* text = new TextBlock(kText, KitStyle::font(13), argb(0xFF334155), panel());
    text->setObjectName(QStringLiteral("message"));
    text->setLineHeight(1.9);
    layout->addWidget(text);
    layout->addSpacing(20);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    QPushButton* cancel =
        KitStyle::button(QStringLiteral("انصراف"), KitStyle::ButtonKind::text, KitStyle::ink(), panel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QPushButton::clicked, this, [this] { finish(kCancel); });
    QPushButton* discard = KitStyle::button(QStringLiteral("نادیده گرفتن"), KitStyle::ButtonKind::outlined,
                                            KitStyle::danger(), panel());
    discard->setObjectName(QStringLiteral("discardButton"));
    connect(discard, &QPushButton::clicked, this, [this] { finish(kDiscard); });
    QPushButton* save =
        KitStyle::button(QStringLiteral("ذخیره"), KitStyle::ButtonKind::filled, KitStyle::navy(), panel());
    save->setObjectName(QStringLiteral("saveButton"));
    connect(save, &QPushButton::clicked, this, [this] { finish(kSave); });
    buttons->addWidget(cancel);
    buttons->addWidget(discard);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    // The safe answer has the focus.
    save->setFocus(Qt::OtherFocusReason);
}

UnsavedDecision UnsavedChangesDialog::ask(QWidget* context)
{
    if (DialogSeam* seam = DialogSeam::active()) {
        // The seam is given the same title and text as the overlay, and the three answers in the
        // buttons' order. Its answer is read by the same decision function as a click.
        const std::optional<QVariant> answer =
            seam->take({DialogKind::choice, kTitle, kText, QString(), {kCancel, kDiscard, kSave}});
        return answer ? decision(*answer) : UnsavedDecision::cancel;
    }
    const std::optional<QVariant> answer = OverlayDialog::run(new UnsavedChangesDialog(context));
    return answer ? decision(*answer) : UnsavedDecision::cancel;
}

} // namespace kelvara
