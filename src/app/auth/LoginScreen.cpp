/*
 * Builds the sign-in screen: a scroll area holds a centred column in which the brand panel and the
 * login card share one box layout, and relayout() sets that layout's direction, stretches and
 * minimum heights from the window size on every resize. buildCard creates the fields, buttons and
 * note once and keeps them in members. submit reads those fields and hands the credentials to the
 * controller, whose changed signal drives followController to swap the button label for a busy
 * ring. Messages pass through setNotice, which records them and restyles the note box. Web pages
 * open through one process-wide opener that setUrlOpener replaces.
 */
#include "app/auth/LoginScreen.h"

#include "app/auth/LoginWidgets.h"
#include "app/theme/KelvaraFonts.h"
#include "app/theme/KelvaraTheme.h"
#include "app/widgets/BusyIndicator.h"
#include "app/widgets/SoftShadow.h"
#include "core/auth/DornikaAuthController.h"
#include "core/config/AppConfig.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvara {

using KelvaraTheme::argb;

namespace {

// A function-local static, created on first use and shared by every LoginScreen, so a replacement
// set through setUrlOpener also applies to screens that already exist.
LoginScreen::UrlOpener& urlOpener()
{
    static LoginScreen::UrlOpener opener = [](const QUrl& address) { QDesktopServices::openUrl(address); };
    return opener;
}

// Plain text, so a message containing markup characters shows exactly as typed. The colour goes
// into the style sheet as #AARRGGBB, so alpha is kept: argb(0xFF6B7A90) becomes "#ff6b7a90".
QLabel* text(const QString& value, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return label;
}

// Shared look of the register and site buttons; only the style sheet's hover rule changes their
// colour under the pointer.
QPushButton* secondaryButton(const QString& label, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(KelvaraFonts::text(13, true));
    button->setMinimumHeight(44);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: #F5F8FC; color: #0D47A1; border: 1px solid #DCE5EF; border-radius: 13px;"
        " padding: 0 12px; }"
        "QPushButton:hover { background: #EAF2FB; border-color: #B9D2EE; }"));
    return button;
}

// Read at each click, not cached, so the address is whatever the current configuration holds at
// that moment.
QString siteAddress()
{
    return AppConfig::current().siteUrl;
}

} // namespace

// An empty function restores the default browser opener, so open() never calls an empty
// std::function, which would throw std::bad_function_call.
void LoginScreen::setUrlOpener(UrlOpener opener)
{
    urlOpener() =
        opener ? std::move(opener) : [](const QUrl& address) { QDesktopServices::openUrl(address); };
}

// m_content has no parent here; setWidget below hands it to the scroll area. m_controller must be
// set before buildCard, whose lambdas use it.
LoginScreen::LoginScreen(DornikaAuthController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_scroll(new QScrollArea(this))
    , m_content(new QWidget)
{
    setObjectName(QStringLiteral("loginScreen"));
    // Right to left for the Persian text; horizontal layouts inside are mirrored as a result.
    setLayoutDirection(Qt::RightToLeft);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // Only vertical scrolling: with widgetResizable the content always takes the viewport's width.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 4px 2px; }"
        "QScrollBar::handle:vertical { background: rgba(24, 36, 55, 60); border-radius: 3px; min-height: "
        "40px; }"
        "QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, QScrollBar::sub-page"
        " { background: none; height: 0; }"));
    // Both stay unfilled so the gradient and glows from paintEvent show through the scroll area.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    m_scroll->setWidget(m_content);

    // Centred, at most 1040 wide, with a 30-pixel margin. The card's shadow is drawn outside the card
    // but only inside its parent, so most of that margin belongs to the parent.
    auto* centre = new QHBoxLayout(m_content);
    // With the shadow constants, the side margin is 30 − 30 = 0 and the top is 30 − 20 = 10. m_row
    // then adds 30 and 20 back, so the card still sits 30 pixels in, and its shadow falls inside
    // the column.
    centre->setContentsMargins(30 - kShadowSide, 30 - kShadowTop, 30 - kShadowSide, 0);
    auto* column = new QWidget(m_content);
    // 1040 for panel and card plus 2 × 30 for the shadow room m_row adds, so the visible content
    // is at most 1040 wide.
    column->setMaximumWidth(1040 + 2 * kShadowSide);
    centre->addWidget(column);
    m_row = new QBoxLayout(QBoxLayout::LeftToRight, column);
    m_row->setContentsMargins(kShadowSide, kShadowTop, kShadowSide, kShadowBottom);
    m_row->setSpacing(22);
    m_brand = new LoginBrandPanel(column);
    m_card = buildCard(column);
    // 108:92 is the wide split; relayout() resets these stretches to zero when stacked.
    m_row->addWidget(m_brand, 108);
    m_row->addWidget(m_card, 92);

    // Whoever gives the screen the keyboard gives it to the login field.
    setFocusProxy(m_login->edit());
    // Called once straight away so the button starts with the label or ring that matches the
    // controller's current state.
    connect(m_controller, &AuthController::changed, this, &LoginScreen::followController);
    followController();
    // Runs once with the initial size; resizeEvent repeats it on every later resize.
    relayout();
}

