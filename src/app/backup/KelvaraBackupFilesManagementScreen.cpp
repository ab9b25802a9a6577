/*
 * Shows the backup library: each backup file is a card with save, details and delete actions,
 * below tiles that sum up all the files. A stacked widget holds a loading page, an error page, an
 * empty page and a list page, and showState chooses one of them from m_loading, m_error and
 * m_files. loadFiles fetches the list on a worker thread and, when it returns, calls rebuildList,
 * which replaces the whole list page. m_working holds the path of the file an action is busy with.
 * While it is set, the buttons of every card and the refresh button are disabled, and that file's
 * card shows a spinner.
 */
#include "app/backup/KelvaraBackupFilesManagementScreen.h"

#include "app/backup/BackupScreenKit.h"
#include "app/theme/KelvaraTheme.h"
#include "app/widgets/AppIcon.h"
#include "app/widgets/BusyIndicator.h"
#include "app/widgets/DesktopDialogs.h"
#include "app/widgets/DesktopPageFrame.h"
#include "app/widgets/DesktopPanel.h"
#include "app/widgets/KitStyle.h"
#include "app/widgets/Notices.h"
#include "app/widgets/OverlayDialog.h"
#include "core/format/FaFormat.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace kelvara {

using namespace BackupScreens;
using fa::toFaDigits;

namespace {

// This is the widest the column of tiles and cards can grow, and it also caps the width used to
// choose between one and two columns.
constexpr int kMaxColumnWidth = 1100;

// A framed tile with a small grey caption over a large figure. `name` becomes the figure's
// objectName, so the figure can be found by that name.
QWidget* statTile(const QString& label, const QString& value, const QString& name)
{
    auto* box = new QWidget;
    auto* lines = new QVBoxLayout(box);
    lines->setSpacing(6);
    lines->addWidget(textLabel(label, 12, QFont::Normal, KitStyle::grey()));
    QLabel* figure = textLabel(value, 20, QFont::ExtraBold, KitStyle::navy());
    figure->setObjectName(name);
    // This replaces the font textLabel set with KelvaraFonts::faNum at the same 20 px.
    figure->setFont(KelvaraFonts::faNum(20));
    lines->addWidget(figure);
    return new DesktopPanel(box, 18);
}

} // namespace

// Delegates to the other constructor with a default-constructed service.
KelvaraBackupFilesManagementScreen::KelvaraBackupFilesManagementScreen(QWidget* parent)
    : KelvaraBackupFilesManagementScreen(KelvaraProjectImportService(), parent)
{
}

KelvaraBackupFilesManagementScreen::KelvaraBackupFilesManagementScreen(KelvaraProjectImportService service,
                                                                       QWidget* parent)
    : QWidget(parent)
    , m_service(std::move(service))
{
    // The pages must exist before loadFiles runs, because it calls showState on them at once.
    build();
    loadFiles();
}

