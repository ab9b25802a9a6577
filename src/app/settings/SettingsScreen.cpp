/*
 * Runs the account settings screen: a profile form, a password form, production settings kept in
 * local preferences, an about panel and a sign-out button, all inside a page frame over a centred
 * scrolling column. The constructor builds every widget first and then asks the auth service for
 * the current user. A waiting ring shows until that answer arrives and fillFromUser fills the
 * forms and the header. Profile and password changes go to the service asynchronously; busy flags
 * on their ActionButtons guard them, and a failure comes back as an optional message shown in the
 * form's error label. Production settings are parsed, saved and reloaded synchronously, and the
 * two account panels sit side by side or stacked according to the viewport width.
 */
#include "app/settings/SettingsScreen.h"

#include "app/projects/CentredScrollPage.h"
#include "app/projects/ProjectListCommon.h"
#include "app/settings/SettingsParts.h"
#include "app/shell/Navigator.h"
#include "app/widgets/AppIcon.h"
#include "app/widgets/BusyIndicator.h"
#include "app/widgets/DesktopPageFrame.h"
#include "app/widgets/KitStyle.h"
#include "app/widgets/LineIcon.h"
#include "app/widgets/Notices.h"
#include "core/auth/AuthService.h"
#include "core/auth/DornikaAuthController.h"
#include "core/auth/PreferenceStore.h"
#include "core/config/AppConfig.h"
#include "core/config/BuildInfo.h"
#include "core/format/FaFormat.h"
#include "core/util/Errors.h"

#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvara {

using KelvaraTheme::argb;
using SettingsParts::ActionButton;

namespace {

// Process-wide: setUrlOpener sets it and every screen shares it. By default it hands the address
// to the desktop.
SettingsScreen::UrlOpener& urlOpener()
{
    static SettingsScreen::UrlOpener opener = [](const QUrl& address) { QDesktopServices::openUrl(address); };
    return opener;
}

const QString kProfileSaved = QStringLiteral("اطلاعات حساب به‌روزرسانی شد.");
const QString kPasswordChanged = QStringLiteral("رمز عبور با موفقیت تغییر کرد.");
const QString kNamesRequired = QStringLiteral("نام و نام خانوادگی هر دو الزامی هستند.");
const QString kCurrentPasswordMissing = QStringLiteral("رمز عبور فعلی را وارد کنید.");
const QString kRepeatDiffers = QStringLiteral("رمز جدید و تکرار آن یکسان نیستند.");
const QString kSessionEnded = QStringLiteral("نشست حساب کاربری منقضی شده است. لطفاً دوباره وارد حساب شوید.");
const QString kProductionSaved = QStringLiteral("تنظیمات تولید ذخیره شد.");
const QString kShow = QStringLiteral("نمایش");
const QString kHide = QStringLiteral("پنهان کردن");

// The host name of the site address; the address itself when it has none.
QString siteHost(const QString& address)
{
    // QUrl reads text that has no scheme as a path with no host, so such text takes the trimmed
    // fallback.
    const QUrl url(address.trimmed());
    const QString host = url.host();
    return host.isEmpty() ? address.trimmed() : host;
}

// The eye button: Space or Enter toggles it like a click.
class ToggleButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // QToolButton already clicks on Space, so only the two Enter keys are added here.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QToolButton::keyPressEvent(event);
    }
};

} // namespace

void SettingsScreen::setUrlOpener(UrlOpener opener)
{
    // An empty opener puts the default back, so openSite always has something to call.
    urlOpener() =
        opener ? std::move(opener) : [](const QUrl& address) { QDesktopServices::openUrl(address); };
}

// When no site address is given, it comes from the application config.
SettingsScreen::SettingsScreen(DornikaAuthController& controller, QWidget* parent)
    : SettingsScreen(controller, AppConfig::current().siteUrl, parent)
{
}

