/*
 * Lists the backup files of the library as selectable cards, lets the user bring in an outside
 * backup file, and restores the selected file's projects as new ones after a confirmation. A stack
 * holds four pages, loading, error, empty and list; showState picks one from m_loading, m_error
 * and m_files and enables the controls from m_loading, m_importing and m_restoring. loadFiles
 * reads the library, restores the selection by path and rebuilds the cards; selectFile,
 * importExternalPath and restoreSelectedFile then lead back to showState or loadFiles. Reading,
 * importing and restoring run in the background, and each completion clears its flag before
 * refreshing the view and emitting loaded, importFinished or restoreFinished.
 */
#include "app/backup/KelvaraRestoreProjectScreen.h"

#include "app/backup/BackupScreenKit.h"
#include "app/projects/ProjectListCommon.h"
#include "app/theme/KelvaraTheme.h"
#include "app/widgets/AppIcon.h"
#include "app/widgets/BusyIndicator.h"
#include "app/widgets/DesktopFileExport.h"
#include "app/widgets/DesktopPageFrame.h"
#include "app/widgets/DesktopPanel.h"
#include "app/widgets/DialogSeam.h"
#include "app/widgets/KitStyle.h"
#include "app/widgets/Notices.h"
#include "app/widgets/OverlayDialog.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace kelvara {

using namespace BackupScreens;

