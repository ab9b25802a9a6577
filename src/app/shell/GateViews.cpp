/*
 * Builds the login view used when nobody can be signed in: a page filled with the desktop theme's
 * background, holding a centred column of logo, bold title and smaller subtitle. The helpers set
 * colours through widget palettes, not style sheets. The equal stretches above and below keep the
 * column vertically centred at any window height.
 */
#include "app/shell/GateViews.h"

#include "app/theme/KelvaraFonts.h"
#include "app/theme/KelvaraTheme.h"
#include "app/widgets/DepthLogo.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kelvara {

namespace {

// Without auto-fill the Window colour is never painted, and the widget shows whatever lies beneath
// it.
void fillBackground(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    // Plain text, so the label never reads markup out of its text; word wrap lets a long line
    // break in a narrow window.
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    return l;
}

QWidget* brandColumn(QWidget* parent, const QString& title, const QString& subtitle)
{
    // The layout is installed on `parent` itself, so calling this on a widget that already has a
    // layout would fail.
    auto* layout = new QVBoxLayout(parent);
    layout->setSpacing(14);
    layout->addStretch(1);
    auto* mark = new DepthLogo(88, false, parent);
    layout->addWidget(mark, 0, Qt::AlignHCenter);
    layout->addWidget(label(title, KelvaraFonts::text(28, true), KelvaraTheme::argb(0xFF182437), parent));
    layout->addWidget(label(subtitle, KelvaraFonts::text(15), KelvaraTheme::argb(0xFF5B6B82), parent));
    layout->addStretch(1);
    return parent;
}

} // namespace

// The controller is not used: this view has nothing to sign in with.
SignedOutPlaceholder::SignedOutPlaceholder(AuthController*, QWidget* parent)
    : QWidget(parent)
{
    fillBackground(this, buildDesktopTheme().background);
    brandColumn(
        this, QStringLiteral("کلوارا"),
        QStringLiteral("تهیهٔ لیستوفر میلگرد پروژه‌های ساختمانی"));
}

} // namespace kelvara