SettingsScreen::SettingsScreen(DornikaAuthController& controller, const QString& siteUrl, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_siteUrl(siteUrl)
    , m_versionText(QStringLiteral("—"))
{
    // build must run before load and before the connection below, because their callbacks fill the
    // fields and labels that build creates.
    build();
    // A refused token ends the session under this screen (the gate brings back the login screen and
    // closes it): say why in a notice that outlives it.
    connect(m_controller.service(), &AuthService::sessionRejected, this,
            [this] { KelvaraFeedback::show(window(), kSessionEnded, KelvaraFeedbackType::warning); });
    load();
    // The version is read after the screen shows, as a platform's package information would be.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Runs from the event loop after the constructor has returned; until then the label
            // built in buildAbout shows "—", and a blank version text leaves it that way.
            const QString version = BuildInfo::versionText();
            if (version.trimmed().isEmpty())
                return;
            m_versionText = version;
            m_version->setText(version);
        },
        Qt::QueuedConnection);
}

SettingsScreen::~SettingsScreen() = default;

QLineEdit* SettingsScreen::field(Field which) const
{
    // m_fields is indexed by the Field value. Each slot is set once, in buildProfileForm or
    // buildPasswordForm, so this works only after build.
    return m_fields[int(which)]->edit();
}

QPushButton* SettingsScreen::saveProfileButton() const
{
    return m_saveProfile->button();
}

QPushButton* SettingsScreen::changePasswordButton() const
{
    return m_changePassword->button();
}

QString SettingsScreen::displayName() const
{
    // Without a loaded user the header still gets a fixed fallback name.
    if (!m_user)
        return QStringLiteral("کاربر دورنیکا");
    // Trimmed, so a missing name or surname leaves no stray space; when both are empty the
    // username is shown instead.
    const QString joined = QString(m_user->name + QLatin1Char(' ') + m_user->surname).trimmed();
    return joined.isEmpty() ? m_user->username : joined;
}