namespace {

// A file card: a button holding a layout, so screen readers offer its press action.
class FileCard : public QAbstractButton {
public:
    explicit FileCard(QWidget* parent)
        : QAbstractButton(parent)
    {
    }
    // The size hints come from the layout built inside the card; with no layout set both are
    // invalid sizes.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    // Draws only the style's widget background, which lets the style sheet from styleCard show its
    // background and border; the card's content comes from the child widgets in its layout, not
    // from button text or icon.
    void paintEvent(QPaintEvent*) override
    {
        QStyleOption option;
        option.initFrom(this);
        QPainter painter(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    }
};

// Falls back when the message is empty or only whitespace; otherwise returns it trimmed, e.g. "
// disk full\n" becomes "disk full".
QString friendly(const QString& message, const QString& fallback)
{
    const QString trimmed = message.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

} // namespace

KelvaraRestoreProjectScreen::KelvaraRestoreProjectScreen(QWidget* parent)
    : KelvaraRestoreProjectScreen(KelvaraProjectImportService(), parent)
{
}

KelvaraRestoreProjectScreen::KelvaraRestoreProjectScreen(KelvaraProjectImportService service, QWidget* parent)
    : QWidget(parent)
    , m_service(std::move(service))
{
    // build must run before loadFiles, whose call to showState uses m_pick, m_refresh, m_pages and
    // the pages built here.
    build();
    loadFiles();
}

void KelvaraRestoreProjectScreen::build()
{
    setObjectName(QStringLiteral("restoreScreen"));
    setLayoutDirection(Qt::RightToLeft);
    KelvaraTheme::applyTo(this, KelvaraTheme::light());

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Pages are added in the order loading, error, empty, list, but showState selects them by
    // pointer, not by index.
    m_pages = new QStackedWidget;
    column->addWidget(m_pages, 1);

    m_loadingPage = new QWidget;
    auto* spinner = new QVBoxLayout(m_loadingPage);
    spinner->addWidget(new BusyIndicator(m_loadingPage), 0, Qt::AlignCenter);
    m_pages->addWidget(m_loadingPage);

    auto* errorBox = new QWidget;
    auto* errorLines = new QVBoxLayout(errorBox);
    errorLines->setSpacing(10);
    errorLines->addWidget(AppIconWidget::symbol(QStringLiteral("help"), 40, KitStyle::danger(), errorBox), 0,
                          Qt::AlignHCenter);
    errorLines->addWidget(textLabel(QStringLiteral("خطا در دریافت فایل‌ها"), 16,
                                    QFont::ExtraBold, KitStyle::ink()));
    m_errorLabel = textLabel(QString(), 13, QFont::Normal, KitStyle::grey());
    errorLines->addWidget(m_errorLabel);
    QPushButton* retry =
        KitStyle::button(QStringLiteral("تلاش دوباره"), KitStyle::ButtonKind::filled, KitStyle::navy());
    retry->setObjectName(QStringLiteral("retryButton"));
    // Retry goes through loadFiles, so it does nothing while a fetch is still running.
    connect(retry, &QPushButton::clicked, this, &KelvaraRestoreProjectScreen::loadFiles);
    errorLines->addWidget(retry, 0, Qt::AlignLeading);
    m_errorPage = centredPanel(errorBox);
    m_pages->addWidget(m_errorPage);

    auto* emptyBox = new QWidget;
    auto* emptyLines = new QVBoxLayout(emptyBox);
    emptyLines->setSpacing(10);
    emptyLines->addWidget(
        textLabel(QStringLiteral("فایل پشتیبانی پیدا نشد"), 16, QFont::ExtraBold, KitStyle::ink()));
    emptyLines->addWidget(textLabel(
        QStringLiteral("می‌توانید فایل .kvb را مستقیماً از حافظه دستگاه "
                       "انتخاب "
                       "کنید."),
        13, QFont::Normal, KitStyle::grey()));
    m_emptyPick = KitStyle::button(QStringLiteral("انتخاب فایل از دستگاه"), KitStyle::ButtonKind::filled,
                                   KitStyle::navy());
    connect(m_emptyPick, &QPushButton::clicked, this, &KelvaraRestoreProjectScreen::pickExternalFile);
    emptyLines->addWidget(m_emptyPick, 0, Qt::AlignLeading);
    m_emptyPage = centredPanel(emptyBox);
    m_pages->addWidget(m_emptyPage);

    // The scroll area is made once and kept; rebuildList swaps only the widget inside it.
    m_listPage = listScrollArea();
    m_pages->addWidget(m_listPage);

    m_restore =
        KitStyle::button(QStringLiteral("بازیابی پروژه"), KitStyle::ButtonKind::filled, KitStyle::navy());
    m_restore->setToolTip(QStringLiteral("Ctrl+Enter"));
    m_restore->setShortcut(QKeySequence(QStringLiteral("Ctrl+Return")));
    connect(m_restore, &QPushButton::clicked, this, &KelvaraRestoreProjectScreen::restoreSelectedFile);
    // actionBar receives the address of m_progress and fills it with the bar that showState and
    // the restore job use.
    m_bottomBar = actionBar(QStringLiteral("restoreBottomBar"), m_restore, &m_progress);
    column->addWidget(m_bottomBar);

    m_pick = iconButton(QStringLiteral("upload"), QStringLiteral("انتخاب فایل"), KitStyle::navy());
    m_pick->setToolTip(QStringLiteral("انتخاب فایل (Ctrl+O)"));
    m_pick->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    connect(m_pick, &QToolButton::clicked, this, &KelvaraRestoreProjectScreen::pickExternalFile);
    // Both frame buttons are disabled by showState while loading, importing or restoring.
    m_refresh = newRefreshButton();
    connect(m_refresh, &QToolButton::clicked, this, &KelvaraRestoreProjectScreen::loadFiles);

    m_frame = new DesktopPageFrame(QStringLiteral("میز کار"), QStringLiteral("بازیابی / ورود پروژه"),
                                   QString(), body, {m_pick, m_refresh}, {}, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    // Strong focus lets the screen itself hold focus, so Escape reaches keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
}

QWidget* KelvaraRestoreProjectScreen::currentPage() const
{
    return m_pages->currentWidget();
}

void KelvaraRestoreProjectScreen::showState()
{
    // Only the frame's pick and refresh buttons wait for a fetch; the pick buttons inside the
    // pages follow just importing and restoring.
    const bool busy = m_loading || m_importing || m_restoring;
    m_pick->setEnabled(!busy);
    m_refresh->setEnabled(!busy);
    m_emptyPick->setEnabled(!m_importing && !m_restoring);
    // m_introPick is null until rebuildList first runs, which happens when the first fetch
    // completes.
    if (m_introPick) {
        m_introPick->setEnabled(!m_importing && !m_restoring);
        m_introPick->setText(m_importing ? QStringLiteral("در حال خواندن فایل...")
                                         : QStringLiteral("انتخاب فایل از دستگاه"));
        m_introPick->setAccessibleName(m_introPick->text());
    }
    for (QWidget* card : m_cards)
        card->setEnabled(!m_importing && !m_restoring);
    // Priority is loading, then error, then empty, then list; after a failed reload the error page
    // wins even though the old files are still held.
    if (m_loading)
        m_pages->setCurrentWidget(m_loadingPage);
    else if (!m_error.isEmpty())
        m_pages->setCurrentWidget(m_errorPage);
    else if (m_files.empty())
        m_pages->setCurrentWidget(m_emptyPage);
    else
        m_pages->setCurrentWidget(m_listPage);
    // The bottom bar shows only when a file is selected and the list page is showing, so it is
    // hidden during a reload.
    m_bottomBar->setVisible(m_selected.has_value() && m_pages->currentWidget() == m_listPage);
    m_restore->setText(m_restoring ? QStringLiteral("در حال بازیابی...") : QStringLiteral("بازیابی پروژه"));
    m_restore->setAccessibleName(m_restore->text());
    m_restore->setEnabled(!m_restoring && !m_importing);
    m_progress->setVisible(m_restoring);
}

void KelvaraRestoreProjectScreen::loadFiles()
{
    // m_fetching drops any call made while a fetch is running, so repeated refresh or retry clicks
    // start only one read.
    if (m_fetching)
        return;
    m_fetching = true;
    m_loading = true;
    m_error.clear();
    showState();
    fetchLibrary(this, m_service, [this](std::optional<std::vector<KelvaraBackupFile>> files) {
        m_fetching = false;
        m_loading = false;
        if (files) {
            m_files = std::move(*files);
            // A file just imported takes precedence over the current selection; e.g. importing X
            // while Y is selected selects X. Either way the selection is taken afresh from the new
            // list, and a path no longer present leaves nothing selected.
            const QString wanted =
                m_selectAfterLoad.isEmpty() && m_selected ? m_selected->path : m_selectAfterLoad;
            // Cleared once used, so the wanted path applies to a single successful load.
            m_selectAfterLoad.clear();
            m_selected.reset();
            for (const KelvaraBackupFile& file : m_files) {
                if (file.path == wanted)
                    m_selected = file;
            }
        } else {
            // On failure m_files and m_selected keep their old values and only the error text
            // changes.
            m_error = kLibraryUnreadable;
        }
        // Set on both paths; after success it empties the label, since m_error was cleared when
        // the load began.
        m_errorLabel->setText(m_error);
        rebuildList();
        showState();
        Q_EMIT loaded();
    });
}

void KelvaraRestoreProjectScreen::rebuildList()
{
    // The card list is emptied before the old page goes away, and buildCard numbers the new cards
    // restoreCard0, restoreCard1, ... from its size.
    m_cards.clear();
    auto* page = new QWidget;
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(8, 22, 8, 0);
    auto* content = new QWidget(page);
    content->setMaximumWidth(820);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 0, 20, 24);
    column->setSpacing(12);

    auto* intro = new QWidget;
    auto* introLines = new QVBoxLayout(intro);
    introLines->setSpacing(8);
    introLines->addWidget(
        textLabel(QStringLiteral("ورود پروژه از فایل پشتیبان"), 16, QFont::ExtraBold, KitStyle::ink()));
    introLines->addWidget(
        textLabel(QStringLiteral("فایل .kvb را از دستگاه انتخاب کنید یا فایلی را که برای دورنیکا "
                                 "ارسال شده است وارد کنید."),
                  13, QFont::Normal, KitStyle::grey()));
    // Made anew on every rebuild; the previous button is deleted with the previous page, so the
    // member always points at the live one.
    m_introPick = KitStyle::button(QStringLiteral("انتخاب فایل از دستگاه"), KitStyle::ButtonKind::outlined,
                                   KitStyle::navy());
    m_introPick->setObjectName(QStringLiteral("introPickButton"));
    connect(m_introPick, &QPushButton::clicked, this, &KelvaraRestoreProjectScreen::pickExternalFile);
    introLines->addWidget(m_introPick, 0, Qt::AlignLeading);
    column->addWidget(new DesktopPanel(intro, 20));

    column->addSpacing(6);
    column->addWidget(textLabel(QStringLiteral("فایل‌های پشتیبان موجود"), 15,
                                QFont::ExtraBold, KitStyle::ink()));
    column->addWidget(textLabel(QStringLiteral("یک فایل را برای مشاهده جزئیات و بازیابی انتخاب کنید."), 12,
                                QFont::Normal, KitStyle::grey()));
    for (const KelvaraBackupFile& file : m_files)
        column->addWidget(buildCard(file, content));
    column->addStretch(1);
    centre->addStretch(1);
    centre->addWidget(content, 1000);
    centre->addStretch(1);
    static_cast<QScrollArea*>(m_listPage)->setWidget(page); // deletes the previous list
}

QWidget* KelvaraRestoreProjectScreen::buildCard(const KelvaraBackupFile& file, QWidget* parent)
{
    // Selection is matched by path, so the copy in m_selected still marks the card after the list
    // is rebuilt.
    const bool selected = m_selected && m_selected->path == file.path;
    auto* card = new FileCard(parent);
    card->setObjectName(QStringLiteral("restoreCard%1").arg(m_cards.size()));
    styleCard(card, selected);
    card->setCursor(Qt::PointingHandCursor);
    card->setFocusPolicy(Qt::StrongFocus);
    card->setAccessibleName(file.info.fileName);
    card->setAccessibleDescription(selected ? QStringLiteral("انتخاب‌شده") : QString());
    card->setToolTip(QStringLiteral("انتخاب (Space)"));
    // The list is rebuilt on selection, so the card is not deleted inside its own signal.
    connect(card, &QAbstractButton::clicked, this, [this, file] {
        // Queued so selectFile runs after the click signal has returned; the file is captured by
        // value, so it stays valid when rebuildList deletes this card.
        QMetaObject::invokeMethod(
            this, [this, file] { selectFile(file); }, Qt::QueuedConnection);
    });
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    row->addWidget(AppIconWidget::symbol(QStringLiteral("file"), 26,
                                         selected ? KitStyle::blue() : KitStyle::navy(), card),
                   0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(5);
    // The display text goes through isolatedFileName, while the accessible name keeps the raw file
    // name.
    QLabel* name = textLabel(isolatedFileName(file.info.fileName), 14, QFont::Bold, KitStyle::ink(), card);
    name->setAccessibleName(file.info.fileName);
    name->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    // Caps the name at about two lines: twice the line spacing plus 4 pixels.
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 4);
    lines->addWidget(name);
    lines->addWidget(textLabel(file.sizeLabel() + QStringLiteral("  •  ") +
                                   QString::number(file.info.projectCount) + QStringLiteral(" پروژه"),
                               12, QFont::Normal, KitStyle::grey(), card));
    lines->addWidget(textLabel(QString::number(file.info.projectCount) + QStringLiteral(" پروژه   ") +
                                   QString::number(file.info.nodeCount) + QStringLiteral(" شاخه   ") +
                                   QString::number(file.info.rebarCount) + QStringLiteral(" میلگرد"),
                               12, QFont::DemiBold, KitStyle::navy(), card));
    // A file without a creation time shows the unknown-date text instead of a date.
    lines->addWidget(textLabel(file.info.createdAt ? QStringLiteral("تاریخ ایجاد: ") +
                                                         jalaliDateTime(file.info.createdAt, false)
                                                   : QStringLiteral("تاریخ نامشخص"),
                               12, QFont::Normal, KitStyle::grey(), card));
    // Only the selected card lists the project names, one per line.
    if (selected) {
        lines->addWidget(textLabel(QStringLiteral("پروژه‌های داخل فایل"), 12.5, QFont::Bold,
                                   KitStyle::ink(), card));
        lines->addWidget(textLabel(file.info.projectNames.join(QLatin1Char('\n')), 12.5, QFont::Normal,
                                   KitStyle::ink(), card));
    }
    row->addLayout(lines, 1);
    // The radio mark is a plain label; its accessible name carries the selected state, since the
    // card itself is the button.
    auto* radio = new QLabel(card);
    radio->setText(selected ? QStringLiteral("◉") : QStringLiteral("○"));
    radio->setFont(KitStyle::font(18));
    radio->setAccessibleName(selected ? QStringLiteral("انتخاب‌شده")
                                      : QStringLiteral("انتخاب‌نشده"));
    row->addWidget(radio, 0, Qt::AlignTop);
    m_cards.append(card);
    return card;
}

void KelvaraRestoreProjectScreen::selectFile(const KelvaraBackupFile& file)
{
    // Selection is frozen while importing or restoring; showState also disables the cards then.
    if (m_importing || m_restoring)
        return;
    // Clicking the selected card again clears the selection, which hides the bottom bar.
    if (m_selected && m_selected->path == file.path)
        m_selected.reset();
    else
        m_selected = file;
    rebuildList();
    showState();
}

bool KelvaraRestoreProjectScreen::confirmRestore(const KelvaraBackupFile& file)
{
    const QString title = QStringLiteral("تأیید بازیابی پروژه");
    const QString message =
        QStringLiteral(
            "پروژه‌های داخل این فایل به‌عنوان پروژه‌های جدید "
            "وارد "
            "دستگاه "
            "می‌شوند.\n") +
        QStringLiteral("فایل: ") + isolatedFileName(file.info.fileName) + QLatin1Char('\n') +
        QStringLiteral("پروژه: ") + QString::number(file.info.projectCount) + QStringLiteral(" پروژه\n") +
        QStringLiteral("ساختار: ") + QString::number(file.info.nodeCount) + QStringLiteral(" شاخه\n") +
        QStringLiteral("میلگرد: ") + QString::number(file.info.rebarCount) + QStringLiteral(" رکورد\n") +
        QStringLiteral("تاریخ ایجاد: ") + jalaliDateTime(file.info.createdAt, false) + QLatin1Char('\n') +
        QStringLiteral(
            "اطلاعات موجود در دستگاه حذف یا جایگزین نمی‌شود.");
    const QString confirmLabel = QStringLiteral("بازیابی پروژه");
    // When a dialog seam is active, the answer comes from it and no dialog is shown; a missing or
    // false answer means no restore.
    if (DialogSeam* seam = DialogSeam::active()) {
        const std::optional<QVariant> answer =
            seam->take({DialogKind::confirm, title, message, confirmLabel, {}});
        return answer && answer->toBool();
    }

    auto* dialog = new OverlayDialog(this, 0.45);
    dialog->setPanelMaximumSize(QSize(460, QWIDGETSIZE_MAX));
    auto* layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(24, 22, 24, 22);
    layout->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(AppIconWidget::symbol(QStringLiteral("upload"), 26, KitStyle::navy(), dialog->panel()));
    header->addWidget(textLabel(title, 16, QFont::ExtraBold, KitStyle::ink(), dialog->panel()), 1);
    layout->addLayout(header);
    layout->addWidget(textLabel(message, 13, QFont::Normal, KitStyle::ink(), dialog->panel()));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel = KitStyle::button(QStringLiteral("انصراف"), KitStyle::ButtonKind::outlined,
                                           KitStyle::ink(), dialog->panel());
    QPushButton* confirm =
        KitStyle::button(confirmLabel, KitStyle::ButtonKind::filled, KitStyle::navy(), dialog->panel());
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->finish(false); });
    connect(confirm, &QPushButton::clicked, dialog, [dialog] { dialog->finish(true); });
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    confirm->setFocus();
    // Waits for an answer: cancel gives false, confirm true, and an empty answer also counts as a
    // refusal.
    const std::optional<QVariant> answer = OverlayDialog::run(dialog);
    return answer && answer->toBool();
}

