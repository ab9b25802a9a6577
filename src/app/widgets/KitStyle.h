#pragma once

#include "app/theme/KelvaraFonts.h"
#include "app/theme/KelvaraTheme.h"

#include <QAbstractButton>
#include <QColor>
#include <QFocusEvent>
#include <QFont>
#include <QString>
#include <cmath>

class QPushButton;
class QWidget;

// Colours and type of the shared dialogs, notices and page frame, so they read the same whether a
// screen uses the root theme or the screen theme.
namespace kelvara::KitStyle {

inline QColor navy()
{
    return KelvaraTheme::argb(0xFF0D47A1);
}
inline QColor blue()
{
    return KelvaraTheme::argb(0xFF1976D2);
}
inline QColor ink()
{
    return KelvaraTheme::argb(0xFF182437);
}
inline QColor grey()
{
    return KelvaraTheme::argb(0xFF64748B);
}
inline QColor panelBorder()
{
    return KelvaraTheme::argb(0xFFE2E8F0);
}
inline QColor tileBlue()
{
    return KelvaraTheme::argb(0xFFEDF4FB);
}
inline QColor danger()
{
    return KelvaraTheme::argb(0xFFC62828);
}
inline QColor teal()
{
    return KelvaraTheme::argb(0xFF00BFA5);
}

// The text family at a pixel size that may be fractional (12.5): whole sizes stay in pixels, the
// others go through points at the 96 dpi the layouts are drawn for.
inline QFont font(qreal px, QFont::Weight weight = QFont::Normal)
{
    QFont f = KelvaraFonts::text(qMax(1, int(px)));
    if (px != std::floor(px))
        f.setPointSizeF(px * 72.0 / 96.0);
    f.setWeight(weight);
    return f;
}

inline QString css(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

enum class ButtonKind { outlined, filled, text };

// A custom-painted button that shows its focus ring only when the focus came from the keyboard, so
// the control a dialog focuses on opening does not look selected.
class KitButton : public QAbstractButton {
public:
    explicit KitButton(QWidget* parent = nullptr)
        : QAbstractButton(parent)
    {
        // Cards and tiles shrink with their dialog and grow in height as their text wraps.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

protected:
    bool showsFocusRing() const { return hasFocus() && m_keyboardFocus; }
    void focusInEvent(QFocusEvent* event) override
    {
        m_keyboardFocus = event->reason() == Qt::TabFocusReason ||
                          event->reason() == Qt::BacktabFocusReason ||
                          event->reason() == Qt::ShortcutFocusReason;
        QAbstractButton::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        m_keyboardFocus = false;
        QAbstractButton::focusOutEvent(event);
    }

private:
    bool m_keyboardFocus = false;
};

// A dialog or frame button: never a default button, so Enter stays with the field that has focus.
QPushButton* button(const QString& text, ButtonKind kind, const QColor& color, QWidget* parent = nullptr);

} // namespace kelvara::KitStyle