void SettingsScreen::build()
{
    setObjectName(QStringLiteral("settingsScreen"));
    setLayoutDirection(Qt::RightToLeft);

    // The first page added, the waiting ring, stays current until load switches to the scroll
    // page.
    m_pages = new QStackedWidget;
    auto* waiting = new QWidget;
    auto* waitingLayout = new QVBoxLayout(waiting);
    auto* ring = new BusyIndicator(waiting, 40);
    ring->setColor(KitStyle::blue());
    waitingLayout->addWidget(ring, 0, Qt::AlignCenter);
    m_pages->addWidget(waiting);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    m_header = new ProfileHeader(content);
    column->addWidget(m_header);

    // The grid starts empty; arrange places the two account panels in it.
    m_forms = new QGridLayout;
    m_forms->setHorizontalSpacing(18);
    m_forms->setVerticalSpacing(18);
    // Both panels must exist before arrange(1280) below, which moves them into the grid.
    m_profilePanel = buildProfileForm();
    m_passwordPanel = buildPasswordForm();
    column->addLayout(m_forms);
    column->addWidget(buildProductionForm());
    column->addWidget(buildAbout());

    m_signOut = new QPushButton(AppIcon::icon(QStringLiteral("logout"), 18, KitStyle::danger(), true),
                                QStringLiteral("خروج از حساب"), content);
    m_signOut->setObjectName(QStringLiteral("signOutButton"));
    m_signOut->setAutoDefault(false);
    m_signOut->setCursor(Qt::PointingHandCursor);
    m_signOut->setMinimumHeight(44);
    m_signOut->setStyleSheet(QStringLiteral(
        "QPushButton { background: white; color: #C62828; border: 1.5px solid #E8A5A5; border-radius: 12px;"
        " padding: 8px 20px; font-weight: bold; }"
        "QPushButton:hover { background: #FDF1F1; }"
        "QPushButton:focus { border-color: #C62828; }"));
    connect(m_signOut, &QPushButton::clicked, this, &SettingsScreen::signOut);
    auto* lastLine = new QHBoxLayout;
    lastLine->addStretch(1);
    lastLine->addWidget(m_signOut);
    column->addLayout(lastLine);
    column->addStretch(1);

    // The margins are 26 on each side, and arrange subtracts the same 2 × 26 from the viewport
    // width.
    m_scroll = ProjectScreens::centredScrollPage(QStringLiteral("settingsScroll"), content, kMaxContentWidth,
                                                 QMargins(26, 26, 26, 26));
    // Viewport resizes reach eventFilter, which runs arrange again.
    m_scroll->viewport()->installEventFilter(this);
    m_pages->addWidget(m_scroll);
    // A starting width, so the grid is filled before the first resize. The grid is still empty
    // here, so arrange cannot skip.
    arrange(1280);

    m_frame =
        new DesktopPageFrame(QStringLiteral("میز کار / تنظیمات"), QStringLiteral("تنظیمات"), m_pages, this);
    m_frame->backButton()->setToolTip(QStringLiteral("بازگشت (Esc)"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape acts only while focus is inside this screen.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, m_frame, &DesktopPageFrame::goBack);

    // Tab order follows the reading order of the forms.
    setTabOrder(field(Field::name), field(Field::surname));
    setTabOrder(field(Field::surname), saveProfileButton());
    setTabOrder(saveProfileButton(), field(Field::currentPassword));
    setTabOrder(field(Field::currentPassword), m_toggle);
    setTabOrder(m_toggle, field(Field::newPassword));
    setTabOrder(field(Field::newPassword), field(Field::repeatPassword));
    setTabOrder(field(Field::repeatPassword), changePasswordButton());
    // The production chain is built as a list, so the mandrel fields line up after the four
    // figures however many diameters there are.
    QList<QWidget*> production = {m_steelGrade->edit(), m_stockLengths->edit(), m_kerf->edit(),
                                  m_offcutThreshold->edit()};
    for (SettingsField* mandrel : std::as_const(m_mandrels))
        production << mandrel->edit();
    production << m_productionDefaults << saveProductionButton();
    QWidget* previous = changePasswordButton();
    for (QWidget* next : std::as_const(production)) {
        setTabOrder(previous, next);
        previous = next;
    }
    setTabOrder(previous, m_openSite);
    setTabOrder(m_openSite, m_signOut);
    // Focusing the screen focuses the name field.
    setFocusProxy(field(Field::name));
}

QWidget* SettingsScreen::buildProfileForm()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* names = new QHBoxLayout;
    names->setSpacing(14);
    // false: names are typed right to left.
    m_fields[int(Field::name)] = new SettingsField(QStringLiteral("نام"), false, content);
    m_fields[int(Field::surname)] = new SettingsField(QStringLiteral("نام خانوادگی"), false, content);
    names->addWidget(m_fields[int(Field::name)], 1);
    names->addWidget(m_fields[int(Field::surname)], 1);
    column->addLayout(names);

    m_fields[int(Field::mobile)] =
        new SettingsField(QStringLiteral("شماره موبایل (قابل ویرایش در این بخش نیست)"), true, content);
    // Shown only. The read-only look also disables the box, so it takes no focus and is not part
    // of the tab chain.
    m_fields[int(Field::mobile)]->setReadOnlyLook();
    column->addWidget(m_fields[int(Field::mobile)]);

    m_profileErrorLabel = SettingsParts::errorLabel(content);
    m_profileErrorLabel->setObjectName(QStringLiteral("profileError"));
    column->addWidget(m_profileErrorLabel);
    column->addStretch(1);

    m_saveProfile = new ActionButton(QStringLiteral("ذخیره تغییرات"),
                                     LineIcon::icon(QStringLiteral("save"), Qt::white, 18), KitStyle::navy(),
                                     true, content);
    m_saveProfile->button()->setObjectName(QStringLiteral("saveProfileButton"));
    connect(m_saveProfile, &ActionButton::clicked, this, &SettingsScreen::saveProfile);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_saveProfile);
    column->addLayout(buttons);

    // Enter in either name box saves; mobile is left out because it cannot be edited.
    for (Field f : {Field::name, Field::surname})
        connect(field(f), &QLineEdit::returnPressed, this, &SettingsScreen::saveProfile);

    QWidget* panel = SettingsParts::panel(
        QStringLiteral("person"), QStringLiteral("اطلاعات حساب"),
        QStringLiteral(
            "نام و مشخصات شما روی حساب دورنیکا ذخیره می‌شود."),
        content);
    panel->setObjectName(QStringLiteral("profilePanel"));
    return panel;
}