QWidget* LoginScreen::buildCard(QWidget* parent)
{
    // Built in its parent: a finished card moved there would be styled all over again.
    auto* card = new QFrame(parent);
    // The object name scopes the selector, so the white background and border do not cascade into
    // the card's child widgets.
    card->setObjectName(QStringLiteral("loginCard"));
    card->setMinimumHeight(650);
    card->setStyleSheet(QStringLiteral("#loginCard { background: white; border: 1px solid #E6EDF5; "
                                       "border-radius: 28px; }"));
    // Painted around the card rather than blurred from a picture of it: a drop-shadow effect renders
    // the whole card and blurs it again for every repaint, each blink of the caret included.
    card->setGraphicsEffect(
        new ShadowEffect(28, {{QColor(13, 71, 161, 28), QPointF(0, 10), kShadowBlur}}, card));

    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(38, 30, 38, 26);
    layout->setSpacing(14);
    // Paired with the stretch before the footer: spare height above the 650 minimum splits evenly,
    // centring the content.
    layout->addStretch(1);

    layout->addWidget(text(QStringLiteral("ورود به مرکز فرمان کلوارا"), KelvaraFonts::text(13, true),
                           argb(0xFF1976D2), card));
    layout->addWidget(
        text(QStringLiteral("خوش آمدید"), KelvaraFonts::text(30, true), argb(0xFF182437), card));
    layout->addWidget(text(QStringLiteral("برای ورود، نام کاربری و رمز عبور حساب دورنیکا خود را وارد کنید."),
                           KelvaraFonts::text(13), argb(0xFF6B7A90), card));
    layout->addSpacing(6);

    m_login = new LoginField(QStringLiteral("نام کاربری"), QStringLiteral("نام کاربری خود را وارد کنید"),
                             LoginField::Icon::Person, card);
    m_password = new LoginField(QStringLiteral("رمز عبور"), QStringLiteral("رمز عبور خود را وارد کنید"),
                                LoginField::Icon::Eye, card);
    m_password->setObscured(true);
    layout->addWidget(m_login);
    layout->addWidget(m_password);
    // textEdited fires only for user edits, not for setText, so only typing by the person calls
    // beginManualSignIn.
    for (LoginField* field : {m_login, m_password})
        connect(field->edit(), &QLineEdit::textEdited, this, [this] { m_controller->beginManualSignIn(); });
    // Enter in the user name moves on to the password; Enter in the password submits.
    connect(m_login->edit(), &QLineEdit::returnPressed, this, [this] { m_password->edit()->setFocus(); });
    connect(m_password->edit(), &QLineEdit::returnPressed, this, &LoginScreen::submit);
    connect(m_password->iconButton(), &QToolButton::clicked, this,
            [this] { m_password->setObscured(!m_password->isObscured()); });

    auto* linkRow = new QHBoxLayout;
    auto* forgot = new QPushButton(QStringLiteral("رمز عبور را فراموش کرده‌ام"), card);
    forgot->setObjectName(QStringLiteral("forgotPassword"));
    forgot->setCursor(Qt::PointingHandCursor);
    forgot->setFlat(true);
    forgot->setFont(KelvaraFonts::text(12, true));
    forgot->setStyleSheet(
        QStringLiteral("QPushButton { color: #1976D2; border: none; background: transparent;"
                       " padding: 2px 0; } QPushButton:hover { text-decoration: underline; }"));
    connect(forgot, &QPushButton::clicked, this, &LoginScreen::forgotPassword);
    linkRow->addWidget(forgot);
    linkRow->addStretch(1);
    linkRow->addWidget(
        text(QStringLiteral("ورود با حساب دورنیکا"), KelvaraFonts::text(12), argb(0xFF8A96A8), card));
    layout->addLayout(linkRow);

    // No text here: followController sets the label or clears it while busy.
    m_signIn = new QPushButton(card);
    m_signIn->setObjectName(QStringLiteral("signIn"));
    // The label gives way to a progress ring while busy; the name stays.
    m_signIn->setAccessibleName(QStringLiteral("ورود به کلوارا"));
    m_signIn->setMinimumHeight(50);
    m_signIn->setFont(KelvaraFonts::text(15, true));
    m_signIn->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; border: none; border-radius: 14px;"
        " background: qlineargradient(x1:1, y1:0, x2:0, y2:1, stop:0 #0D47A1, stop:1 #1976D2); }"
        "QPushButton:hover { background: qlineargradient(x1:1, y1:0, x2:0, y2:1, stop:0 #0B3D8C, stop:1 "
        "#1565C0); }"));
    // A layout inside the button centres the ring over it; the ring is visible only while the
    // controller is busy.
    auto* ringRow = new QHBoxLayout(m_signIn);
    m_busyRing = new BusyIndicator(m_signIn, 22);
    m_busyRing->setColor(Qt::white);
    ringRow->addWidget(m_busyRing, 0, Qt::AlignCenter);
    connect(m_signIn, &QPushButton::clicked, this, &LoginScreen::submit);
    layout->addWidget(m_signIn);

    auto* divider = new QHBoxLayout;
    // Each call makes a new one-pixel rule. The two rules with stretch 1 on either side keep the
    // question centred.
    const auto line = [card] {
        auto* l = new QFrame(card);
        l->setFixedHeight(1);
        l->setStyleSheet(QStringLiteral("background: #E3EAF2; border: none;"));
        return l;
    };
    divider->addWidget(line(), 1);
    auto* question =
        text(QStringLiteral("هنوز حساب کاربری ندارید؟"), KelvaraFonts::text(12), argb(0xFF8A96A8), card);
    // Turns off the wrap that text() enables, so the question stays on one line between the rules.
    question->setWordWrap(false);
    divider->addWidget(question);
    divider->addWidget(line(), 1);
    layout->addLayout(divider);

    auto* siteRow = new QHBoxLayout;
    siteRow->setSpacing(10);
    auto* reg = secondaryButton(QStringLiteral("ثبت‌نام در دورنیکا"), card);
    reg->setObjectName(QStringLiteral("register"));
    auto* site = secondaryButton(QStringLiteral("ورود به سایت دورنیکا"), card);
    site->setObjectName(QStringLiteral("openSite"));
    connect(reg, &QPushButton::clicked, this, &LoginScreen::openRegistration);
    connect(site, &QPushButton::clicked, this, &LoginScreen::openSite);
    siteRow->addWidget(reg, 1);
    siteRow->addWidget(site, 1);
    layout->addLayout(siteRow);

    // Hidden until setNotice is given a message; its colours are set there.
    m_noteBox = new QFrame(card);
    m_noteBox->setObjectName(QStringLiteral("loginNote"));
    auto* noteRow = new QHBoxLayout(m_noteBox);
    noteRow->setContentsMargins(12, 9, 12, 9);
    noteRow->setSpacing(10);
    m_noteSign = new QLabel(m_noteBox);
    m_noteSign->setFixedSize(24, 24);
    m_noteSign->setAlignment(Qt::AlignCenter);
    m_noteSign->setFont(KelvaraFonts::text(13, true));
    m_noteText = text(QString(), KelvaraFonts::text(13), Qt::black, m_noteBox);
    noteRow->addWidget(m_noteSign, 0, Qt::AlignTop);
    noteRow->addWidget(m_noteText, 1);
    m_noteBox->hide();
    layout->addWidget(m_noteBox);

    // Read once while building, so a later configuration change does not reach the footer.
    const QString tagline = AppConfig::current().tagline;
    auto* footer = text(QString(), KelvaraFonts::text(12), argb(0xFF8A96A8), card);
    footer->setAlignment(Qt::AlignCenter);
    // The maker's name in bold, the tagline (escaped) in the plain weight.
    footer->setTextFormat(Qt::RichText);
    // The tagline is escaped because this label is rich text: markup in it shows as literal
    // characters. The accessible name is not rich text, so it takes the raw tagline.
    footer->setText(QStringLiteral("<b>دورنیکا</b>") +
                    (tagline.isEmpty() ? QString() : QStringLiteral(" | ") + tagline.toHtmlEscaped()));
    footer->setAccessibleName(QStringLiteral("دورنیکا") +
                              (tagline.isEmpty() ? QString() : QStringLiteral(" | ") + tagline));
    layout->addStretch(1);
    layout->addWidget(footer);
    return card;
}

