/*
 * Builds the program's modal overlay dialogs on OverlayDialog panels: choice cards, a text prompt,
 * a destructive confirm and a message. Each public function first checks DialogSeam::active().
 * When a seam is active, no widget is built: the function hands the seam a request of the dialog's
 * kind and turns its answer into the same return type. Otherwise it lays out a header, a body and
 * buttons in the panel through panelLayout. It wires each button either to finish() with an answer
 * value or to reject(), then blocks in OverlayDialog::run. The optional QVariant that run returns
 * is converted back to an index, a text or a bool.
 */
#include "app/widgets/DesktopDialogs.h"

#include "app/widgets/AppIcon.h"
#include "app/widgets/DialogSeam.h"
#include "app/widgets/KitLineEdit.h"
#include "app/widgets/KitStyle.h"
#include "app/widgets/OverlayDialog.h"
#include "app/widgets/TextBlock.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelvara {

using KelvaraTheme::argb;

namespace {

// Label shared by the cancel button of each dialog in this file.
const QString kCancel = QStringLiteral("انصراف");

// One tappable answer of the choice dialog.
class ChoiceCardButton : public KitStyle::KitButton {
public:
    // The card is a single button drawn by paintEvent, with an icon tile beside a title and a
    // wrapping description laid out inside it.
    ChoiceCardButton(const detail::ChoiceCard& card, QWidget* parent)
        : KitStyle::KitButton(parent)
    {
        setObjectName(QStringLiteral("choiceCard"));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // paintEvent draws no text; the visible title is the TextBlock below, while the button's
        // own text holds the same title for code that reads text().
        setText(card.title);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);