QWidget* SettingsScreen::buildPasswordForm()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // The three password fields are built from one table, so each gets the same hidden echo and
    // the same Enter-to-change connection.
    const struct {
        Field field;
        const char16_t* label;
    } passwords[] = {
        {Field::currentPassword, u"رمز عبور فعلی"},
        {Field::newPassword, u"رمز عبور جدید"},
        {Field::repeatPassword, u"تکرار رمز عبور جدید"},
    };
    for (const auto& entry : passwords) {
        auto* input = new SettingsField(QString::fromUtf16(entry.label), true, content);
        input->setHidden(true);
        m_fields[int(entry.field)] = input;
        column->addWidget(input);
        connect(input->edit(), &QLineEdit::returnPressed, this, &SettingsScreen::changePassword);
    }

    // Made without a parent; setEndButton hands it to the current-password box.
    m_toggle = new ToggleButton;
    m_toggle->setObjectName(QStringLiteral("passwordToggle"));
    connect(m_toggle, &QToolButton::clicked, this, &SettingsScreen::toggleShowPasswords);
    m_fields[int(Field::currentPassword)]->setEndButton(m_toggle);

    m_passwordErrorLabel = SettingsParts::errorLabel(content);
    m_passwordErrorLabel->setObjectName(QStringLiteral("passwordError"));
    column->addWidget(m_passwordErrorLabel);
    column->addStretch(1);

    m_changePassword = new ActionButton(QStringLiteral("تغییر رمز عبور"),
                                        LineIcon::icon(QStringLiteral("key"), Qt::white, 18),
                                        KitStyle::navy(), true, content);
    m_changePassword->button()->setObjectName(QStringLiteral("changePasswordButton"));
    connect(m_changePassword, &ActionButton::clicked, this, &SettingsScreen::changePassword);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_changePassword);
    column->addLayout(buttons);

    // Sets the eye's picture, tooltip and name.
    m_showPasswords = true;
    // Starting from true, the flip leaves m_showPasswords false, so all three fields are hidden
    // and the eye shows its open picture.
    toggleShowPasswords();

    QWidget* panel = SettingsParts::panel(
        QStringLiteral("key"), QStringLiteral("تغییر رمز عبور"),
        QStringLiteral("رمز جدید باید حداقل ۷ کاراکتر و شامل حرف بزرگ و کوچک انگلیسی، عدد و نماد باشد."),
        content);
    panel->setObjectName(QStringLiteral("passwordPanel"));
    return panel;
}