QLineEdit* LoginScreen::loginEdit() const
{
    return m_login->edit();
}

QLineEdit* LoginScreen::passwordEdit() const
{
    return m_password->edit();
}

QToolButton* LoginScreen::obscureToggle() const
{
    return m_password->iconButton();
}

void LoginScreen::followController()
{
    // Runs on every changed signal from the controller.
    const bool busy = m_controller->isBusy();
    // Empty while busy so only the ring shows; the accessible name set in buildCard still
    // describes the button.
    m_signIn->setText(busy ? QString() : QStringLiteral("ورود به کلوارا  ←"));
    m_busyRing->setVisible(busy);
    m_signIn->setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void LoginScreen::submit()
{
    // A second press or Enter during an attempt is ignored, so only one sign-in runs at a time.
    if (m_controller->isBusy())
        return;
    // Only the user name is trimmed; spaces in a password count. A user name of "  " trims to
    // empty and takes the error branch without calling the controller.
    const QString login = m_login->edit()->text().trimmed();
    const QString password = m_password->edit()->text();
    if (login.isEmpty() || password.isEmpty()) {
        setNotice(QStringLiteral("نام کاربری و رمز عبور را وارد کنید."), true);
        return;
    }
    // Clears the note from any earlier attempt before the new one starts.
    setNotice(std::nullopt, false);
    // The callback may arrive after this screen is destroyed; the QPointer is then null and the
    // callback does nothing. On success it also does nothing.
    const QPointer<LoginScreen> self(this);
    m_controller->signIn(login, password, [self](bool signedIn) {
        if (!self || signedIn)
            return;
        // The controller's own message if it has one, otherwise a generic "try again" line.
        self->setNotice(
            self->m_controller->errorMessage().value_or(QStringLiteral("ورود انجام نشد. دوباره تلاش کنید.")),
            true);
    });
}

void LoginScreen::forgotPassword()
{
    // Shown as information, with the green check rather than an error, then the site opens.
    setNotice(QStringLiteral("برای بازیابی رمز عبور، وارد سایت دورنیکا شوید."), false);
    openSite();
}

void LoginScreen::openRegistration()
{
    // "/register" appended to the configured site address as a string.
    open(QUrl(siteAddress() + QStringLiteral("/register")));
}

void LoginScreen::openSite()
{
    open(QUrl(siteAddress()));
}

void LoginScreen::open(const QUrl& address)
{
    // Skips an invalid or empty address; an empty site address gives an empty QUrl, so nothing
    // opens.
    if (address.isValid() && !address.isEmpty())
        urlOpener()(address);
}

void LoginScreen::setNotice(const std::optional<QString>& message, bool isError)
{
    // Stored even when absent, so notice() reports nullopt; isError is kept in that case too.
    m_notice = message;
    m_noticeIsError = isError;
    m_noteBox->setVisible(message.has_value());
    if (!message)
        return;
    m_noteText->setText(*message);
    // "!" on red for an error and a check on green otherwise; tone colours the sign's disc and the
    // text.
    m_noteSign->setText(isError ? QStringLiteral("!") : QStringLiteral("✓"));
    const QString tone = isError ? QStringLiteral("#C62828") : QStringLiteral("#178B61");
    m_noteBox->setStyleSheet(
        QStringLiteral("#loginNote { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(isError ? QStringLiteral("#FDECEC") : QStringLiteral("#E8F6EF"),
                 isError ? QStringLiteral("#F5C2C2") : QStringLiteral("#B7E2CB")));
    m_noteSign->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 12px;").arg(tone));
    m_noteText->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(tone));
}

void LoginScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void LoginScreen::relayout()
{
    // 60 is the two 30-pixel margins. Width 1040 leaves 980 and is wide; width 1039 leaves 979 and
    // stacks.
    const int available = width() - 60;
    m_wide = available >= kWideLayoutMinWidth;
    m_row->setDirection(m_wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Stacked in a window too short for the whole panel above the whole card, the panel keeps only
    // its name, so the login field is in view without scrolling.
    const bool compact = !m_wide && height() < kFullStackMinHeight;
    // kFullStackMinHeight is 30 + 410 + 22 + 650 + 30 = 1142. A stacked window 900 high is
    // therefore compact: the panel shows its name only, and both minimum heights drop to 0.
    m_brand->setCompact(compact);
    // 650 when wide matches the card, so both stand equally tall side by side; 410 is the full
    // stacked panel.
    m_brand->setMinimumHeight(m_wide ? 650 : compact ? 0 : 410);
    m_card->setMinimumHeight(compact ? 0 : 650);
    // Zero when stacked, so each part takes its own height rather than sharing spare room.
    m_row->setStretch(0, m_wide ? 108 : 0);
    m_row->setStretch(1, m_wide ? 92 : 0);
    // At least as high as the room there is, so short content sits centred.
    m_content->setMinimumHeight(qMax(0, height()));
}

void LoginScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A diagonal base from top-left to bottom-right under everything else.
    QLinearGradient base(rect().topLeft(), rect().bottomRight());
    base.setColorAt(0, argb(0xFFF7FAFE));
    base.setColorAt(1, argb(0xFFEEF3FA));
    painter.fillRect(rect(), base);
    // Two faint glows, blue at the top and teal at the bottom.
    const auto glow = [&](QPointF centre, qreal radius, QColor color) {
        // Fades to the same colour at alpha 0, so the glow has no visible edge even though it
        // fills the whole rectangle.
        QRadialGradient g(centre, radius);
        g.setColorAt(0, color);
        color.setAlpha(0);
        g.setColorAt(1, color);
        painter.fillRect(rect(), g);
    };
    // Centre and radius scale with the widget: at 1200 × 800 the blue glow is centred at (1020,
    // 80) with radius 540.
    glow(QPointF(width() * 0.85, height() * 0.1), width() * 0.45, QColor(25, 118, 210, 36));
    glow(QPointF(width() * 0.1, height() * 0.95), width() * 0.4, QColor(0, 191, 165, 30));
}

} // namespace kelvara