void KelvaraRestoreProjectScreen::restoreSelectedFile()
{
    if (!m_selected || m_restoring)
        return;
    // Copied so the file restored is the one confirmed, even if m_selected changes while the
    // dialog is open.
    const KelvaraBackupFile file = *m_selected;
    // The dialog returns only after an answer, and the screen may be deleted meanwhile; the
    // guarded pointer then reads null and the method stops without touching members.
    QPointer<KelvaraRestoreProjectScreen> self(this);
    const bool confirmed = confirmRestore(file);
    if (!self || !confirmed)
        return;
    m_restoring = true;
    setProgress(m_progress, 0, 0);
    showState();
    // The job fills the result and the completion reads its project ids; the shared pointer keeps
    // it alive for both.
    auto result = std::make_shared<KelvaraRestoreResult>();
    // The job captures a database pointer, the database path and the file path from this copy, not
    // this.
    KelvaraProjectImportService service = m_service;
    runInBackground(
        this,
        [database = &service.database(), databasePath = service.database().path(), path = file.path,
         result](const BackupProgress& progress) {
            *result = onOwnConnection(*database, databasePath, [&](KelvaraDatabase& own) {
                return KelvaraProjectImportService(KelvaraRestoreService(own)).restoreFile(path, progress);
            });
        },
        [this](qint64 done, qint64 total) { setProgress(m_progress, done, total); },
        [this, result](const QString& error) {
            // Cleared and shown before the outcome branches, so both the failure and the success
            // paths leave the controls idle.
            m_restoring = false;
            showState();
            if (!error.isEmpty()) {
                KelvaraFeedback::show(
                    this, friendly(error, QStringLiteral("بازیابی پروژه انجام نشد. لطفاً دوباره تلاش کنید.")),
                    KelvaraFeedbackType::error);
                Q_EMIT restoreFinished(false);
                return;
            }
            // One restored project gives the singular message; any other count, e.g. 3, gives 3
            // followed by the plural text.
            const size_t count = result->projectIds.size();
            const QString message =
                count == 1 ? QStringLiteral("پروژه با موفقیت بازیابی و وارد شد.")
                           : QString::number(count) + QStringLiteral(" پروژه با موفقیت بازیابی و وارد شدند.");
            // The notice belongs to the window, so it stays when this screen closes.
            KelvaraFeedback::show(window(), message, KelvaraFeedbackType::success);
            // m_result records success before the signal, and the screen is then closed by
            // closeFullPage.
            m_result = true;
            Q_EMIT restoreFinished(true);
            ProjectScreens::closeFullPage(this);
        });
}