QWidget* SettingsScreen::buildProductionForm()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* figures = new QGridLayout;
    figures->setHorizontalSpacing(14);
    figures->setVerticalSpacing(14);
    // Figures and the grade are Latin text: typed and read left to right.
    m_steelGrade = new SettingsField(QStringLiteral("رده فولاد"), true, content);
    m_steelGrade->edit()->setPlaceholderText(QStringLiteral("B500B"));
    m_stockLengths = new SettingsField(
        QStringLiteral("طول شاخه‌های خرید (متر، مثلاً ۶، ۱۲)"), true, content);
    m_kerf = new SettingsField(QStringLiteral("پهنای برش اره (میلی‌متر)"), true, content);
    m_offcutThreshold = new SettingsField(QStringLiteral("حداقل طول پرت قابل استفاده (متر)"), true, content);
    figures->addWidget(m_steelGrade, 0, 0);
    figures->addWidget(m_stockLengths, 0, 1);
    figures->addWidget(m_kerf, 1, 0);
    figures->addWidget(m_offcutThreshold, 1, 1);
    m_steelGrade->edit()->setObjectName(QStringLiteral("steelGradeField"));
    m_stockLengths->edit()->setObjectName(QStringLiteral("stockLengthsField"));
    m_kerf->edit()->setObjectName(QStringLiteral("kerfField"));
    m_offcutThreshold->edit()->setObjectName(QStringLiteral("offcutThresholdField"));
    column->addLayout(figures);

    QLabel* mandrelTitle = ProjectScreens::plainLabel(
        QStringLiteral("قطر غلتک خم برای هر قطر میلگرد (میلی‌متر)"),
        KitStyle::font(13, QFont::Bold), KitStyle::navy(), content);
    column->addWidget(mandrelTitle);
    QLabel* mandrelHint =
        ProjectScreens::plainLabel(QStringLiteral("پیش‌فرض، کمترین قطر خم میلگرد آجدار: ۴ برابر قطر "
                                                  "میلگرد "
                                                  "تا ۱۶ میلی‌متر و ۷ برابر برای "
                                                  "قطرهای بزرگ‌تر. خانه‌ای را که خالی بماند، همین "
                                                  "قاعده "
                                                  "پر می‌کند."),
                                   KitStyle::font(12), argb(0xFF7A8699), content);
    mandrelHint->setWordWrap(true);
    column->addWidget(mandrelHint);
    auto* mandrels = new QGridLayout;
    mandrels->setHorizontalSpacing(10);
    mandrels->setVerticalSpacing(12);
    // Mandrel fields fill rows of seven: the field at index i goes to row i / 7 and column i % 7,
    // so the ninth one (i = 8) lands at row 1, column 1.
    constexpr int kMandrelColumns = 7;
    const QList<int> diameters = ProductionSettings::diameters();
    for (int i = 0; i < diameters.size(); ++i) {
        const int diameter = diameters[i];
        auto* field =
            new SettingsField(QStringLiteral("میلگرد %1").arg(fa::toFaDigits(diameter)), true, content);
        field->edit()->setObjectName(QStringLiteral("mandrelField%1").arg(diameter));
        field->edit()->setAccessibleName(
            QStringLiteral("قطر غلتک خم میلگرد %1 میلی‌متری")
                .arg(fa::toFaDigits(diameter)));
        mandrels->addWidget(field, i / kMandrelColumns, i % kMandrelColumns);
        // Keyed by diameter, so productionField, fillProduction and saveProduction find each box
        // by its diameter.
        m_mandrels.insert(diameter, field);
    }
    // Equal stretch keeps every column the same width, also on a short last row.
    for (int c = 0; c < kMandrelColumns; ++c)
        mandrels->setColumnStretch(c, 1);
    column->addLayout(mandrels);

    m_productionErrorLabel = SettingsParts::errorLabel(content);
    m_productionErrorLabel->setObjectName(QStringLiteral("productionError"));
    column->addWidget(m_productionErrorLabel);

    m_productionDefaults = KitStyle::button(QStringLiteral("بازگرداندن پیش‌فرض‌ها"),
                                            KitStyle::ButtonKind::outlined, KitStyle::navy(), content);
    m_productionDefaults->setObjectName(QStringLiteral("productionDefaultsButton"));
    m_productionDefaults->setAccessibleName(m_productionDefaults->text());
    m_productionDefaults->setToolTip(QStringLiteral(
        "پر کردن خانه‌ها با مقادیر پیش‌فرض؛ با «ذخیره» ثبت "
        "می‌شود"));
    m_productionDefaults->setIcon(LineIcon::icon(QStringLiteral("restore"), KitStyle::navy(), 18));
    m_productionDefaults->setIconSize(QSize(18, 18));
    m_productionDefaults->setMinimumHeight(46);
    connect(m_productionDefaults, &QPushButton::clicked, this, &SettingsScreen::restoreProductionDefaults);
    m_saveProduction = new ActionButton(QStringLiteral("ذخیره تنظیمات تولید"),
                                        LineIcon::icon(QStringLiteral("save"), Qt::white, 18),
                                        KitStyle::navy(), true, content);
    m_saveProduction->button()->setObjectName(QStringLiteral("saveProductionButton"));
    connect(m_saveProduction, &ActionButton::clicked, this, &SettingsScreen::saveProduction);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    buttons->addWidget(m_productionDefaults);
    buttons->addWidget(m_saveProduction);
    column->addLayout(buttons);

    QList<QLineEdit*> edits = {m_steelGrade->edit(), m_stockLengths->edit(), m_kerf->edit(),
                               m_offcutThreshold->edit()};
    for (SettingsField* mandrel : std::as_const(m_mandrels))
        edits << mandrel->edit();
    for (QLineEdit* edit : std::as_const(edits))
        connect(edit, &QLineEdit::returnPressed, this, &SettingsScreen::saveProduction);

    // The boxes are filled from the stored settings while the screen is built, so this form is
    // ready before the user record arrives.
    fillProduction(ProductionSettings::load(*m_controller.service()->preferences()));

    QWidget* panel = SettingsParts::panel(QStringLiteral("bend"), QStringLiteral("تنظیمات تولید"),
                                          QStringLiteral("برای فایل BVBS دستگاه خم و برنامهٔ برش شاخه‌ها؛ "
                                                         "روی همین "
                                                         "رایانه نگه داشته می‌شود."),
                                          content);
    panel->setObjectName(QStringLiteral("productionPanel"));
    return panel;
}

