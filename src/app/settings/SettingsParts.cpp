/*
 * Builds the reusable pieces of the settings screen: a titled panel wrapper, key–value rows, an
 * error label that stays hidden until it is given a message, a button whose icon turns into a busy
 * ring, a labelled input box that restyles itself when focus or enabled state changes, and the
 * gradient profile band with a letter badge. Each piece is a plain widget tree owned by its
 * parent. Looks come from style sheets keyed on object names, so restyling one frame does not
 * reach the widgets inside it.
 */
#include "app/settings/SettingsParts.h"

#include "app/projects/ProjectListCommon.h"
#include "app/theme/KelvaraFonts.h"
#include "app/widgets/BusyIndicator.h"
#include "app/widgets/DesktopPanel.h"
#include "app/widgets/KitStyle.h"
#include "app/widgets/LineIcon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvara {

using KelvaraTheme::argb;

using ProjectScreens::plainLabel;

namespace SettingsParts {

// The head row puts the icon tile beside a column holding the title and subtitle. The content gets
// stretch 1, so it takes whatever height the panel is given. The whole column goes into a
// DesktopPanel, which is what the caller receives, with the title as its accessible name.
QWidget* panel(const QString& iconName, const QString& title, const QString& subtitle, QWidget* content,
               QWidget* parent)
{
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    // The tile's style sheet names #panelTile, so the rounded pale background applies to this
    // label only.
    auto* tile = new QLabel(inner);
    tile->setTextFormat(Qt::PlainText);
    tile->setObjectName(QStringLiteral("panelTile"));
    tile->setFixedSize(44, 44);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(LineIcon::icon(iconName, KitStyle::navy(), 22).pixmap(22, 22));
    tile->setStyleSheet(QStringLiteral("#panelTile { background: #EAF2FB; border-radius: 13px; }"));
    head->addWidget(tile, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    QLabel* titleLabel = plainLabel(title, KitStyle::font(16, QFont::ExtraBold), KitStyle::ink(), inner);
    titleLabel->setObjectName(QStringLiteral("panelTitle"));
    titles->addWidget(titleLabel);
    // An empty subtitle adds no label, so the title sits alone above the stretch.
    if (!subtitle.isEmpty()) {
        QLabel* subtitleLabel = plainLabel(subtitle, KitStyle::font(12), argb(0xFF7A8699), inner);
        subtitleLabel->setObjectName(QStringLiteral("panelSubtitle"));
        subtitleLabel->setWordWrap(true);
        titles->addWidget(subtitleLabel);
    }
    titles->addStretch(1);
    head->addLayout(titles, 1);
    column->addLayout(head);
    column->addSpacing(20);
    column->addWidget(content, 1);

    auto* framed = new DesktopPanel(inner, 22, parent);
    framed->setAccessibleName(title);
    return framed;
}

// Returns the row for the caller to place. Passing null for value drops the pointer to the value
// label, as for rows that never change.
QWidget* keyValue(const QString& key, const QString& valueText, QLabel** value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(10);
    QLabel* keyLabel = plainLabel(key, KitStyle::font(13), argb(0xFF64748B), row);
    // The fixed key width lines the values up when several rows are stacked in one column.
    keyLabel->setFixedWidth(130);
    layout->addWidget(keyLabel);
    QLabel* valueLabel = plainLabel(valueText, KitStyle::font(13, QFont::Bold), KitStyle::ink(), row);
    // At the start of the line also when the value is Latin text (a host name, a version).
    valueLabel->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    // Selectable, so a version or a host can be copied.
    valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    valueLabel->setAccessibleName(key);
    layout->addWidget(valueLabel, 1);
    if (value)
        *value = valueLabel;
    return row;
}

QLabel* errorLabel(QWidget* parent)
{
    // Starts with empty text and hidden; setError is what shows it.
    QLabel* label = plainLabel(QString(), KitStyle::font(12.5, QFont::DemiBold), KitStyle::danger(), parent);
    label->setWordWrap(true);
    label->hide();
    return label;
}

// nullopt empties and hides the label; any message, even an empty one, shows it.
void setError(QLabel* label, const std::optional<QString>& message)
{
    label->setText(message.value_or(QString()));
    label->setVisible(message.has_value());
}

// The ring is a child of the button itself, so setBusy positions it in the button's coordinates.
// The icon is kept so it can come back when busy ends.
ActionButton::ActionButton(const QString& text, const QIcon& icon, const QColor& color, bool filled,
                           QWidget* parent)
    : QWidget(parent)
    , m_button(KitStyle::button(text, filled ? KitStyle::ButtonKind::filled : KitStyle::ButtonKind::outlined,
                                color, this))
    , m_ring(new BusyIndicator(m_button, 18))
    , m_icon(icon)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    m_button->setMinimumSize(170, 46);
    m_button->setIcon(icon);
    m_button->setIconSize(QSize(18, 18));
    // White on a filled button and the button colour on an outlined one, so the ring always stands
    // out against the fill.
    m_ring->setColor(filled ? QColor(Qt::white) : color);
    m_ring->hide();
    // Re-emits the inner button's click, so callers connect to the ActionButton rather than to its
    // button.
    connect(m_button, &QPushButton::clicked, this, &ActionButton::clicked);
    setFocusProxy(m_button);
}

void ActionButton::setBusy(bool busy)
{
    m_busy = busy;
    // Disabling the button while busy keeps a second press from sending another request.
    m_button->setEnabled(!busy);
    m_button->setIcon(busy ? QIcon() : m_icon);
    if (busy) {
        // The ring sits where the icon was: at the start of the text.
        const QFontMetrics metrics(m_button->font());
        const int textWidth = metrics.horizontalAdvance(m_button->text());
        // The text is taken to be centred, and the ring goes 8 pixels before its start. For
        // example, a 200-wide button with text 80 wide has centre 100: x is 148 right to left and
        // 34 left to right (100 − 40 − 8 − 18, where 18 is the ring's width). y is (46 − 18) / 2 =
        // 14 at the minimum height.
        const int centre = m_button->width() / 2;
        const int x = m_button->layoutDirection() == Qt::RightToLeft ? centre + textWidth / 2 + 8
                                                                     : centre - textWidth / 2 - 8 - 18;
        m_ring->move(x, (m_button->height() - 18) / 2);
    }
    m_ring->setVisible(busy);
}

} // namespace SettingsParts

