/*
 * Builds the parts of the login screen's two halves. LoginField pairs a caption with a framed line
 * edit, plus an icon at its end that is a tool button only for the Eye kind. An event filter on
 * the edit tracks focus, and updateLook and paintEvent restyle the frame and paint a glow behind
 * it. LoginBrandPanel is a gradient-painted frame holding a kicker, logo, name, promise, feature
 * chips and footer. It keeps in m_fullOnly the widgets that compact mode hides, and delays its own
 * painting until its parent has painted once.
 */
#include "app/auth/LoginWidgets.h"

#include "app/widgets/SoftShadow.h"

#include "app/theme/KelvaraFonts.h"
#include "app/theme/KelvaraTheme.h"
#include "app/widgets/DepthLogo.h"
#include "app/widgets/KitLineEdit.h"
#include "app/widgets/LineIcon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvara {

using KelvaraTheme::argb;

namespace {

// Unlike the screen's text helper, this one leaves word wrap off; callers turn it on where needed.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return label;
}

// The chip's style sheet replaces the one plainLabel set, adding the translucent pill.
QWidget* chip(const QString& text, QWidget* parent)
{
    auto* label = plainLabel(text, KelvaraFonts::text(12, true), Qt::white, parent);
    label->setStyleSheet(QStringLiteral("color: white; background: rgba(255, 255, 255, 30);"
                                        " border: 1px solid rgba(255, 255, 255, 46); border-radius: 14px;"
                                        " padding: 5px 12px;"));
    return label;
}

} // namespace

// m_edit is a child of m_box, so it sits inside the framed box rather than directly in the field.
LoginField::LoginField(const QString& label, const QString& hint, Icon icon, QWidget* parent)
    : QWidget(parent)
    , m_box(new QFrame(this))
    , m_edit(new KitLineEdit(m_box))
    , m_kind(icon)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    QLabel* caption = plainLabel(label, KelvaraFonts::text(13, true), argb(0xFF22324A), this);
    layout->addWidget(caption);
    layout->addWidget(m_box);

    m_box->setObjectName(QStringLiteral("loginFieldBox"));
    // Fixed height, so the focus border, 1.5 pixels against 1, does not change the box's size.
    m_box->setFixedHeight(48);
    auto* row = new QHBoxLayout(m_box);
    row->setContentsMargins(14, 0, 10, 0);
    row->setSpacing(8);
    m_edit->setPlaceholderText(hint);
    m_edit->setAccessibleName(label);
    m_edit->setFrame(false);
    m_edit->setLayoutDirection(Qt::RightToLeft);
    // A physical right, so the caret and the dots of an empty field start where the hint does.
    m_edit->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    m_edit->setFont(KelvaraFonts::text(14));
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: #182437;"
                                         " padding: 0; lineedit-password-character: %1; }")
                              .arg(int(kPasswordDot.unicode())));
    // The filter lets this field see the edit's focus changes, which drive the frame style and the
    // glow.
    m_edit->installEventFilter(this);
    row->addWidget(m_edit, 1);
    // Only the other kind creates m_icon; setObscured checks it before setting an eye picture.
    if (icon == Icon::Person) {
        // Only a picture: nothing to press.
        auto* person = new QLabel(m_box);
        person->setObjectName(QStringLiteral("loginFieldIcon"));
        person->setPixmap(LineIcon::icon(QStringLiteral("person"), argb(0xFF7C8BA1), 20).pixmap(20, 20));
        person->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        row->addWidget(person);
    } else {
        m_icon = new QToolButton(m_box);
        m_icon->setAutoRaise(true);
        m_icon->setIconSize(QSize(20, 20));
        m_icon->setStyleSheet(
            QStringLiteral("QToolButton { border: none; background: transparent; }"
                           "QToolButton:focus { background: #EAF2FB; border-radius: 8px; }"));
        // Reached with Tab from the password, pressed with Space, like any button.
        m_icon->setFocusPolicy(Qt::TabFocus);
        m_icon->setCursor(Qt::PointingHandCursor);
        m_icon->setToolTip(QStringLiteral("نمایش یا پنهان کردن رمز عبور"));
        m_icon->setAccessibleName(m_icon->toolTip());
        row->addWidget(m_icon);
    }

    // Gives the box its unfocused look before any focus event arrives.
    updateLook();
}