QWidget* SettingsScreen::buildAbout()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(SettingsParts::keyValue(QStringLiteral("نام نرم‌افزار"),
                                              QStringLiteral("کلوارا (نسخهٔ دسکتاپ)"), nullptr, content));
    // m_versionText is still "—" at this point; the queued step in the constructor replaces it.
    column->addWidget(SettingsParts::keyValue(QStringLiteral("نسخه"), m_versionText, &m_version, content));
    m_version->setObjectName(QStringLiteral("versionValue"));
    // Left to right and in Latin digits, as `kelvara --version` prints it: "0.1.0 (1a2b3c4d5e)". A
    // commit hash in Persian digits would not match.
    m_version->setLayoutDirection(Qt::LeftToRight);
    column->addWidget(
        SettingsParts::keyValue(QStringLiteral("وب‌سایت"), siteHost(m_siteUrl), &m_site, content));
    m_site->setObjectName(QStringLiteral("siteValue"));

    m_openSite = KitStyle::button(QStringLiteral("باز کردن سایت دورنیکا"), KitStyle::ButtonKind::outlined,
                                  KitStyle::navy(), content);
    m_openSite->setObjectName(QStringLiteral("openSiteButton"));
    m_openSite->setIcon(LineIcon::icon(QStringLiteral("open"), KitStyle::navy(), 18));
    m_openSite->setIconSize(QSize(18, 18));
    m_openSite->setMinimumHeight(44);
    m_openSite->setToolTip(m_siteUrl);
    connect(m_openSite, &QPushButton::clicked, this, &SettingsScreen::openSite);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 12, 0, 0);
    buttons->addStretch(1);
    buttons->addWidget(m_openSite);
    column->addLayout(buttons);

    QWidget* panel = SettingsParts::panel(
        QStringLiteral("info"), QStringLiteral("دربارهٔ نرم‌افزار"), QString(), content);
    panel->setObjectName(QStringLiteral("aboutPanel"));
    return panel;
}

void SettingsScreen::arrange(int width)
{
    // Wide means that the viewport, less its 26-pixel margins on both sides, reaches
    // kWideLayoutMinWidth.
    const bool wide = width - 2 * 26 >= kWideLayoutMinWidth;
    // A repeat call in the same mode does nothing; on the first call the empty grid forces a
    // layout.
    if (m_forms->count() > 0 && wide == m_wide)
        return;
    m_wide = wide;
    // removeWidget followed by addWidget moves the panels without deleting them.
    m_forms->removeWidget(m_profilePanel);
    m_forms->removeWidget(m_passwordPanel);
    if (wide) {
        m_forms->addWidget(m_profilePanel, 0, 0);
        m_forms->addWidget(m_passwordPanel, 0, 1);
        m_forms->setColumnStretch(0, 1);
        m_forms->setColumnStretch(1, 1);
    } else {
        m_forms->addWidget(m_profilePanel, 0, 0);
        m_forms->addWidget(m_passwordPanel, 1, 0);
        m_forms->setColumnStretch(0, 1);
        // When the panels are stacked, column 1 loses its stretch so the empty column takes no
        // width.
        m_forms->setColumnStretch(1, 0);
    }
}

bool SettingsScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        arrange(m_scroll->viewport()->width());
    return QWidget::eventFilter(watched, event);
}

void SettingsScreen::load()
{
    m_controller.service()->currentUser(this, [this](std::optional<AppUser> user) {
        // This callback clears m_loading, so first is false for any later answer and only the
        // first answer can move focus.
        const bool first = m_loading;
        // A null user leaves the forms empty, and saveProfile and changePassword then return at
        // once.
        m_user = std::move(user);
        fillFromUser();
        m_loading = false;
        m_pages->setCurrentWidget(m_scroll);
        // Focus moves only while the screen is showing, so a hidden screen does not take focus.
        if (first && isVisible())
            field(Field::name)->setFocus(Qt::OtherFocusReason);
    });
}