void KelvaraBackupFilesManagementScreen::build()
{
    setObjectName(QStringLiteral("backupFilesScreen"));
    // The layout runs right to left, so rows and grids start from the right, as Persian text does.
    setLayoutDirection(Qt::RightToLeft);
    KelvaraTheme::applyTo(this, KelvaraTheme::light());

    m_pages = new QStackedWidget;
    m_loadingPage = new QWidget;
    auto* spinner = new QVBoxLayout(m_loadingPage);
    spinner->addWidget(new BusyIndicator(m_loadingPage), 0, Qt::AlignCenter);
    m_pages->addWidget(m_loadingPage);

    auto* errorBox = new QWidget;
    auto* errorLines = new QVBoxLayout(errorBox);
    errorLines->setSpacing(10);
    // The label stays empty until a failed load sets it from m_error.
    m_errorLabel = textLabel(QString(), 15, QFont::Bold, KitStyle::danger());
    errorLines->addWidget(m_errorLabel);
    errorLines->addWidget(
        textLabel(QStringLiteral("دوباره تلاش کنید."), 13, QFont::Normal, KitStyle::grey()));
    QPushButton* retry =
        KitStyle::button(QStringLiteral("تلاش مجدد"), KitStyle::ButtonKind::filled, KitStyle::navy());
    retry->setObjectName(QStringLiteral("retryButton"));
    // Both retry and refresh go through loadFiles, whose m_fetching check ignores clicks while a
    // fetch is running.
    connect(retry, &QPushButton::clicked, this, &KelvaraBackupFilesManagementScreen::loadFiles);
    errorLines->addWidget(retry, 0, Qt::AlignLeading);
    m_errorPage = centredPanel(errorBox);
    m_pages->addWidget(m_errorPage);

    auto* emptyBox = new QWidget;
    auto* emptyLines = new QVBoxLayout(emptyBox);
    emptyLines->setSpacing(10);
    emptyLines->addWidget(textLabel(QStringLiteral("هنوز فایل پشتیبانی ساخته نشده است"), 16, QFont::ExtraBold,
                                    KitStyle::ink()));
    emptyLines->addWidget(textLabel(
        QStringLiteral(
            "از «پشتیبان‌گیری» در میز کار یک یا چند پروژه را "
            "پشتیبان "
            "بگیرید؛ "
            "فایل‌ها با نام پروژه اینجا نمایش داده می‌شوند."),
        13, QFont::Normal, KitStyle::grey()));
    m_emptyPage = centredPanel(emptyBox);
    m_pages->addWidget(m_emptyPage);

    // The list page is a scroll area, and rebuildList gives it a new widget on each build.
    m_listPage = listScrollArea();
    m_pages->addWidget(m_listPage);

    m_refresh = newRefreshButton();
    connect(m_refresh, &QToolButton::clicked, this, &KelvaraBackupFilesManagementScreen::loadFiles);

    // The frame shows the path, the title and the refresh button in its toolbar, with the stacked
    // pages as its body.
    m_frame =
        new DesktopPageFrame(QStringLiteral("میز کار / ورود و خروج فایل"), QStringLiteral("ورود و خروج فایل"),
                             QString(), m_pages, {m_refresh}, {}, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    // The screen takes keyboard focus so that Escape reaches keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
}

QWidget* KelvaraBackupFilesManagementScreen::currentPage() const
{
    return m_pages->currentWidget();
}

void KelvaraBackupFilesManagementScreen::showState()
{
    // Refresh is enabled only when nothing is loading and no file is busy.
    m_refresh->setEnabled(!m_loading && m_working.isEmpty());
    // The order of these checks matters: loading wins over an error, and an error wins over any
    // files kept from an earlier load.
    if (m_loading)
        m_pages->setCurrentWidget(m_loadingPage);
    else if (!m_error.isEmpty())
        m_pages->setCurrentWidget(m_errorPage);
    else if (m_files.empty())
        m_pages->setCurrentWidget(m_emptyPage);
    else
        m_pages->setCurrentWidget(m_listPage);
}

void KelvaraBackupFilesManagementScreen::loadFiles()
{
    // A second call during a fetch does nothing, so two results can never race to fill m_files.
    if (m_fetching)
        return;
    m_fetching = true;
    m_loading = true;
    // The error is cleared first, so a retry shows the loading page instead of the old error.
    m_error.clear();
    showState();
    // fetchLibrary calls back on this screen's thread, and only while the screen exists, so the
    // lambda's use of `this` stays within the screen's lifetime.
    fetchLibrary(this, m_service, [this](std::optional<std::vector<KelvaraBackupFile>> files) {
        m_fetching = false;
        m_loading = false;
        // On failure m_files keeps the last list that loaded. The error page hides it because
        // showState checks the error first.
        if (files)
            m_files = std::move(*files);
        else
            m_error = kLibraryUnreadable;
        m_errorLabel->setText(m_error);
        rebuildList();
        showState();
        // The signal is sent after every load, whether it succeeded or not.
        Q_EMIT loaded();
    });
}

QString KelvaraBackupFilesManagementScreen::titleOf(const KelvaraBackupFile& file)
{
    // Blank names are skipped and the others are trimmed.
    QStringList names;
    for (const QString& name : file.info.projectNames) {
        if (!name.trimmed().isEmpty())
            names << name.trimmed();
    }
    // When no usable names are left, the file's own name becomes the title.
    if (names.isEmpty())
        return file.info.fileName;
    if (names.size() == 1)
        return names[0];
    if (names.size() == 2)
        return names[0] + QStringLiteral(" و ") + names[1];
    // With three or more names, the title shows the first two names and then the count of the
    // rest, so four names give the first two and a count of 2.
    return names[0] + QStringLiteral("، ") + names[1] + QStringLiteral(" و ") +
           toFaDigits(qint64(names.size() - 2)) + QStringLiteral(" پروژهٔ دیگر");
}

void KelvaraBackupFilesManagementScreen::rebuildList()
{
    // The page is built from scratch each time; setWidget below drops the old page, so nothing
    // from the previous build is reused.
    auto* page = new QWidget;
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(8, 22, 8, 0);
    auto* content = new QWidget(page);
    // The content can take the screen width less 52, kept between 300 and kMaxColumnWidth. A
    // 900-pixel screen gives 848 and two columns, while 700 gives 648 and one column.
    const int width = qMin(kMaxColumnWidth, qMax(300, this->width() - 52));
    content->setMaximumWidth(kMaxColumnWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 0, 20, 24);
    column->setSpacing(16);

    qint64 projects = 0;
    std::optional<QDateTime> latest;
    for (const KelvaraBackupFile& file : m_files) {
        // The counts come from each file's own info, so a project that appears in two files is
        // counted twice.
        projects += file.info.projectCount;
        // Files without a creation time are skipped. If none has one, the tile shows the
        // unknown-date text from jalaliDate.
        if (file.info.createdAt && (!latest || *file.info.createdAt > *latest))
            latest = file.info.createdAt;
    }
    auto* stats = new QHBoxLayout;
    stats->setSpacing(16);
    stats->addWidget(statTile(QStringLiteral("تعداد فایل پشتیبان"), toFaDigits(qint64(m_files.size())),
                              QStringLiteral("fileCount")));
    stats->addWidget(
        statTile(QStringLiteral("مجموع پروژه‌های پشتیبان‌گیری‌شده"),
                 toFaDigits(projects), QStringLiteral("projectTotal")));
    stats->addWidget(
        statTile(QStringLiteral("آخرین پشتیبان"), jalaliDate(latest, true), QStringLiteral("latest")));
    column->addLayout(stats);
    column->addWidget(
        textLabel(QStringLiteral("فایل‌های پشتیبان"), 16, QFont::ExtraBold, KitStyle::ink()));

    // The column count is kept in m_columns so that resizeEvent can tell when the layout needs
    // rebuilding.
    m_columns = width >= 800 ? 2 : 1;
    auto* grid = new QGridLayout;
    grid->setSpacing(16);
    // Files fill each row before the next one; with two columns, the fourth file (i = 3) lands at
    // row 1, column 1.
    for (size_t i = 0; i < m_files.size(); ++i)
        grid->addWidget(buildCard(m_files[i], content), int(i) / m_columns, int(i) % m_columns);
    column->addLayout(grid);
    column->addStretch(1);
    centre->addStretch(1);
    // The large stretch factor lets the content take nearly all the width, and the side stretches
    // centre it once it reaches its maximum width.
    centre->addWidget(content, 1000);
    centre->addStretch(1);
    static_cast<QScrollArea*>(m_listPage)->setWidget(page); // deletes the previous list
    m_listContent = page;
}

QWidget* KelvaraBackupFilesManagementScreen::buildCard(const KelvaraBackupFile& file, QWidget* parent)
{
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("fileCard"));
    styleCard(card, false);
    card->setAccessibleName(titleOf(file));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    // The busy card shows a spinner in place of its file icon.
    const bool working = m_working == file.path;
    if (working)
        row->addWidget(new BusyIndicator(card, 26), 0, Qt::AlignTop);
    else
        row->addWidget(AppIconWidget::symbol(QStringLiteral("file"), 26, KitStyle::navy(), card), 0,
                       Qt::AlignTop);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(5);
    lines->addWidget(textLabel(titleOf(file), 14.5, QFont::Bold, KitStyle::ink(), card));
    lines->addWidget(textLabel(toFaDigits(file.info.projectCount) + QStringLiteral(" پروژه  ·  ") +
                                   toFaDigits(file.info.rebarCount) + QStringLiteral(" میلگرد  ·  ") +
                                   file.sizeLabel(),
                               12, QFont::Normal, KitStyle::grey(), card));
    lines->addWidget(textLabel(QStringLiteral("تاریخ: ") + jalaliDate(file.info.createdAt, true), 12,
                               QFont::Normal, KitStyle::grey(), card));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    QPushButton* save = KitStyle::button(QStringLiteral("ذخیره در مسیر دلخواه"),
                                         KitStyle::ButtonKind::outlined, KitStyle::navy(), card);
    save->setObjectName(QStringLiteral("saveButton"));
    QPushButton* details =
        KitStyle::button(QStringLiteral("جزئیات"), KitStyle::ButtonKind::text, KitStyle::blue(), card);
    details->setObjectName(QStringLiteral("detailsButton"));
    QToolButton* remove =
        iconButton(QStringLiteral("trash"), QStringLiteral("حذف فایل"), KitStyle::danger(), card);
    remove->setObjectName(QStringLiteral("deleteButton"));
    // The actions of every card stay disabled while any file is busy, not only those of the busy
    // card.
    for (QWidget* button :
         {static_cast<QWidget*>(save), static_cast<QWidget*>(details), static_cast<QWidget*>(remove)})
        button->setEnabled(!working && m_working.isEmpty());
    // The lambdas hold a copy because rebuildList and deleteFile replace or erase the entries of
    // m_files, which would leave a reference dangling.
    const KelvaraBackupFile copy = file;
    connect(save, &QPushButton::clicked, this, [this, copy] { shareFile(copy); });
    connect(details, &QPushButton::clicked, this, [this, copy] { showFileDetails(copy); });
    connect(remove, &QToolButton::clicked, this, [this, copy] { deleteFile(copy); });
    buttons->addWidget(save);
    buttons->addWidget(details);
    buttons->addStretch(1);
    buttons->addWidget(remove);
    lines->addLayout(buttons);
    row->addLayout(lines, 1);
    return card;
}

