#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <concepts>
#include <optional>

class QWidget;

namespace kelvara {

// One answer of a choice dialog.
template <typename T> struct DesktopChoice {
    T value;
    QString title;
    QString description;
    QString icon; // an AppIcon name
};

namespace detail {
struct ChoiceCard {
    QString title;
    QString description;
    QString icon;
};
// The index of the chosen card, or nothing. `values` are the choices' values as the dialog seam
// answers them.
std::optional<qsizetype> showChoiceCards(QWidget* context, const QString& title, const QString& subtitle,
                                         const QList<ChoiceCard>& cards, const QVariantList& values);
} // namespace detail

// Asks to pick one of `choices` (one card each, in order) or to cancel with "انصراف". Returns the
// chosen value, or nothing when cancelled or dismissed. Window-modal over the window of `context`.
template <typename T>
requires std::equality_comparable<T> std::optional<T>
showDesktopChoiceDialog(QWidget* context, const QString& title, const QString& subtitle,
                        const QList<DesktopChoice<T>>& choices)
{
    QList<detail::ChoiceCard> cards;
    QVariantList values;
    for (const DesktopChoice<T>& choice : choices) {
        cards.append({choice.title, choice.description, choice.icon});
        values.append(QVariant::fromValue(choice.value));
    }
    const std::optional<qsizetype> index = detail::showChoiceCards(context, title, subtitle, cards, values);
    if (!index || *index < 0 || *index >= choices.size())
        return std::nullopt;
    return choices[*index].value;
}

// The texts of the text dialog; the defaults name a project copy.
struct DesktopTextDialogTexts {
    QString title = QStringLiteral("نام پروژه جدید");
    QString fieldLabel = QStringLiteral("نام پروژه");
    QString hint = QStringLiteral("نام جدید پروژه را وارد کنید");
    QString icon = QStringLiteral("copy");
};

// Asks for a text, prefilled with `initialText`. The confirm button and Enter accept the trimmed
// text when it is not empty (an empty one keeps the dialog open); "انصراف", Escape or a click
// outside give nothing.
std::optional<QString> showDesktopTextDialog(QWidget* context, const QString& confirmLabel,
                                             const QString& initialText,
                                             const DesktopTextDialogTexts& texts = DesktopTextDialogTexts());

// Asks to confirm a destructive step: true for the red confirm button, false for "انصراف", nothing
// when dismissed (click outside or Escape). Callers act only on true.
std::optional<bool> showWorkspaceConfirmDialog(QWidget* context, const QString& confirmLabel,
                                               const QString& message, const QString& title);

// Tells the user something that needs reading: `message`, then `lines` one under another in a
// scrolling list, and a button «متوجه شدم». Window-modal over the window of `context`.
void showDesktopMessageDialog(QWidget* context, const QString& title, const QString& message,
                              const QStringList& lines = {});

} // namespace kelvara