void SettingsScreen::fillFromUser()
{
    field(Field::name)->setText(m_user ? m_user->name : QString());
    field(Field::surname)->setText(m_user ? m_user->surname : QString());
    field(Field::mobile)->setText(m_user ? m_user->mobile : QString());
    m_header->setProfile(displayName(), m_user ? m_user->username : QString(),
                         m_user ? m_user->mobile : QString());
}

void SettingsScreen::setSavingProfile(bool saving)
{
    m_savingProfile = saving;
    m_saveProfile->setBusy(saving);
}

void SettingsScreen::setChangingPassword(bool changing)
{
    m_changingPassword = changing;
    m_changePassword->setBusy(changing);
}

void SettingsScreen::setProfileError(const std::optional<QString>& message)
{
    m_profileError = message;
    SettingsParts::setError(m_profileErrorLabel, message);
}

void SettingsScreen::setPasswordError(const std::optional<QString>& message)
{
    m_passwordError = message;
    SettingsParts::setError(m_passwordErrorLabel, message);
}

void SettingsScreen::saveProfile()
{
    // No request is sent without a user or while one is running, so repeated Enter presses are
    // dropped here.
    if (!m_user || m_savingProfile)
        return;
    const QString name = field(Field::name)->text().trimmed();
    const QString surname = field(Field::surname)->text().trimmed();
    // The names are checked after trimming, so spaces alone count as empty.
    if (name.isEmpty() || surname.isEmpty()) {
        setProfileError(kNamesRequired);
        return;
    }
    setSavingProfile(true);
    // The old error clears when the request starts, not when it ends.
    setProfileError(std::nullopt);
    // The callback's message is null on success; any text it carries is shown as the form's error.
    m_controller.service()->updateProfile(
        name, surname, m_user->username, this, [this](std::optional<QString> message) {
            setSavingProfile(false);
            setProfileError(message);
            if (message)
                return;
            // The header and the fields show the stored record.
            m_controller.service()->currentUser(this, [this](std::optional<AppUser> user) {
                // The toast comes only after the refreshed record has been written into the header
                // and the fields.
                m_user = std::move(user);
                fillFromUser();
                showWorkspaceToast(this, kProfileSaved);
            });
        });
}

void SettingsScreen::changePassword()
{
    if (!m_user || m_changingPassword)
        return;
    // Passwords are taken untrimmed, because spaces may be part of them.
    const QString current = field(Field::currentPassword)->text();
    const QString fresh = field(Field::newPassword)->text();
    if (current.isEmpty()) {
        setPasswordError(kCurrentPasswordMissing);
        return;
    }
    // Only an empty current password and a mismatch between the new password and its repeat are
    // caught here, so an empty new password with an empty repeat passes on. Any other refusal
    // comes back as the callback's message.
    if (fresh != field(Field::repeatPassword)->text()) {
        setPasswordError(kRepeatDiffers);
        return;
    }
    setChangingPassword(true);
    setPasswordError(std::nullopt);
    m_controller.service()->changePassword(
        current, fresh, m_user->username, this, [this](std::optional<QString> message) {
            setChangingPassword(false);
            setPasswordError(message);
            if (message)
                return;
            // All three boxes are emptied after a change, so no password stays on screen.
            for (Field f : {Field::currentPassword, Field::newPassword, Field::repeatPassword})
                field(f)->clear();
            showWorkspaceToast(this, kPasswordChanged);
        });
}

void SettingsScreen::toggleShowPasswords()
{
    // When m_showPasswords is true the text is plain, so setHidden gets the opposite value.
    m_showPasswords = !m_showPasswords;
    for (Field f : {Field::currentPassword, Field::newPassword, Field::repeatPassword})
        m_fields[int(f)]->setHidden(!m_showPasswords);
    // An open eye while hidden (press to show), crossed out while shown.
    const QString tip = m_showPasswords ? kHide : kShow;
    m_toggle->setIcon(LineIcon::icon(m_showPasswords ? QStringLiteral("eye-off") : QStringLiteral("eye"),
                                     argb(0xFF5B6B82), 20));
    m_toggle->setToolTip(tip);
    m_toggle->setAccessibleName(tip);
}