SettingsField::SettingsField(const QString& label, bool leftToRight, QWidget* parent)
    : QWidget(parent)
    , m_label(plainLabel(label, KitStyle::font(13, QFont::Bold), KitStyle::navy(), this))
    , m_box(new QFrame(this))
    , m_edit(new QLineEdit(m_box))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    // The edit is the label's buddy, so a mnemonic on the label moves focus into the box.
    m_label->setBuddy(m_edit);
    layout->addWidget(m_label);
    layout->addWidget(m_box);

    m_box->setObjectName(QStringLiteral("settingsFieldBox"));
    m_box->setFixedHeight(46);
    m_box->setLayoutDirection(leftToRight ? Qt::LeftToRight : Qt::RightToLeft);
    auto* row = new QHBoxLayout(m_box);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(6);
    m_edit->setFrame(false);
    m_edit->setAccessibleName(label);
    m_edit->setFont(KelvaraFonts::text(14));
    m_edit->setLayoutDirection(leftToRight ? Qt::LeftToRight : Qt::RightToLeft);
    // AlignAbsolute makes Left and Right mean the sides of the screen rather than start and end,
    // so a left-to-right field stays left-aligned inside a right-to-left screen.
    m_edit->setAlignment((leftToRight ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute |
                         Qt::AlignVCenter);
    // "•" for hidden text, whatever the style would choose.
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: #182437;"
                                         " padding: 0; lineedit-password-character: 8226; }"
                                         "QLineEdit:disabled { color: #7A869A; }"));
    // The field gets no focus events from its edit otherwise. The filter keeps m_focused current
    // so the box border can follow focus.
    m_edit->installEventFilter(this);
    row->addWidget(m_edit, 1);
    setFocusProxy(m_edit);
    updateLook();
}

void SettingsField::setEndButton(QToolButton* button)
{
    // Reparenting hands ownership to the box. The button joins the row after the edit, so it sits
    // at the box's end in the box's own direction.
    button->setParent(m_box);
    button->setAutoRaise(true);
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(34, 34);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; border-radius: 9px; }"
                       "QToolButton:hover { background: #EAF2FB; }"
                       "QToolButton:focus { background: #DDEBFA; }"));
    m_box->layout()->addWidget(button);
}

void SettingsField::setHidden(bool hidden)
{
    // Only the echo mode changes; the field itself stays shown.
    m_edit->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
}

void SettingsField::setReadOnlyLook()
{
    // The edit is both read-only and disabled. Disabled turns on the dashed look and the grey
    // text; read-only keeps the text fixed if the edit is ever enabled again.
    m_edit->setReadOnly(true);
    m_edit->setEnabled(false);
    updateLook();
}

bool SettingsField::eventFilter(QObject* watched, QEvent* event)
{
    // m_focused is true only between the edit's FocusIn and its FocusOut.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_focused = event->type() == QEvent::FocusIn;
        updateLook();
    }
    // The base returns false, so the edit still handles each event itself.
    return QWidget::eventFilter(watched, event);
}

void SettingsField::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Disabling the field or any ancestor also disables the edit, and this is where the box
    // catches it and switches to the dashed look.
    if (event->type() == QEvent::EnabledChange)
        updateLook();
}