void KelvaraBackupFilesManagementScreen::shareFile(const KelvaraBackupFile& file)
{
    // Only one file action can run at a time.
    if (!m_working.isEmpty())
        return;
    m_working = file.path;
    // The list is rebuilt before the dialog opens, so that during the dialog the card shows its
    // spinner and the other buttons are disabled.
    rebuildList();
    showState();
    // False means the screen was destroyed while the dialog was open, so the method returns at
    // once without touching its members.
    if (!saveCopyWithFeedback(
            this, file.path,
            QStringLiteral(
                "آماده‌سازی فایل برای اشتراک‌گذاری انجام نشد.")))
        return;
    m_working.clear();
    rebuildList();
    showState();
}

void KelvaraBackupFilesManagementScreen::deleteFile(const KelvaraBackupFile& file)
{
    if (!m_working.isEmpty())
        return;
    // The confirmation dialog may outlive the screen, so the guard is checked before any member is
    // used.
    QPointer<KelvaraBackupFilesManagementScreen> self(this);
    const std::optional<bool> confirmed = showWorkspaceConfirmDialog(
        this, QStringLiteral("حذف فایل"),
        QStringLiteral("فایل پشتیبان «") + titleOf(file) +
            QStringLiteral(
                "» حذف شود؟\nفقط همین فایل پشتیبان پاک می‌شود و "
                "پروژه‌های "
                "داخل "
                "برنامه "
                "تغییری "
                "نمی‌کنند.\nاین عملیات قابل بازگشت نیست."),
        QStringLiteral("حذف فایل پشتیبان"));
    // Both nullopt (the dialog was dismissed) and false leave the file alone; only an explicit yes
    // deletes it.
    if (!self || confirmed != true)
        return;
    m_working = file.path;
    try {
        // The delete runs on this thread, so the screen is not redrawn between setting m_working
        // and clearing it.
        m_service.deleteBackupFile(file.path);
        // Entries are erased by path, so every entry for this file goes while the rest keep their
        // order. On failure nothing is erased and the list stays as it was.
        m_files.erase(std::remove_if(m_files.begin(), m_files.end(),
                                     [&](const KelvaraBackupFile& f) { return f.path == file.path; }),
                      m_files.end());
        m_working.clear();
        KelvaraFeedback::show(this, QStringLiteral("فایل پشتیبان با موفقیت حذف شد."),
                              KelvaraFeedbackType::success);
    } catch (const std::exception&) {
        m_working.clear();
        KelvaraFeedback::show(this, QStringLiteral("حذف فایل انجام نشد. لطفاً دوباره تلاش کنید."),
                              KelvaraFeedbackType::error);
    }
    // The list is rebuilt in both cases, so the busy marks are gone, and after a delete so is the
    // removed card.
    rebuildList();
    showState();
}