QLineEdit* SettingsScreen::productionField(ProductionField field, int diameter) const
{
    switch (field) {
    case ProductionField::steelGrade:
        return m_steelGrade->edit();
    case ProductionField::mandrel:
        // An unknown diameter gives null, which saveProduction treats as no box to focus.
        return m_mandrels.contains(diameter) ? m_mandrels.value(diameter)->edit() : nullptr;
    case ProductionField::stockLengths:
        return m_stockLengths->edit();
    case ProductionField::kerf:
        return m_kerf->edit();
    case ProductionField::offcutThreshold:
        return m_offcutThreshold->edit();
    }
    // Reached only for a value outside the listed cases.
    return nullptr;
}

QPushButton* SettingsScreen::saveProductionButton() const
{
    return m_saveProduction->button();
}

QPushButton* SettingsScreen::productionDefaultsButton() const
{
    return m_productionDefaults;
}

void SettingsScreen::fillProduction(const ProductionSettings& settings)
{
    const ProductionSettingsText text = ProductionSettingsText::of(settings);
    m_steelGrade->edit()->setText(text.steelGrade);
    m_stockLengths->edit()->setText(text.stockLengths);
    m_kerf->edit()->setText(text.kerf);
    m_offcutThreshold->edit()->setText(text.offcutThreshold);
    for (auto it = m_mandrels.cbegin(); it != m_mandrels.cend(); ++it)
        it.value()->edit()->setText(text.mandrels.value(it.key()));
}

void SettingsScreen::setProductionError(const std::optional<QString>& message)
{
    m_productionError = message;
    SettingsParts::setError(m_productionErrorLabel, message);
}

void SettingsScreen::saveProduction()
{
    // The raw text of every box goes to read, which parses all of it in one call.
    ProductionSettingsText text;
    text.steelGrade = m_steelGrade->edit()->text();
    text.stockLengths = m_stockLengths->edit()->text();
    text.kerf = m_kerf->edit()->text();
    text.offcutThreshold = m_offcutThreshold->edit()->text();
    for (auto it = m_mandrels.cbegin(); it != m_mandrels.cend(); ++it)
        text.mandrels.insert(it.key(), it.value()->edit()->text());
    ProductionProblem problem;
    // On failure, problem holds the message and the box at fault, with the diameter when it is a
    // mandrel box.
    const std::optional<ProductionSettings> settings = text.read(&problem);
    if (!settings) {
        setProductionError(problem.message);
        // The box at fault takes focus with its text selected, ready to be typed over.
        if (QLineEdit* field = productionField(problem.field, problem.diameter)) {
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
        }
        return;
    }
    PreferenceStore& store = *m_controller.service()->preferences();
    // save may throw. The error text is then shown in the form and nothing is reloaded.
    try {
        settings->save(store);
    } catch (const std::exception& error) {
        setProductionError(errorMessage(error));
        return;
    }
    setProductionError(std::nullopt);
    // The form shows what is stored, tidied: lengths in order, each once.
    fillProduction(ProductionSettings::load(store));
    showWorkspaceToast(this, kProductionSaved);
}

void SettingsScreen::restoreProductionDefaults()
{
    // Default-constructed settings fill the boxes, but nothing is stored until Save is pressed.
    fillProduction(ProductionSettings());
    setProductionError(std::nullopt);
    m_steelGrade->edit()->setFocus(Qt::OtherFocusReason);
}

void SettingsScreen::openSite()
{
    const QUrl address(m_siteUrl.trimmed());
    // Nothing opens for a blank or unparsable address.
    if (address.isValid() && !address.isEmpty())
        urlOpener()(address);
}

void SettingsScreen::signOut()
{
    // Disabled at once so a second press cannot start another sign-out; nothing here enables it
    // again.
    m_signOut->setEnabled(false);
    // The QPointer lets the callback notice that this screen has been deleted by the time sign-out
    // finishes.
    const QPointer<SettingsScreen> self(this);
    m_controller.signOut([self] {
        if (!self)
            return;
        // With a navigator the stack returns to its first page; a screen shown on its own closes
        // instead.
        if (Navigator* navigator = Navigator::of(self))
            navigator->popToFirst();
        else
            self->close();
    });
}

} // namespace kelvara