        auto* tile = new QWidget(this);
        tile->setObjectName(QStringLiteral("choiceTile"));
        tile->setFixedSize(40, 40);
        // WA_StyledBackground makes the style sheet's background and rounded corners paint on this
        // plain QWidget; without it the tile stays unpainted.
        tile->setAttribute(Qt::WA_StyledBackground);
        tile->setStyleSheet(QStringLiteral("#choiceTile { background: %1; border-radius: 12px; }")
                                .arg(KitStyle::css(KitStyle::tileBlue())));
        auto* tileLayout = new QHBoxLayout(tile);
        tileLayout->setContentsMargins(0, 0, 0, 0);
        tileLayout->addWidget(AppIconWidget::symbol(card.icon, 21, KitStyle::navy(), tile), 0,
                              Qt::AlignCenter);
        // AlignTop keeps the tile level with the title when the description wraps onto several
        // lines.
        row->addWidget(tile, 0, Qt::AlignTop);

        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        auto* title = new TextBlock(card.title, KitStyle::font(14, QFont::Bold), KitStyle::ink(), this);
        auto* description = new TextBlock(card.description, KitStyle::font(12), KitStyle::grey(), this);
        description->setLineHeight(1.55);
        column->addWidget(title);
        column->addWidget(description);
        row->addLayout(column, 1);
        // Every child, including the icon inside the tile, ignores the mouse so presses and hover
        // land on the button itself; otherwise a click on the tile or text would go to the child
        // and the card would never emit clicked.
        for (QWidget* child : findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // The size comes from the row layout, so the card is as tall as its content; heightForWidth
    // lets a narrower panel give it more height as the description wraps.
    QSize sizeHint() const override { return layout()->totalSizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Hover, press and a keyboard focus ring all share the same highlighted fill and border.
        const bool hot = underMouse() || isDown() || showsFocusRing();
        QPainterPath shape;
        // Inset by half a pixel so the one-pixel border falls on whole pixels inside the widget
        // instead of being cut in half at its edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        painter.fillPath(shape, hot ? argb(0xFFF4F8FD) : QColor(Qt::white));
        painter.setPen(QPen(hot ? argb(0xFFB9D3F0) : KitStyle::panelBorder(), 1));
        painter.drawPath(shape);
    }
};

// Content goes into the OverlayDialog's panel, not the dialog itself, and every dialog gets the
// same margins with zero spacing, so all gaps come from explicit addSpacing calls.
QVBoxLayout* panelLayout(OverlayDialog* dialog)
{
    auto* layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(22, 22, 22, 20);
    layout->setSpacing(0);
    return layout;
}

} // namespace

namespace detail {

std::optional<qsizetype> showChoiceCards(QWidget* context, const QString& title, const QString& subtitle,
                                         const QList<ChoiceCard>& cards, const QVariantList& values)
{
    // With an active seam the answer is a value, mapped back to its position in values: for values
    // {a, b, c} an answer of b gives 1, while an answer not in the list, or no answer, gives
    // nothing.
    if (DialogSeam* seam = DialogSeam::active()) {
        const std::optional<QVariant> answer =
            seam->take({DialogKind::choice, title, subtitle, QString(), values});
        if (!answer)
            return std::nullopt;
        const qsizetype index = values.indexOf(*answer);
        return index >= 0 ? std::optional<qsizetype>(index) : std::nullopt;
    }

    auto* dialog = new OverlayDialog(context, 0.45);
    QVBoxLayout* layout = panelLayout(dialog);
    layout->addWidget(dialogHeader(QStringLiteral("copy"), KitStyle::navy(), KitStyle::tileBlue(), title,
                                   subtitle, dialog->panel()));
    layout->addSpacing(18);
    for (qsizetype i = 0; i < cards.size(); ++i) {
        auto* card = new ChoiceCardButton(cards[i], dialog->panel());
        // i is captured by value, so each card finishes the dialog with its own index, which comes
        // back from run as the answer read at the end.
        QObject::connect(card, &QAbstractButton::clicked, dialog, [dialog, i] { dialog->finish(i); });
        // The ten-pixel gap goes only between cards, never above the first one.
        if (i > 0)
            layout->addSpacing(10);
        layout->addWidget(card);
    }
    layout->addSpacing(16);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel =
        KitStyle::button(kCancel, KitStyle::ButtonKind::text, KitStyle::navy(), dialog->panel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Cancel rejects instead of finishing with a value, so the result is nothing, the same as a
    // dismissal.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    const std::optional<QVariant> answer = OverlayDialog::run(dialog);
    if (!answer)
        return std::nullopt;
    // The answer is the card index passed to finish; the template caller still checks it against
    // the number of choices.
    return answer->value<qsizetype>();
}

} // namespace detail

namespace {

// Submitting trims; an empty result keeps the dialog open.
class TextDialog : public OverlayDialog {
public:
    // Enter in the field and the confirm button both go through submit, so they follow the same
    // empty-text rule.
    TextDialog(QWidget* context, const QString& confirmLabel, const QString& initialText,
               const DesktopTextDialogTexts& texts)
        : OverlayDialog(context, 0.45)
    {
        QVBoxLayout* layout = panelLayout(this);
        layout->addWidget(dialogHeader(texts.icon, KitStyle::navy(), KitStyle::tileBlue(), texts.title,
                                       QString(), panel()));
        layout->addSpacing(18);

        auto* label = new QLabel(texts.fieldLabel, panel());
        // Plain text, so a label containing markup characters is shown exactly as written.
        label->setTextFormat(Qt::PlainText);
        label->setFont(KitStyle::font(13, QFont::Bold));
        label->setStyleSheet(QStringLiteral("color: %1;").arg(KitStyle::css(KitStyle::navy())));
        layout->addWidget(label);
        layout->addSpacing(6);

        m_field = new KitLineEdit(initialText, panel());
        m_field->setObjectName(QStringLiteral("textField"));
        m_field->setAccessibleName(texts.fieldLabel);
        m_field->setPlaceholderText(texts.hint);
        m_field->setLayoutDirection(Qt::RightToLeft);
        // Right-aligned even while empty, whatever the keyboard's direction.
        m_field->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        m_field->setFont(KitStyle::font(14));
        m_field->setMinimumHeight(44);
        // The focus rule widens the border from 1px to 2px and trims the padding from 6/12 to
        // 5/11, so the text keeps its place (1+6 = 2+5, 1+12 = 2+11) when the field gains focus.
        m_field->setStyleSheet(
            QStringLiteral("QLineEdit { background: white; color: %1; border: 1px solid %2;"
                           " border-radius: 12px; padding: 6px 12px;"
                           " selection-background-color: %3; }"
                           "QLineEdit:focus { border: 2px solid %3; padding: 5px 11px; }")
                .arg(KitStyle::css(KitStyle::ink()), KitStyle::css(argb(0xFFDCE5EF)),
                     KitStyle::css(KitStyle::teal())));
        connect(m_field, &QLineEdit::returnPressed, this, &TextDialog::submit);
        layout->addWidget(m_field);
        layout->addSpacing(20);

        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        buttons->addStretch(1);
        QPushButton* cancel =
            KitStyle::button(kCancel, KitStyle::ButtonKind::outlined, KitStyle::navy(), panel());
        cancel->setObjectName(QStringLiteral("cancelButton"));
        // Cancel rejects and never goes through submit, so it gives nothing whatever the field
        // holds.
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        QPushButton* confirm =
            KitStyle::button(confirmLabel, KitStyle::ButtonKind::filled, KitStyle::navy(), panel());
        confirm->setObjectName(QStringLiteral("confirmButton"));
        connect(confirm, &QPushButton::clicked, this, &TextDialog::submit);
        buttons->addWidget(cancel);
        buttons->addWidget(confirm);
        layout->addLayout(buttons);
        m_field->setFocus(Qt::OtherFocusReason);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        OverlayDialog::showEvent(event);
        // The suggested name is selected, so typing replaces it.
        m_field->setFocus(Qt::OtherFocusReason);
        m_field->selectAll();
    }

private:
    // A blank or spaces-only field makes Enter and confirm do nothing and the dialog stays open;
    // otherwise the trimmed text is the answer, so "  Copy " finishes with "Copy".
    void submit()
    {
        const QString text = m_field->text().trimmed();
        if (!text.isEmpty())
            finish(text);
    }