void LoginField::setObscured(bool obscured)
{
    // The flag and the echo mode change together; a field with no button returns before any icon
    // change.
    m_obscured = obscured;
    m_edit->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    if (!m_icon)
        return;
    // An open eye while the password is hidden (press to show it), crossed out while it shows.
    m_icon->setIcon(
        LineIcon::icon(obscured ? QStringLiteral("eye") : QStringLiteral("eye-off"), argb(0xFF5B6B82), 20));
}

bool LoginField::eventFilter(QObject* watched, QEvent* event)
{
    // Both focus-in and focus-out land here, so m_focused always follows the edit.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_focused = event->type() == QEvent::FocusIn;
        updateLook();
    }
    // Returns the base result, so the edit still receives every event it filters.
    return QWidget::eventFilter(watched, event);
}

void LoginField::updateLook()
{
    // The object-name selector keeps this frame style from cascading into the line edit inside.
    m_box->setStyleSheet(m_focused ? QStringLiteral("#loginFieldBox { background: white; border: 1.5px solid "
                                                    "#1976D2; border-radius: 14px; }")
                                   : QStringLiteral("#loginFieldBox { background: #F8FAFD; border: 1px solid "
                                                    "#DCE5EF; border-radius: 14px; }"));
    // Repaints this widget as well, so paintEvent adds or removes the glow.
    update();
}

void LoginField::paintEvent(QPaintEvent*)
{
    // The glow of the focused box, painted here behind it rather than by an effect on the box: the
    // card around it has its own shadow effect, and effects inside effects do not paint.
    if (!m_focused)
        return;
    QColor glow = argb(0xFF1976D2);
    glow.setAlphaF(0.22);
    QPainter painter(this);
    // m_box's geometry is already in this widget's coordinates, so the glow is drawn straight
    // around the box.
    SoftShadow::paintBoxShadow(painter, m_box->geometry(), 14, {glow, QPointF(0, 0), 10});
}