void KelvaraRestoreProjectScreen::pickExternalFile()
{
    if (m_importing || m_restoring)
        return;
    // Set before the file dialog opens, so every pick button and card is disabled while it is
    // open.
    m_importing = true;
    showState();
    QPointer<KelvaraRestoreProjectScreen> self(this);
    std::optional<QString> path;
    try {
        // A thrown error is shown as a notice; path stays empty and the flag is reset below.
        path = pickBackupFilePath(this);
    } catch (const std::exception& error) {
        // The dialog may outlive the screen; if it was deleted, nothing more is done.
        if (!self)
            return;
        KelvaraFeedback::show(
            this, friendly(QString::fromUtf8(error.what()), QStringLiteral("انتخاب فایل انجام نشد.")),
            KelvaraFeedbackType::error);
    }
    if (!self)
        return;
    // No path, an empty one or only whitespace counts as no choice: the flag is cleared and
    // importFinished still emitted.
    if (path && !path->trimmed().isEmpty()) {
        importExternalPath(*path);
        return;
    }
    m_importing = false;
    showState();
    Q_EMIT importFinished();
}

void KelvaraRestoreProjectScreen::importExternalPath(const QString& path)
{
    m_importing = true;
    showState();
    auto imported = std::make_shared<KelvaraBackupFile>();
    KelvaraProjectImportService service = m_service;
    runInBackground(
        this,
        [service, path, imported](const BackupProgress&) mutable {
            *imported = service.importBackupFile(path);
        },
        {},
        [this, imported](const QString& error) {
            m_importing = false;
            if (!error.isEmpty()) {
                // Only the failure branch refreshes here; on success loadFiles calls showState
                // itself.
                showState();
                KelvaraFeedback::show(
                    this,
                    friendly(error,
                             QStringLiteral("فایل انتخاب‌شده قابل ورود نیست.")),
                    KelvaraFeedbackType::error);
            } else {
                // The imported path is remembered so the reload selects that file; the success
                // notice appears while the reload is still running.
                m_selectAfterLoad = imported->path;
                loadFiles();
                KelvaraFeedback::show(this,
                                      QStringLiteral("فایل پشتیبان با موفقیت شناسایی و آماده بازیابی شد."),
                                      KelvaraFeedbackType::success);
            }
            // Emitted on both outcomes; on success it comes before the reload has finished.
            Q_EMIT importFinished();
        });
}

void KelvaraRestoreProjectScreen::keyPressEvent(QKeyEvent* event)
{
    // Escape leaves except while a restore runs; during an import it still goes back.
    if (event->key() == Qt::Key_Escape && !m_restoring) {
        m_frame->goBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace kelvara