void KelvaraBackupFilesManagementScreen::showFileDetails(const KelvaraBackupFile& file)
{
    // A modal overlay on this screen. Its buttons only record an answer, and the chosen action
    // runs after run() returns.
    auto* dialog = new OverlayDialog(this, 0.45);
    dialog->setPanelMaximumSize(QSize(520, 640));
    auto* layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(24, 22, 24, 22);
    layout->setSpacing(12);
    layout->addWidget(textLabel(titleOf(file), 16, QFont::ExtraBold, KitStyle::ink(), dialog->panel()));
    layout->addWidget(textLabel(QStringLiteral("تاریخ ایجاد: ") + jalaliDateTime(file.info.createdAt, true),
                                12, QFont::Normal, KitStyle::grey(), dialog->panel()));
    auto* figures = new QHBoxLayout;
    const std::pair<QString, qint64> counts[] = {{QStringLiteral("پروژه"), file.info.projectCount},
                                                 {QStringLiteral("شاخه"), file.info.nodeCount},
                                                 {QStringLiteral("میلگرد"), file.info.rebarCount}};
    for (const auto& [label, count] : counts) {
        auto* box = new QVBoxLayout;
        QLabel* figure =
            textLabel(toFaDigits(count), 18, QFont::ExtraBold, KitStyle::navy(), dialog->panel());
        figure->setAlignment(Qt::AlignCenter);
        box->addWidget(figure);
        QLabel* caption = textLabel(label, 12, QFont::Normal, KitStyle::grey(), dialog->panel());
        caption->setAlignment(Qt::AlignCenter);
        box->addWidget(caption);
        figures->addLayout(box);
    }
    layout->addLayout(figures);
    layout->addWidget(textLabel(QStringLiteral("پروژه‌های داخل فایل"), 13, QFont::Bold,
                                KitStyle::ink(), dialog->panel()));
    // Every stored name is listed, one per line, blank ones included, unlike in titleOf.
    layout->addWidget(textLabel(file.info.projectNames.join(QLatin1Char('\n')), 13, QFont::Normal,
                                KitStyle::ink(), dialog->panel()));
    // isolatedFileName keeps the name's digit runs and its extension in stored order inside the
    // right-to-left line.
    layout->addWidget(textLabel(QStringLiteral("نام فایل: ") + isolatedFileName(file.info.fileName) +
                                    QStringLiteral("  ·  ") + file.sizeLabel(),
                                12, QFont::Normal, KitStyle::grey(), dialog->panel()));
    auto* buttons = new QHBoxLayout;
    QPushButton* remove = KitStyle::button(QStringLiteral("حذف فایل"), KitStyle::ButtonKind::filled,
                                           KitStyle::danger(), dialog->panel());
    QPushButton* save = KitStyle::button(QStringLiteral("ذخیره در مسیر دلخواه"),
                                         KitStyle::ButtonKind::outlined, KitStyle::navy(), dialog->panel());
    // While any file is busy, the dialog offers no actions.
    remove->setEnabled(m_working.isEmpty());
    save->setEnabled(m_working.isEmpty());
    connect(remove, &QPushButton::clicked, dialog, [dialog] { dialog->finish(QStringLiteral("delete")); });
    connect(save, &QPushButton::clicked, dialog, [dialog] { dialog->finish(QStringLiteral("save")); });
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(remove);
    layout->addLayout(buttons);
    // Focus starts on save rather than on delete.
    save->setFocus();

    QPointer<KelvaraBackupFilesManagementScreen> self(this);
    // run() waits for an answer, and nullopt means the dialog closed without one.
    const std::optional<QVariant> answer = OverlayDialog::run(dialog);
    if (!self || !answer)
        return;
    // A delete chosen here still goes through the confirmation in deleteFile.
    if (answer->toString() == QLatin1String("delete"))
        deleteFile(file);
    else if (answer->toString() == QLatin1String("save"))
        shareFile(file);
}

void KelvaraBackupFilesManagementScreen::keyPressEvent(QKeyEvent* event)
{
    // Escape leaves the screen through the frame instead of reaching the handler of QWidget.
    if (event->key() == Qt::Key_Escape) {
        m_frame->goBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KelvaraBackupFilesManagementScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // This is the same rule as in rebuildList: the width less 52, capped at kMaxColumnWidth, must
    // be at least 800 for two columns.
    const int columns = qMin(kMaxColumnWidth, width() - 52) >= 800 ? 2 : 1;
    // The list is rebuilt only when the column count changes while the list is shown, not on every
    // step of a resize.
    if (!m_loading && !m_files.empty() && columns != m_columns)
        rebuildList();
}

} // namespace kelvara
