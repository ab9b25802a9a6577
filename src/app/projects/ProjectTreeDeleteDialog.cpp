/*
 * Builds and runs the delete confirmation as an overlay panel: a danger-tinted header, the node's
 * name, the question, a boxed warning and a row with cancel and confirm buttons. The constructor
 * lays out the panel and wires each button to finish with false or true. ask either takes the
 * answer from an active DialogSeam or runs the dialog through OverlayDialog::run. In both cases an
 * absent answer becomes nullopt and any other answer its bool value. One title string serves as
 * the header title, the confirm button's label and the seam request's title.
 */
#include "app/projects/ProjectTreeDeleteDialog.h"

#include "app/projects/ProjectTreeIcons.h"
#include "app/widgets/DialogSeam.h"
#include "app/widgets/KitStyle.h"
#include "app/widgets/TextBlock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvara {

using KelvaraTheme::argb;

namespace {
// Shared by the header, the confirm button and the seam request, so all three always show the same
// words.
const QString kTitle = QStringLiteral("حذف بخش");
}

ProjectTreeDeleteDialog::ProjectTreeDeleteDialog(QWidget* context, const QString& nodeName)
    : OverlayDialog(context, 0.45)
{
    setObjectName(QStringLiteral("deleteNodeDialog"));
    // The panel is capped at 440 pixels wide with no height limit, so a long name or question
    // wraps instead of widening the panel.
    setPanelMaximumSize(QSize(440, QWIDGETSIZE_MAX));
    auto* layout = new QVBoxLayout(panel());
    layout->setContentsMargins(22, 22, 22, 20);
    layout->setSpacing(0);
    // The header's icon tile uses the danger colour at 10% opacity behind the icon drawn in the
    // full colour.
    QColor tint = KitStyle::danger();
    tint.setAlphaF(0.10);
    layout->addWidget(dialogHeader(QStringLiteral("trash"), KitStyle::danger(), tint, kTitle,
                                   QStringLiteral("تأیید عملیات حذف"), panel()));
    layout->addSpacing(18);

    auto* name = new TextBlock(nodeName, KitStyle::font(15, QFont::Bold), KitStyle::ink(), panel());
    name->setObjectName(QStringLiteral("nodeName"));
    // A long name stops at two lines so the question and the warning below it keep their place.
    name->setMaxLines(2);
    layout->addWidget(name);
    layout->addSpacing(6);

    auto* question = new TextBlock(QStringLiteral("آیا مطمئن هستید که می‌خواهید این بخش را حذف کنید؟"),
                                   KitStyle::font(13), argb(0xFF334155), panel());
    question->setObjectName(QStringLiteral("question"));
    question->setLineHeight(1.8);
    layout->addWidget(question);
    layout->addSpacing(12);

    auto* warning = new QWidget(panel());
    warning->setObjectName(QStringLiteral("warningBox"));
    // A plain QWidget paints its style-sheet background and border only with WA_StyledBackground.
    // The #warningBox selector keeps the rule from reaching the icon and text inside.
    warning->setAttribute(Qt::WA_StyledBackground);
    warning->setStyleSheet(
        QStringLiteral("#warningBox { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(KitStyle::css(argb(0xFFFFF5E6)), KitStyle::css(argb(0xFFF3D3A4))));
    auto* warningRow = new QHBoxLayout(warning);
    warningRow->setContentsMargins(12, 10, 12, 10);
    warningRow->setSpacing(10);
    auto* icon = new QLabel(warning);
    // Rendered at the panel's device pixel ratio so the 20 pixel icon stays sharp on dense
    // screens; the fixed size matches the pixmap's logical size.
    icon->setPixmap(
        ProjectTreeIcons::pixmap(QStringLiteral("warning"), 20, argb(0xFFB66A09), devicePixelRatioF()));
    icon->setFixedSize(20, 20);
    // AlignTop keeps the icon beside the first line when the warning wraps onto more lines.
    warningRow->addWidget(icon, 0, Qt::AlignTop);
    auto* warningText = new TextBlock(
        QStringLiteral("تمام زیرشاخه‌های این بخش نیز حذف خواهند شد و این عملیات قابل بازگشت نیست."),
        KitStyle::font(12.5, QFont::Medium), argb(0xFF8A4B08), warning);
    warningText->setObjectName(QStringLiteral("warningText"));
    warningText->setLineHeight(1.7);
    // Stretch 1 gives the text all the width left after the icon.
    warningRow->addWidget(warningText, 1);
    layout->addWidget(warning);
    layout->addSpacing(20);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // The leading stretch pushes both buttons to the end side of the row.
    buttons->addStretch(1);
    QPushButton* cancel =
        KitStyle::button(QStringLiteral("انصراف"), KitStyle::ButtonKind::outlined, KitStyle::ink(), panel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // finish(false) is the explicit no. A dismissal without either button leaves no value at all,
    // which ask keeps apart from false.
    connect(cancel, &QPushButton::clicked, this, [this] { finish(false); });
    QPushButton* confirm =
        KitStyle::button(kTitle, KitStyle::ButtonKind::filled, KitStyle::danger(), panel());
    confirm->setObjectName(QStringLiteral("confirmButton"));
    connect(confirm, &QPushButton::clicked, this, [this] { finish(true); });
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    // Nothing is preselected: Enter alone must not delete.
    cancel->setFocus(Qt::OtherFocusReason);
}

std::optional<bool> ProjectTreeDeleteDialog::ask(QWidget* context, const QString& nodeName)
{
    // With a seam active no widget is created. The request carries the kind, the title, the node's
    // name as text and the confirm label, and the seam's answer is converted with toBool just like
    // the dialog's.
    if (DialogSeam* seam = DialogSeam::active()) {
        const std::optional<QVariant> answer =
            seam->take({DialogKind::confirm, kTitle, nodeName, kTitle, {}});
        if (!answer)
            return std::nullopt;
        return answer->toBool();
    }
    // An empty optional from run stays nullopt rather than being read as false, so callers can
    // tell a dismissal from a refusal.
    const std::optional<QVariant> answer = OverlayDialog::run(new ProjectTreeDeleteDialog(context, nodeName));
    if (!answer)
        return std::nullopt;
    return answer->toBool();
}

} // namespace kelvara