void SettingsField::updateLook()
{
    // Disabled wins over focus: a disabled edit shows the dashed look even when m_focused is still
    // true.
    QString look;
    if (!m_edit->isEnabled())
        look = QStringLiteral("background: #F1F4F8; border: 1px dashed #D5DEE9;");
    else if (m_focused)
        look = QStringLiteral("background: white; border: 1.5px solid #1976D2;");
    else
        look = QStringLiteral("background: #F8FAFD; border: 1px solid #DCE5EF;");
    // The #settingsFieldBox selector keeps the background and border on the frame; without it the
    // edit and the end button inside would take them too.
    m_box->setStyleSheet(QStringLiteral("#settingsFieldBox { %1 border-radius: 13px; }").arg(look));
}

namespace {

// The round badge with one letter.
class Badge : public QWidget {
public:
    explicit Badge(QWidget* parent)
        : QWidget(parent)
    {
        // The fixed 84-pixel square keeps the drawn circle round.
        setFixedSize(84, 84);
    }
    void setText(const QString& text)
    {
        m_text = text;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill(Qt::white);
        fill.setAlphaF(0.18);
        painter.setBrush(fill);
        QColor ring(Qt::white);
        ring.setAlphaF(0.45);
        painter.setPen(QPen(ring, 2));
        // Inset by 1 so the 2-pixel pen stays inside the widget.
        const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.drawEllipse(circle);
        painter.setPen(Qt::white);
        painter.setFont(KitStyle::font(36, QFont::Black));
        painter.drawText(circle, Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

} // namespace

ProfileHeader::ProfileHeader(QWidget* parent)
    : QWidget(parent)
    , m_name(plainLabel(QString(), KitStyle::font(22, QFont::ExtraBold), Qt::white, this))
    , m_username(plainLabel(QString(), KelvaraFonts::faNum(13), argb(0xFFD6E6FA), this))
    , m_mobile(plainLabel(QString(), KelvaraFonts::faNum(13), argb(0xFFD6E6FA), this))
{
    setObjectName(QStringLiteral("profileHeader"));
    setMinimumHeight(132);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(28, 22, 28, 22);
    row->setSpacing(20);
    // The badge is held as a plain QWidget pointer; setProfile casts it back to Badge to set its
    // letter.
    m_badgeWidget = new Badge(this);
    row->addWidget(m_badgeWidget, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addStretch(1);
    m_name->setObjectName(QStringLiteral("profileName"));
    m_username->setObjectName(QStringLiteral("profileUsername"));
    m_mobile->setObjectName(QStringLiteral("profileMobile"));
    column->addWidget(m_name);
    column->addWidget(m_username);
    column->addWidget(m_mobile);
    column->addStretch(1);
    // The stretches above and below centre the three lines vertically beside the badge.
    row->addLayout(column, 1);
}

void ProfileHeader::setProfile(const QString& displayName, const QString& username, const QString& mobile)
{
    // Never empty: an empty display name falls back to a fixed word, so at(0) below always has a
    // character to read.
    const QString source = displayName.isEmpty() ? QStringLiteral("دورنیکا") : displayName;
    // One whole character, also when it lies outside the basic plane.
    m_badge = source.left(source.at(0).isHighSurrogate() && source.size() > 1 ? 2 : 1);
    m_name->setText(displayName);
    m_username->setText(username.isEmpty() ? QString() : QStringLiteral("نام کاربری: ") + username);
    // An empty part hides its line so it takes no room, and the matching getter below then reports
    // empty text.
    m_username->setVisible(!username.isEmpty());
    m_mobile->setText(mobile.isEmpty() ? QString() : QStringLiteral("موبایل: ") + mobile);
    m_mobile->setVisible(!mobile.isEmpty());
    static_cast<Badge*>(m_badgeWidget)->setText(m_badge);
    setAccessibleName(displayName);
}

QString ProfileHeader::nameText() const
{
    return m_name->text();
}

QString ProfileHeader::usernameText() const
{
    // Empty while the line is hidden, whatever the label holds.
    return m_username->isHidden() ? QString() : m_username->text();
}

QString ProfileHeader::mobileText() const
{
    return m_mobile->isHidden() ? QString() : m_mobile->text();
}

void ProfileHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath band;
    // The band is a rounded rectangle of radius 22 that fills the widget; the gradient runs from
    // the top-right corner to the bottom-left one.
    band.addRoundedRect(QRectF(rect()), 22, 22);
    QLinearGradient gradient(rect().topRight(), rect().bottomLeft());
    gradient.setColorAt(0, argb(0xFF0D47A1));
    gradient.setColorAt(1, argb(0xFF1976D2));
    painter.fillPath(band, gradient);

    // A faint circle for depth, at the far end of the band.
    painter.setClipPath(band);
    QColor faint(Qt::white);
    faint.setAlphaF(0.07);
    painter.setBrush(faint);
    painter.setPen(Qt::NoPen);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The far end is the left side in right-to-left. For example, a left-to-right band 900 by 132
    // puts the centre at (860, 19.8) with radius 110, and only the part inside the band shows.
    const qreal farX = rtl ? 40 : width() - 40;
    painter.drawEllipse(QPointF(farX, height() * 0.15), 110, 110);
    painter.setClipping(false);
}

} // namespace kelvara
