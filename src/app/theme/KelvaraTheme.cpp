/*
 * Builds two themes as data, the root desktop theme and the screen theme, and applies them to the
 * whole application or to a single widget. Each theme first sets its named colours, then derives a
 * palette and a style sheet from them; `applyToApplication` installs style, palette, font and
 * sheet together. `CardDecoration` gives the same card look two ways: painted by hand, or set up
 * through a style sheet rule plus a drop-shadow effect.
 */
#include "app/theme/KelvaraTheme.h"

#include "app/theme/KelvaraFonts.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QWidget>

namespace kelvara {

using KelvaraTheme::argb;

namespace {

// Opaque colours become #rrggbb. A colour with alpha 128 becomes "rgba(r, g, b, 128)", with the
// alpha passed as an integer from 0 to 255.
QString css(const QColor& color)
{
    return color.alpha() == 255 ? color.name(QColor::HexRgb)
                                : QStringLiteral("rgba(%1, %2, %3, %4)")
                                      .arg(color.red())
                                      .arg(color.green())
                                      .arg(color.blue())
                                      .arg(color.alpha());
}

QPalette makePalette(const ThemeSpec& t)
{
    QPalette p;
    // Active and Inactive get the same colours, so a window keeps its look when it loses focus.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, t.background);
        p.setColor(group, QPalette::WindowText, t.onSurface);
        p.setColor(group, QPalette::Base, t.surface);
        p.setColor(group, QPalette::AlternateBase, t.primaryContainer);
        p.setColor(group, QPalette::Text, t.onSurface);
        p.setColor(group, QPalette::Button, t.surface);
        p.setColor(group, QPalette::ButtonText, t.primary);
        p.setColor(group, QPalette::Highlight, t.secondary);
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::PlaceholderText, QColor(0x8A, 0x96, 0xA8));
        p.setColor(group, QPalette::ToolTipBase, t.onSurface);
        p.setColor(group, QPalette::ToolTipText, Qt::white);
        p.setColor(group, QPalette::Link, t.primary);
        p.setColor(group, QPalette::Mid, t.outline);
        p.setColor(group, QPalette::Light, t.surface);
        p.setColor(group, QPalette::Dark, t.outline);
    }
    // Disabled overrides only the three backgrounds and three text roles; every other disabled
    // role keeps QPalette's default.
    const QColor disabled(0x9A, 0xA5, 0xB5);
    p.setColor(QPalette::Disabled, QPalette::Window, t.background);
    p.setColor(QPalette::Disabled, QPalette::Base, t.background);
    p.setColor(QPalette::Disabled, QPalette::Button, t.background);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

} // namespace

// Each call returns a fresh copy; only tooltips are styled, everything else comes from the palette
// and font.
ThemeSpec buildDesktopTheme()
{
    ThemeSpec t;
    t.primary = argb(0xFF1976D2);
    t.secondary = argb(0xFF1976D2);
    t.error = argb(0xFFC62828);
    t.background = argb(0xFFF4F7FB);
    t.surface = Qt::white;
    t.onSurface = argb(0xFF182437);
    t.primaryContainer = argb(0xFFE3EEFB);
    t.secondaryContainer = argb(0xFFE3EEFB);
    t.outline = argb(0xFFDCE5EF);
    t.outlineVariant = argb(0xFFE8EEF5);
    t.font = KelvaraFonts::text(14);
    // Must come after the colour assignments, because makePalette reads them from `t`.
    t.palette = makePalette(t);
    // No hover tint and no press splash anywhere: controls that react to the pointer do it in
    // their own painting.
    t.styleSheet = QStringLiteral("QToolTip { color: white; background: %1; border: none; padding: 4px 8px;"
                                  " border-radius: 6px; }")
                       .arg(css(t.onSurface));
    return t;
}