LoginBrandPanel::LoginBrandPanel(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("loginBrandPanel"));
    // The sign-in card comes first: the panel is laid out with it, so nothing moves, but painted in
    // the frame after it, so the logo, its shadows and the wrapped lines never hold the field back.
    if (parent) {
        // Only with a parent: the filter watches the parent's first paint, and without one there
        // is nothing to wait for.
        setUpdatesEnabled(false);
        parent->installEventFilter(this);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(38, 34, 38, 30);
    layout->setSpacing(16);

    // The kicker: a teal dot and a line about the product.
    auto* kicker = new QFrame(this);
    kicker->setStyleSheet(QStringLiteral("QFrame { background: rgba(255, 255, 255, 28); border: 1px solid "
                                         "rgba(255, 255, 255, 50); border-radius: 15px; }"));
    auto* kickerRow = new QHBoxLayout(kicker);
    kickerRow->setContentsMargins(12, 5, 14, 5);
    kickerRow->setSpacing(8);
    auto* dot = new QLabel(kicker);
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(QStringLiteral("background: #00BFA5; border: none; border-radius: 4px;"));
    kickerRow->addWidget(dot);
    auto* kickerText =
        plainLabel(QStringLiteral("نرم‌افزار تخصصی مدیریت فهرست و آرماتور"),
                   KelvaraFonts::text(12, true), Qt::white, kicker);
    kickerText->setStyleSheet(QStringLiteral("color: white; background: transparent; border: none;"));
    kickerRow->addWidget(kickerText);
    layout->addWidget(kicker, 0, Qt::AlignHCenter);

    // With the stretch after the chips, this centres the logo-to-chips block vertically.
    layout->addStretch(1);
    auto* logo = new DepthLogo(210, true, this);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    // Everything appended to m_fullOnly is hidden in compact mode; the kicker and the name stay
    // visible.
    m_fullOnly.append(logo);

    auto* name = plainLabel(QStringLiteral("کلوارا"), KelvaraFonts::text(44, true), Qt::white, this);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);

    auto* promise =
        plainLabel(QStringLiteral("مرکز فرمان شما برای مدیریت پروژه، ورود اطلاعات میلگرد، کنترل "
                                  "ساختار پروژه و تهیه خروجی‌های حرفه‌ای."),
                   KelvaraFonts::text(15), argb(0xE6FFFFFF), this);
    promise->setWordWrap(true);
    promise->setAlignment(Qt::AlignCenter);
    promise->setMaximumWidth(510);
    m_fullOnly.append(promise);
    // Centred through stretches: an aligned item would lose the label's height-for-width.
    auto* promiseRow = new QHBoxLayout;
    promiseRow->addStretch(1);
    promiseRow->addWidget(promise, 10);
    promiseRow->addStretch(1);
    layout->addLayout(promiseRow);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    chips->addStretch(1);
    // Each chip is added to m_fullOnly, so compact mode hides the whole row.
    for (const QString& feature :
         {QStringLiteral("مدیریت پروژه"), QStringLiteral("ورود و مدیریت میلگرد"), QStringLiteral("خروجی PDF"),
          QStringLiteral("پشتیبان‌گیری و بازیابی")}) {
        QWidget* item = chip(feature, this);
        chips->addWidget(item);
        m_fullOnly.append(item);
    }
    chips->addStretch(1);
    layout->addLayout(chips);
    layout->addStretch(1);

    auto* footer = new QHBoxLayout;
    QLabel* maker = plainLabel(QStringLiteral("دورنیکا"), KelvaraFonts::text(14, true), Qt::white, this);
    QLabel* edition = plainLabel(QStringLiteral("نسخه ویندوز · میز کار حرفه‌ای"),
                                 KelvaraFonts::text(12), argb(0xCCFFFFFF), this);
    footer->addWidget(maker);
    footer->addStretch(1);
    footer->addWidget(edition);
    layout->addLayout(footer);
    // The footer is hidden in compact mode too.
    m_fullOnly << maker << edition;
}

bool LoginBrandPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Removing the filter on the first parent paint makes this run once; later paints pass
    // straight through.
    if (event->type() == QEvent::Paint && watched == parent()) {
        watched->removeEventFilter(this);
        // Two turns: the frame is flushed, and what waited for it (a first key) goes first.
        QTimer::singleShot(0, this,
                           [this] { QTimer::singleShot(0, this, [this] { setUpdatesEnabled(true); }); });
    }
    return QFrame::eventFilter(watched, event);
}

void LoginBrandPanel::setCompact(bool compact)
{
    // Returns early on an unchanged value, so repeated resizes do not touch visibility or margins.
    if (compact == m_compact)
        return;
    m_compact = compact;
    for (QWidget* widget : std::as_const(m_fullOnly))
        widget->setVisible(!compact);
    // Compact mode uses tighter top and bottom margins (18) around the name.
    layout()->setContentsMargins(38, compact ? 18 : 34, 38, compact ? 18 : 30);
}

void LoginBrandPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel, so the antialiased edge stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath card;
    card.addRoundedRect(box, 28, 28);
    // Deep blue at the top right through to teal at the bottom left.
    QLinearGradient fill(box.topRight(), box.bottomLeft());
    fill.setColorAt(0, argb(0xFF0D47A1));
    fill.setColorAt(0.55, argb(0xFF1565C0));
    fill.setColorAt(1, argb(0xFF00897B));
    painter.fillPath(card, fill);
    // Two faint circles for depth.
    painter.setClipPath(card);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 18));
    // Both radii come from the width, so the circles stay round however tall the panel is.
    painter.drawEllipse(QPointF(box.left() + box.width() * 0.12, box.top() + box.height() * 0.1),
                        box.width() * 0.32, box.width() * 0.32);
    painter.setBrush(QColor(255, 255, 255, 12));
    painter.drawEllipse(QPointF(box.right() - box.width() * 0.05, box.bottom() - box.height() * 0.05),
                        box.width() * 0.4, box.width() * 0.4);
}

} // namespace kelvara
