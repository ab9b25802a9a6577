#include "app/shell/Startup.h"

#include "app/AppEntry.h"
#include "app/shell/AppAssets.h"
#include "app/shell/KelvaraDesktopApp.h"
#include "app/theme/KelvaraFonts.h"
#include "app/theme/KelvaraTheme.h"
#include "app/widgets/DepthLogo.h"
#include "core/auth/AuthService.h"
#include "core/auth/DornikaAuthController.h"
#include "core/config/AppPaths.h"
#include "core/db/KelvaraDatabase.h"
#include "core/report/PdfCompressionScope.h"

#include <QApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

namespace kelvara {

namespace {

void installPersianLocale()
{
    QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // Qt's own texts (standard buttons, dialogs) in Persian.
    auto* translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::Persian), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

// Starts the restore right after `root` paints for the first time; a window that is not shown
// (started minimized) starts it anyway after a short while.
class RestoreAfterFirstFrame : public QObject {
public:
    RestoreAfterFirstFrame(QWidget* root, AuthController* controller)
        : QObject(root)
        , m_controller(controller)
    {
        root->installEventFilter(this);
        QTimer::singleShot(kLatestStartMs, this, &RestoreAfterFirstFrame::start);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // After the frame is flushed, when control is back in the event loop.
            QTimer::singleShot(0, this, &RestoreAfterFirstFrame::start);
        }
        return false;
    }

private:
    static constexpr int kLatestStartMs = 500;

    void start()
    {
        if (m_started)
            return;
        m_started = true;
        if (m_controller)
            m_controller->restoreSession();
    }

    QPointer<AuthController> m_controller;
    bool m_started = false;
};

void restoreAfterFirstFrame(QWidget* root, AuthController* controller)
{
    new RestoreAfterFirstFrame(root, controller);
}

} // namespace

void showStartupFailure(QWidget* parent, const QString& message)
{
    QMessageBox box(QMessageBox::Critical, KelvaraDesktopApp::applicationTitle(),
                    QStringLiteral("کلوارا نمی‌تواند آغاز به کار کند."),
                    QMessageBox::Ok, parent);
    box.setLayoutDirection(Qt::RightToLeft);
    box.setInformativeText(message);
    box.setTextFormat(Qt::PlainText);
    if (qEnvironmentVariableIsSet("KELVARA_NO_MESSAGE_BOXES")) {
        // Unattended runs (tests, scripts): the message goes to stderr instead of waiting for a click.
        fprintf(stderr, "%s\n", qPrintable(message));
        return;
    }
    box.exec();
}

int startApplication(const QString& assetsDir, QWidget* window)
{
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QStringLiteral("kelvara"));
    installPersianLocale();
    AppAssets::setDir(assetsDir);
    DepthLogo::prefetchDefaultPicture();

    const QStringList missingFonts = KelvaraFonts::load(AppAssets::path(QStringLiteral("fonts")));
    if (!missingFonts.isEmpty()) {
        showStartupFailure(
            window,
            QStringLiteral(
                "پرونده‌های قلم برنامه پیدا نشد یا خوانده نشد:\n%1")
                .arg(missingFonts.join(QLatin1Char('\n'))));
        return 1;
    }
    if (const QString failure = KelvaraDatabase::checkEngine(); !failure.isEmpty()) {
        showStartupFailure(window, failure);
        return 1;
    }
    if (const QString failure = AppPaths::ensureWritableDir(AppPaths::dataDir()); !failure.isEmpty()) {
        showStartupFailure(window, failure);
        return 1;
    }

    KelvaraTheme::applyToApplication(buildDesktopTheme());

    // The account service and the session controller live as long as the program. The sign-in view
    // is built first and takes keys while the stored session is looked up; the lookup starts once
    // the window shows its first frame, so the platform's secret store (loading its library,
    // reaching its service, or never answering) is never on the way to the sign-in field.
    AuthService* service = AuthService::createForProgram().release();
    service->setParent(qApp);
    auto* controller = new DornikaAuthController(service, qApp);

    auto* root = new KelvaraDesktopApp(controller, window);
    restoreAfterFirstFrame(root, controller);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root);
    window->setWindowTitle(QStringLiteral("kelvarawin"));
    return 0;
}

} // namespace kelvara

extern "C" Q_DECL_EXPORT int kelvara_app_deflate_level(int requested)
{
    return kelvara::PdfCompressionScope::level(requested);
}

extern "C" Q_DECL_EXPORT int kelvara_app_start(const KelvaraHostStart* start)
{
    if (!start || start->structSize < int(sizeof(KelvaraHostStart)) || !start->window)
        return 1;
    try {
        return kelvara::startApplication(QString::fromUtf8(start->assetsDir), start->window);
    } catch (const std::exception& error) {
        kelvara::showStartupFailure(start->window, QString::fromUtf8(error.what()));
        return 1;
    }
}