namespace KelvaraTheme {

// Built once, on the first call, by a function-local static; the returned reference stays valid
// until the program ends.
const ThemeSpec& light()
{
    static const ThemeSpec theme = [] {
        ThemeSpec t;
        t.primary = argb(0xFF0D47A1);
        t.secondary = argb(0xFF00BFA5);
        t.error = argb(0xFFC62828);
        t.background = argb(0xFFF5F7FA);
        t.surface = Qt::white;
        t.onSurface = argb(0xFF1A237E);
        t.primaryContainer = argb(0xFFEAF2FB);
        t.secondaryContainer = argb(0xFFE7F8F5);
        t.outline = argb(0xFFDCE5EF);
        t.outlineVariant = argb(0xFFE8EEF5);
        t.font = KelvaraFonts::text(14);
        t.palette = makePalette(t);

        const QString text = KelvaraFonts::textFamily();
        const QString faNum = KelvaraFonts::faNumFamily();
        // One multi-argument arg() call fills %1 to %9 in order, and the later .arg() fills %10,
        // the only marker still left. Colours go through css(), font families are inserted as
        // quoted names.
        t.styleSheet =
            QStringLiteral(
                // Text inputs: dense, white, thin outline; teal when focused, red on error.
                "QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox {"
                " background: white; border: 1px solid %1; border-radius: 10px; padding: 5px 9px;"
                " color: %2; selection-background-color: %3; font-family: '%4'; }"
                "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus,"
                " QDoubleSpinBox:focus, QComboBox:focus { border: 2px solid %3; padding: 4px 8px; }"
                "QLineEdit[error=\"true\"] { border: 2px solid %5; padding: 4px 8px; }"
                // Buttons: rounded, outlined, navy, bold figures in Persian digits.
                "QPushButton { background: white; color: %6; border: 1px solid %1; border-radius: 12px;"
                " padding: 7px 16px; font-family: '%7'; font-size: 13px; font-weight: bold; }"
                "QPushButton:hover { background: %8; }"
                "QPushButton:pressed { background: %9; }"
                "QPushButton:disabled { color: #9AA5B5; border-color: %10; }"
                "QPushButton[primary=\"true\"] { background: %6; color: white; border: none; }"
                "QPushButton[primary=\"true\"]:disabled { background: #B8C4D6; }"
                "QPushButton[destructive=\"true\"] { color: %5; border-color: #F1C9C9; }"
                "QToolButton { color: %6; border: none; border-radius: 12px; padding: 6px; }"
                "QToolButton:hover { background: %8; }"
                // Cards and app bars.
                "QFrame[card=\"true\"] { background: white; border: 1px solid %10; border-radius: 18px; }"
                "QWidget[appBar=\"true\"] { background: %6; }"
                "QLabel[appBarTitle=\"true\"] { color: white; font-family: '%7'; font-size: 18px;"
                " font-weight: bold; }"
                "QLabel[inputLabel=\"true\"] { color: %6; font-size: 13px; font-weight: bold; }"
                "QLabel[hint=\"true\"] { color: #7A869A; font-size: 11px; }")
                .arg(css(t.outline), css(t.onSurface), css(t.secondary), text, css(t.error), css(t.primary),
                     faNum, css(t.primaryContainer), css(argb(0xFFD6E4F5)))
                .arg(css(t.outlineVariant));
        return t;
    }();
    return theme;
}

// Only the radius varies; fill, border and shadow are fixed. The shadow falls 6 pixels down with a
// blur of 16.
CardDecoration surfaceCard(qreal radius)
{
    CardDecoration card;
    card.fill = Qt::white;
    card.border = argb(0xFFE8EEF5);
    card.radius = radius;
    card.shadow = argb(0x140D47A1);
    card.shadowOffset = QPointF(0, 6);
    card.shadowBlur = 16;
    return card;
}

void applyToApplication(const ThemeSpec& theme)
{
    // If the Fusion style cannot be created, the current style stays.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(theme.palette);
    QApplication::setFont(theme.font);
    qApp->setStyleSheet(theme.styleSheet);
}

// Affects the widget and, through inheritance, its children. Auto-fill makes the palette's Window
// colour paint the screen's background.
void applyTo(QWidget* widget, const ThemeSpec& theme)
{
    widget->setPalette(theme.palette);
    widget->setFont(theme.font);
    widget->setAutoFillBackground(true);
    widget->setStyleSheet(theme.styleSheet);
}

} // namespace KelvaraTheme

void CardDecoration::paint(QPainter& painter, const QRectF& rect) const
{
    // Saved and restored so the caller's pen, hints and transform are unchanged afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A soft shadow built from a few widening, fading outlines below the card.
    if (shadow.alpha() > 0 && shadowBlur > 0) {
        // Six rings, painted from the widest to the narrowest. With blur 16, ring i=6 grows 8
        // pixels at 1/12 of the shadow's alpha, and ring i=1 grows about 1.33 pixels at 1/2 of it.
        // The translucent fills add up, so the shadow is darkest near the card.
        const int steps = 6;
        for (int i = steps; i >= 1; --i) {
            const qreal grow = shadowBlur * i / steps / 2;
            QColor c = shadow;
            c.setAlphaF(shadow.alphaF() / steps * (steps - i + 1) / 2);
            QPainterPath path;
            path.addRoundedRect(rect.translated(shadowOffset).adjusted(-grow, -grow, grow, grow),
                                radius + grow, radius + grow);
            painter.fillPath(path, c);
        }
    }
    QPainterPath card;
    // A half-pixel inset puts the 1-pixel border on pixel centres, inside `rect`, so it is drawn
    // crisp and not clipped.
    card.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(card, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(card);
    painter.restore();
}

void CardDecoration::applyTo(QWidget* widget) const
{
    // The name is built from the widget's address in hex, so the `#name` rule matches only this
    // widget and not its children.
    if (widget->objectName().isEmpty())
        widget->setObjectName(QStringLiteral("card%1").arg(quintptr(widget), 0, 16));
    // A plain QWidget paints no style-sheet background unless this attribute is set.
    widget->setAttribute(Qt::WA_StyledBackground);
    // QColor::name() drops alpha, so the fill and border here are always opaque.
    widget->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                              .arg(widget->objectName(), fill.name(), border.name())
                              .arg(radius));
    // setGraphicsEffect takes ownership and deletes any effect the widget already had.
    auto* effect = new QGraphicsDropShadowEffect(widget);
    effect->setColor(shadow);
    effect->setOffset(shadowOffset);
    effect->setBlurRadius(shadowBlur);
    widget->setGraphicsEffect(effect);
}

} // namespace kelvara
