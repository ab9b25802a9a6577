/*
 * Builds a push button in one of three kinds from a single colour, using a style sheet per kind. A
 * font rule common to all kinds is then added.
 */
#include "app/widgets/KitStyle.h"

#include <QPushButton>

namespace kelvara::KitStyle {

QPushButton* button(const QString& text, ButtonKind kind, const QColor& color, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(KelvaraFonts::faNum(13, true));
    b->setMinimumHeight(40);
    QColor hover = color;
    // The same colour at 8% opacity, used as the hover background for outlined and text buttons.
    hover.setAlphaF(0.08);
    QString sheet;
    switch (kind) {
    case ButtonKind::filled:
        sheet =
            QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px;"
                           " padding: 8px 20px; }"
                           "QPushButton:hover { background: %2; }"
                           "QPushButton:pressed { background: %3; }")
                .arg(css(color), css(color.lighter(112)), css(color.darker(112)));
        break;
    case ButtonKind::outlined:
        sheet = QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2;"
                               " border-radius: 12px; padding: 8px 18px; }"
                               "QPushButton:hover { background: %3; }")
                    .arg(css(color), css(panelBorder().darker(106)), css(hover));
        break;
    case ButtonKind::text:
        sheet = QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                               " border-radius: 12px; padding: 8px 14px; }"
                               "QPushButton:hover { background: %2; }")
                    .arg(css(color), css(hover));
        break;
    }
    // Buttons carry figures in Persian digit forms, in the same face the screen theme gives buttons.
    b->setStyleSheet(sheet +
                     QStringLiteral("QPushButton { font-family: '%1'; font-size: 13px; font-weight: bold; }")
                         .arg(KelvaraFonts::faNumFamily()));
    return b;
}

} // namespace kelvara::KitStyle