    QLineEdit* m_field;
};

} // namespace

std::optional<QString> showDesktopTextDialog(QWidget* context, const QString& confirmLabel,
                                             const QString& initialText, const DesktopTextDialogTexts& texts)
{
    // A seam answer gets the same rule as submit: it is trimmed, and an empty result or a missing
    // answer gives nothing.
    if (DialogSeam* seam = DialogSeam::active()) {
        const std::optional<QVariant> answer =
            seam->take({DialogKind::text, texts.title, initialText, confirmLabel, {}});
        const QString text = answer ? answer->toString().trimmed() : QString();
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    }
    const std::optional<QVariant> answer =
        OverlayDialog::run(new TextDialog(context, confirmLabel, initialText, texts));
    if (!answer)
        return std::nullopt;
    // The text was already trimmed and checked to be non-empty in submit.
    return answer->toString();
}

std::optional<bool> showWorkspaceConfirmDialog(QWidget* context, const QString& confirmLabel,
                                               const QString& message, const QString& title)
{
    if (DialogSeam* seam = DialogSeam::active()) {
        const std::optional<QVariant> answer =
            seam->take({DialogKind::confirm, title, message, confirmLabel, {}});
        if (!answer)
            return std::nullopt;
        return answer->toBool();
    }

    auto* dialog = new OverlayDialog(context, 0.45);
    // The width is capped at 440 while the height stays free, so a long message wraps onto more
    // lines instead of widening the panel.
    dialog->setPanelMaximumSize(QSize(440, QWIDGETSIZE_MAX));
    QVBoxLayout* layout = panelLayout(dialog);
    // The icon tile uses the danger colour at 10% opacity behind a full-strength danger icon.
    QColor tint = KitStyle::danger();
    tint.setAlphaF(0.10);
    layout->addWidget(
        dialogHeader(QStringLiteral("trash"), KitStyle::danger(), tint, title, QString(), dialog->panel()));
    layout->addSpacing(16);

    auto* text = new TextBlock(message, KitStyle::font(13), argb(0xFF334155), dialog->panel());
    text->setObjectName(QStringLiteral("message"));
    text->setLineHeight(1.9);
    layout->addWidget(text);
    layout->addSpacing(20);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    QPushButton* cancel =
        KitStyle::button(kCancel, KitStyle::ButtonKind::outlined, KitStyle::ink(), dialog->panel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Cancel finishes with false rather than rejecting, which keeps an explicit cancel (false)
    // apart from a dismissal (nothing).
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->finish(false); });
    QPushButton* confirm =
        KitStyle::button(confirmLabel, KitStyle::ButtonKind::filled, KitStyle::danger(), dialog->panel());
    confirm->setObjectName(QStringLiteral("confirmButton"));
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog] { dialog->finish(true); });
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);

    const std::optional<QVariant> answer = OverlayDialog::run(dialog);
    if (!answer)
        return std::nullopt;
    return answer->toBool();
}

