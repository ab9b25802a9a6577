#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPointF>
#include <QString>

class QPainter;
class QRectF;
class QWidget;

namespace kelvara {

// A theme as Qt applies it: palette, default font and style sheet, plus the named colours that
// custom-painted parts read.
struct ThemeSpec {
    QPalette palette;
    QFont font;
    QString styleSheet;

    QColor primary;
    QColor secondary;
    QColor error;
    QColor background;
    QColor surface;
    QColor onSurface;
    QColor primaryContainer;
    QColor secondaryContainer;
    QColor outline;
    QColor outlineVariant;
};

// The decoration of a white card: fill, thin border, rounded corners and one soft shadow.
struct CardDecoration {
    QColor fill;
    QColor border;
    qreal radius = 0;
    QColor shadow;
    QPointF shadowOffset;
    qreal shadowBlur = 0;

    // Paints the card into `rect` (the shadow falls outside it).
    void paint(QPainter& painter, const QRectF& rect) const;
    // Gives `widget` the fill, border and corners through its style sheet and the shadow as a
    // graphics effect. The widget needs an object name (one is set when it has none).
    void applyTo(QWidget* widget) const;
};

// The root theme: the gate's waiting view, the login screen and the workspace with their dialogs.
ThemeSpec buildDesktopTheme();

namespace KelvaraTheme {

// The screen theme of the project, rebar, report, backup, settings and help screens.
const ThemeSpec& light();
CardDecoration surfaceCard(qreal radius);

// Applies a theme to the whole application (the root theme) or to one screen and its children.
void applyToApplication(const ThemeSpec& theme);
void applyTo(QWidget* widget, const ThemeSpec& theme);

// 0xAARRGGBB, the way colours are written in this program.
inline QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

} // namespace KelvaraTheme
} // namespace kelvara