void showDesktopMessageDialog(QWidget* context, const QString& title, const QString& message,
                              const QStringList& lines)
{
    // The seam gets the message and the lines as one text, one per line: message M with lines a
    // and b becomes M, a and b on three lines. The seam's answer is ignored.
    if (DialogSeam* seam = DialogSeam::active()) {
        QStringList text{message};
        text += lines;
        seam->take({DialogKind::message, title, text.join(QLatin1Char('\n')), QString(), {}});
        return;
    }

    auto* dialog = new OverlayDialog(context, 0.45);
    // A wider cap than the confirm dialog's 440, giving the list of lines more room.
    dialog->setPanelMaximumSize(QSize(560, QWIDGETSIZE_MAX));
    QVBoxLayout* layout = panelLayout(dialog);
    layout->addWidget(dialogHeader(QStringLiteral("file"), KitStyle::navy(), KitStyle::tileBlue(), title,
                                   QString(), dialog->panel()));
    layout->addSpacing(14);
    auto* text = new TextBlock(message, KitStyle::font(13), argb(0xFF334155), dialog->panel());
    text->setObjectName(QStringLiteral("message"));
    text->setLineHeight(1.8);
    layout->addWidget(text);
    // The grey sheet and its scroll area are built only when there are lines to list.
    if (!lines.isEmpty()) {
        layout->addSpacing(10);
        // Created without a parent; setWidget below hands it to the scroll area.
        auto* sheet = new QWidget;
        sheet->setObjectName(QStringLiteral("messageLinesSheet"));
        sheet->setAttribute(Qt::WA_StyledBackground);
        sheet->setStyleSheet(
            QStringLiteral("#messageLinesSheet { background: #F5F8FC; border-radius: 10px; }"));
        auto* sheetLayout = new QVBoxLayout(sheet);
        sheetLayout->setContentsMargins(14, 10, 14, 10);
        auto* list =
            new TextBlock(lines.join(QLatin1Char('\n')), KitStyle::font(12.5), KitStyle::ink(), sheet);
        list->setObjectName(QStringLiteral("messageLines"));
        list->setLineHeight(1.7);
        sheetLayout->addWidget(list);
        auto* scroll = new QScrollArea(dialog->panel());
        scroll->setObjectName(QStringLiteral("messageLinesScroll"));
        scroll->setAccessibleName(message);
        scroll->setWidget(sheet);
        // widgetResizable makes the sheet follow the viewport's width, so with the horizontal bar
        // off the lines wrap instead of running sideways.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // At most 260 pixels tall; a longer list scrolls inside instead of growing the dialog.
        scroll->setMaximumHeight(260);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        // The transparent style and an unfilled viewport let the panel show around the sheet's
        // rounded corners.
        scroll->viewport()->setAutoFillBackground(false);
        layout->addWidget(scroll);
    }
    layout->addSpacing(18);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* ok = KitStyle::button(QStringLiteral("متوجه شدم"), KitStyle::ButtonKind::filled,
                                       KitStyle::navy(), dialog->panel());
    ok->setObjectName(QStringLiteral("confirmButton"));
    ok->setAccessibleName(ok->text());
    // Default and focused, so Enter closes the dialog through this button.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->finish(true); });
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    ok->setFocus(Qt::OtherFocusReason);
    // The result is unused: the function returns nothing however the dialog closes.
    OverlayDialog::run(dialog);
}

} // namespace kelvara
