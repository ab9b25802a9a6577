/*
 * Builds the full-page form that creates a project, or edits one that already has an id. The form
 * has seven line edits, each with a hidden message label under it. They sit in a panel beside or
 * above a live preview and a next-step note. Typing the name updates the preview. The first save
 * turns on live checking, so every later keystroke re-runs ProjectRules over the entered values.
 * Save validates, writes through the repository, reads the row back, emits it and closes the page.
 * Cancel and the frame's back action also close it, after asking if any field differs from its
 * starting value. A resize filter on the scroll viewport switches between the two layouts at a
 * width threshold.
 */
#include "app/projects/KelvaraProjectCreateScreen.h"

#include "app/projects/CentredScrollPage.h"
#include "app/projects/ProjectListCommon.h"
#include "app/widgets/AppIcon.h"
#include "app/widgets/BusyIndicator.h"
#include "app/widgets/DesktopDialogs.h"
#include "app/widgets/DesktopPageFrame.h"
#include "app/widgets/DesktopPanel.h"
#include "app/widgets/KitLineEdit.h"
#include "app/widgets/KitStyle.h"
#include "app/widgets/TextBlock.h"
#include "core/db/KelvaraDatabase.h"
#include "core/model/ProjectRules.h"
#include "core/util/Clock.h"
#include "core/util/Errors.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvara {

using KelvaraTheme::argb;
using namespace ProjectScreens;

namespace {

// Gives the value a field opens with: the matching member of the given project, or an empty string
// when there is no project. hasChanges compares against this same function, so prefill and change
// detection stay in step.
QString initialText(const std::optional<KelvaraProject>& project, KelvaraProjectCreateScreen::Field field)
{
    if (!project)
        return {};
    using F = KelvaraProjectCreateScreen::Field;
    switch (field) {
    case F::name:
        return project->name;
    case F::employer:
        return project->employer;
    case F::consultant:
        return project->consultant;
    case F::contractor:
        return project->contractor;
    case F::residentSupervisor:
        return project->residentSupervisor;
    case F::contractNumber:
        return project->contractNumber;
    case F::contractDate:
        return project->contractDate;
    }
    // Reached only for a value outside the seven enumerators; it keeps every path returning a
    // string.
    return {};
}

// Builds a section title with an optional muted line under it. When the line is empty only the
// title is added, as the preview and next-step panels use it.
QWidget* heading(const QString& title, const QString& line, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* titleBlock = new TextBlock(title, KitStyle::font(17, QFont::ExtraBold), KitStyle::ink(), box);
    column->addWidget(titleBlock);
    if (!line.isEmpty()) {
        auto* lineBlock = new TextBlock(line, KitStyle::font(12), argb(0xFF7A8699), box);
        lineBlock->setLineHeight(1.6);
        column->addWidget(lineBlock);
    }
    return box;
}

} // namespace

// Delegates to the other constructor with the application's shared database instance.
KelvaraProjectCreateScreen::KelvaraProjectCreateScreen(std::optional<KelvaraProject> project, QWidget* parent)
    : KelvaraProjectCreateScreen(std::move(project), KelvaraDatabase::instance(), parent)
{
}

// The repository is built over the given database. build runs last so that every member it reads,
// such as m_project for isEditing and the prefill, is already set.
KelvaraProjectCreateScreen::KelvaraProjectCreateScreen(std::optional<KelvaraProject> project,
                                                       KelvaraDatabase& database, QWidget* parent)
    : QWidget(parent)
    , m_project(std::move(project))
    , m_repository(database)
{
    build();
}

KelvaraProjectCreateScreen::~KelvaraProjectCreateScreen() = default;

// Editing needs both a project and an id on it. A project passed without an id only prefills the
// fields and is saved as a new one.
bool KelvaraProjectCreateScreen::isEditing() const
{
    return m_project && m_project->id.has_value();
}

QLineEdit* KelvaraProjectCreateScreen::field(Field field) const
{
    // Indexes by the enum's integer value, so the fields are expected to be numbered 0 to 6,
    // matching the seven-slot arrays.
    return m_fields[int(field)];
}

QString KelvaraProjectCreateScreen::nameError() const
{
    return fieldError(Field::name);
}

QString KelvaraProjectCreateScreen::fieldError(Field field) const
{
    const QLabel* error = m_errors[int(field)];
    // A hidden label reads as no error, whatever text it still holds.
    return error->isHidden() ? QString() : error->text();
}

QString KelvaraProjectCreateScreen::previewText() const
{
    return m_preview->text();
}

void KelvaraProjectCreateScreen::build()
{
    setObjectName(QStringLiteral("projectFormScreen"));
    setLayoutDirection(Qt::RightToLeft);

    auto* content = new QWidget;
    m_columns = new QGridLayout(content);
    // Room for the panels' shadows, which are painted outside them.
    m_columns->setContentsMargins(20, 0, 20, 30);
    m_columns->setHorizontalSpacing(22);
    m_columns->setVerticalSpacing(22);
    m_formPanel = buildForm();
    m_side = buildSide();
    // The width limit of 1220 is the 1180 pixels of panels plus the 20-pixel margin set on each
    // side above.
    m_scroll =
        centredScrollPage(QStringLiteral("projectFormScroll"), content, 1180 + 2 * 20, QMargins(8, 26, 8, 0));
    // Resizes of the viewport, not of the screen, drive arrange, so the layout switch follows the
    // room actually left for content.
    m_scroll->viewport()->installEventFilter(this);
    // Lays out once before any resize arrives. The grid is still empty here, so arrange places
    // both parts even though 1280 selects the wide layout that m_wide already holds.
    arrange(1280);

    const bool editing = isEditing();
    // The breadcrumb and title depend on the mode. The frame's back action is routed through
    // cancel, so it asks about unsaved changes just like the cancel button.
    m_frame = new DesktopPageFrame(
        editing ? QStringLiteral("پروژه‌ها / ویرایش اطلاعات پروژه") : QStringLiteral("پروژه‌ها / پروژه جدید"),
        editing ? QStringLiteral("ویرایش اطلاعات پروژه") : QStringLiteral("پروژه جدید"),
        QStringLiteral("نام پروژه اجباری است؛ سایر اطلاعات را می‌توانید بعداً ویرایش کنید."), m_scroll, {},
        [this] { cancel(); }, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    // Focusing the screen puts the cursor in the name field, the one required entry.
    setFocusProxy(field(Field::name));
    // setText in makeField ran before the preview was connected to the name field, so the preview
    // is filled here once with the placeholder or the prefilled name.
    updatePreview();
}

// Builds one labelled field with its error label under it and registers both at the field's index
// in m_fields and m_errors. Enter in any field runs save.
QWidget* KelvaraProjectCreateScreen::makeField(Field which, const QString& label, const QString& hint,
                                               const QString& icon, const QString& text)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    QLabel* caption = plainLabel(label, KitStyle::font(13, QFont::Bold), KitStyle::navy(), box);
    caption->setProperty("inputLabel", true);
    column->addWidget(caption);

    auto* edit = new KitLineEdit(box);
    // Object names carry the enum's integer value, so each field can be found by name in the
    // widget tree.
    edit->setObjectName(QStringLiteral("projectField%1").arg(int(which)));
    // The label without the mark of a required field.
    edit->setAccessibleName(QString(label).remove(QStringLiteral(" *")));
    edit->setPlaceholderText(hint);
    edit->setText(text);
    // What the store takes. A longer value stored before the limit stays whole, so nothing is cut
    // unseen; the check on saving names the field instead.
    edit->setMaxLength(std::max(ProjectRules::maxLength(which), int(text.size())));
    edit->setMinimumHeight(42);
    // Set on the field itself, with a physical alignment, so an empty field keeps its cursor on the
    // right too.
    edit->setLayoutDirection(Qt::RightToLeft);
    edit->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    edit->setClearButtonEnabled(false);
    edit->addAction(AppIcon::icon(icon, 18, argb(0xFF7A8699)), QLineEdit::LeadingPosition);
    // The icon is drawn by a small button of the field; it is named like the field it marks.
    for (QToolButton* mark : edit->findChildren<QToolButton*>())
        mark->setAccessibleName(edit->accessibleName());
    caption->setBuddy(edit);
    column->addWidget(edit);
    m_fields[int(which)] = edit;
    connect(edit, &QLineEdit::returnPressed, this, &KelvaraProjectCreateScreen::save);

    QLabel* error = plainLabel(QString(), KitStyle::font(12), KitStyle::danger(), box);
    // The name field's label gets the fixed name nameError; the rest are numbered by field.
    error->setObjectName(which == Field::name ? QStringLiteral("nameError")
                                              : QStringLiteral("fieldError%1").arg(int(which)));
    error->setWordWrap(true);
    // Errors start hidden; only validate shows them.
    error->hide();
    column->addWidget(error);
    m_errors[int(which)] = error;
    return box;
}

QWidget* KelvaraProjectCreateScreen::buildForm()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(6, 4, 6, 4);
    column->setSpacing(0);
    column->addWidget(heading(QStringLiteral("اطلاعات پروژه و قرارداد"),
                              QStringLiteral("فیلد ستاره‌دار اجباری است."), content));
    column->addSpacing(20);

    column->addWidget(makeField(Field::name, QStringLiteral("نام پروژه *"),
                                QStringLiteral("مثلاً پروژه ساختمان اداری مرکزی"), QStringLiteral("folder"),
                                initialText(m_project, Field::name)));
    column->addSpacing(16);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // Describes the six optional fields; labels and hints stay UTF-16 literals and are converted
    // as each field is built.
    struct FieldInfo {
        Field field;
        const char16_t* label;
        const char16_t* hint;
        const char* icon;
    };
    const FieldInfo optional[] = {
        {Field::employer, u"کارفرما", u"نام کارفرما", "edit"},
        {Field::consultant, u"مشاور", u"نام مشاور", "edit"},
        {Field::contractor, u"پیمانکار", u"نام پیمانکار", "edit"},
        {Field::residentSupervisor, u"ناظر مقیم", u"نام ناظر مقیم", "edit"},
        {Field::contractNumber, u"شماره قرارداد", u"شماره قرارداد", "file"},
        {Field::contractDate, u"تاریخ قرارداد", u"مثلاً ۱۴۰۵/۰۵/۲۵", "clock"},
    };
    int index = 0;
    for (const FieldInfo& info : optional) {
        grid->addWidget(makeField(info.field, QString::fromUtf16(info.label), QString::fromUtf16(info.hint),
                                  QLatin1String(info.icon), initialText(m_project, info.field)),
                        index / 2, index % 2, Qt::AlignTop); // a message under a neighbour moves nothing
        ++index;
    }
    column->addLayout(grid);
    column->addSpacing(24);

    // A one-pixel line coloured through the palette's Window role, which autoFillBackground
    // paints.
    auto* divider = new QWidget(content);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, argb(0xFFE8EEF5));
    divider->setPalette(palette);
    column->addWidget(divider);
    column->addSpacing(18);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_cancel =
        KitStyle::button(QStringLiteral("انصراف"), KitStyle::ButtonKind::outlined, KitStyle::navy(), content);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setMinimumHeight(44);
    connect(m_cancel, &QPushButton::clicked, this, &KelvaraProjectCreateScreen::cancel);
    buttons->addWidget(m_cancel);
    m_save = KitStyle::button(QStringLiteral("ذخیره و ادامه"), KitStyle::ButtonKind::filled, KitStyle::navy(),
                              content);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setMinimumHeight(44);
    m_save->setMinimumWidth(176);
    connect(m_save, &QPushButton::clicked, this, &KelvaraProjectCreateScreen::save);
    // A layout inside the button itself holds the busy spinner at its start side, with the stretch
    // keeping it there, while the button still paints its own text.
    auto* inner = new QHBoxLayout(m_save);
    inner->setContentsMargins(14, 0, 14, 0);
    m_saveBusy = new BusyIndicator(m_save, 18);
    m_saveBusy->setColor(Qt::white);
    m_saveBusy->hide();
    inner->addWidget(m_saveBusy, 0, Qt::AlignVCenter);
    inner->addStretch(1);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    // Only the name feeds the preview.
    connect(field(Field::name), &QLineEdit::textChanged, this, &KelvaraProjectCreateScreen::updatePreview);
    for (QLineEdit* edit : m_fields) {
        // Until the first save attempt sets m_validated, typing shows no errors. After that, a
        // change in any field re-checks all seven, so a message disappears as soon as its value
        // becomes valid.
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (m_validated)
                validate();
        });
    }

    auto* panel = new DesktopPanel(content, 24);
    panel->setObjectName(QStringLiteral("projectFormPanel"));
    return panel;
}

QLayout* KelvaraProjectCreateScreen::buildSide()
{
    // A layout rather than a widget, so nothing clips the panels' shadows.
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);

    auto* previewContent = new QWidget;
    auto* previewColumn = new QVBoxLayout(previewContent);
    previewColumn->setContentsMargins(4, 2, 4, 2);
    previewColumn->setSpacing(16);
    previewColumn->addWidget(heading(QStringLiteral("پیش‌نمایش پروژه"), QString(), previewContent));
    auto* card = new QWidget(previewContent);
    card->setObjectName(QStringLiteral("previewCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#previewCard { background: #F6F9FD; border: 1px solid #E2EAF4;"
                                       " border-radius: 16px; }"));
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(16, 16, 16, 16);
    cardRow->setSpacing(14);
    auto* tile = new QWidget(card);
    tile->setObjectName(QStringLiteral("previewTile"));
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setStyleSheet(QStringLiteral("#previewTile { background: #EAF2FB; border-radius: 13px; }"));
    tile->setFixedSize(46, 46);
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(new AppIconWidget(QStringLiteral("folder"), 22, KitStyle::navy(), false, tile), 0,
                          Qt::AlignCenter);
    cardRow->addWidget(tile, 0, Qt::AlignTop);
    m_preview = new TextBlock(QString(), KitStyle::font(16, QFont::Bold), KitStyle::ink(), card);
    m_preview->setObjectName(QStringLiteral("previewName"));
    m_preview->setLineHeight(1.6);
    cardRow->addWidget(m_preview, 1, Qt::AlignVCenter);
    previewColumn->addWidget(card);
    m_previewPanel = new DesktopPanel(previewContent, 22);
    m_previewPanel->setObjectName(QStringLiteral("previewPanel"));
    column->addWidget(m_previewPanel);

    auto* nextContent = new QWidget;
    auto* nextColumn = new QVBoxLayout(nextContent);
    nextColumn->setContentsMargins(4, 2, 4, 2);
    nextColumn->setSpacing(10);
    nextColumn->addWidget(heading(QStringLiteral("مرحلهٔ بعد"), QString(), nextContent));
    auto* next = new TextBlock(
        isEditing()
            ? QStringLiteral("بعد از ذخیره به صفحهٔ قبل برمی‌گردید. اطلاعات پروژه را هر زمان می‌توانید با "
                             "راست‌کلیک روی پروژه دوباره ویرایش کنید.")
            : QStringLiteral("بعد از ذخیره، صفحهٔ ساختار پروژه باز می‌شود تا بخش‌ها و زیرشاخه‌ها را بسازید؛ "
                             "بعد وارد جدول ورود اطلاعات می‌شوید."),
        KitStyle::font(13), argb(0xFF475569), nextContent);
    next->setObjectName(QStringLiteral("nextStep"));
    next->setLineHeight(1.9);
    nextColumn->addWidget(next);
    auto* nextPanel = new DesktopPanel(nextContent, 22);
    nextPanel->setObjectName(QStringLiteral("nextStepPanel"));
    column->addWidget(nextPanel);
    column->addStretch(1);
    return column;
}

// Puts the form and the side column in one row when the width is at least kWideLayoutMinWidth;
// otherwise it stacks the side column under the form. Example: a 1000-pixel viewport gives the
// wide layout; shrinking it to 900 re-adds both items in rows 0 and 1 of column 0.
void KelvaraProjectCreateScreen::arrange(int width)
{
    const bool wide = width >= kWideLayoutMinWidth;
    // Skips the rebuild while the mode is unchanged, but only once the grid has items; the first
    // call always places them.
    if (m_columns->count() > 0 && wide == m_wide)
        return;
    m_wide = wide;
    // Both items are taken out before being re-added so neither appears twice in the grid; on the
    // first call they are not in it yet.
    m_columns->removeWidget(m_formPanel);
    m_columns->removeItem(m_side);
    if (wide) {
        // Reading order puts the form first: on the right.
        m_columns->addWidget(m_formPanel, 0, 0, Qt::AlignTop);
        m_columns->addLayout(m_side, 0, 1);
        // The form and side column share spare width three to two.
        m_columns->setColumnStretch(0, 3);
        m_columns->setColumnStretch(1, 2);
    } else {
        m_columns->addWidget(m_formPanel, 0, 0, Qt::AlignTop);
        m_columns->addLayout(m_side, 1, 0);
        // Column 1 is empty in the narrow layout, so its stretch is cleared and column 0 takes all
        // the width.
        m_columns->setColumnStretch(0, 1);
        m_columns->setColumnStretch(1, 0);
    }
}

bool KelvaraProjectCreateScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        arrange(m_scroll->viewport()->width());
    // The event is passed on rather than consumed, so the viewport still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void KelvaraProjectCreateScreen::updatePreview()
{
    const QString name = field(Field::name)->text().trimmed();
    // A blank or whitespace-only name shows a greyed prompt instead of an empty card.
    m_preview->setText(name.isEmpty() ? QStringLiteral("نام پروژه را وارد کنید") : name);
    m_preview->setColor(name.isEmpty() ? argb(0xFF94A3B8) : KitStyle::ink());
}

// Builds the project from the trimmed field texts. id and createdAt are copied only when editing,
// so a new project carries neither; save sets updatedAt afterwards.
KelvaraProject KelvaraProjectCreateScreen::enteredProject() const
{
    KelvaraProject project;
    if (isEditing()) {
        project.id = m_project->id;
        project.createdAt = m_project->createdAt;
    }
    project.name = field(Field::name)->text().trimmed();
    project.employer = field(Field::employer)->text().trimmed();
    project.consultant = field(Field::consultant)->text().trimmed();
    project.contractor = field(Field::contractor)->text().trimmed();
    project.residentSupervisor = field(Field::residentSupervisor)->text().trimmed();
    project.contractNumber = field(Field::contractNumber)->text().trimmed();
    project.contractDate = field(Field::contractDate)->text().trimmed();
    return project;
}

bool KelvaraProjectCreateScreen::validate()
{
    // One slot per field, left empty when ProjectRules reports nothing for it. If two errors name
    // the same field, the later one overwrites the earlier.
    QString messages[7];
    for (const ProjectRules::FieldError& error : ProjectRules::check(enteredProject()))
        messages[int(error.field)] = error.message;
    bool valid = true;
    for (int i = 0; i < 7; ++i) {
        const bool fieldValid = messages[i].isEmpty();
        valid = valid && fieldValid;
        m_errors[i]->setText(messages[i]);
        m_errors[i]->setVisible(!fieldValid);
        QLineEdit* edit = m_fields[i];
        // The error property feeds style sheet selectors, which only take effect after an unpolish
        // and polish. This runs only when a field's state flips, not on every keystroke.
        if (edit->property("error").toBool() != !fieldValid) {
            edit->setProperty("error", !fieldValid);
            edit->style()->unpolish(edit);
            edit->style()->polish(edit);
        }
    }
    return valid;
}

void KelvaraProjectCreateScreen::setSaving(bool saving)
{
    // m_saving also makes save and cancel return at once, so Enter in a field cannot start a
    // second save while one runs.
    m_saving = saving;
    m_save->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    m_frame->backButton()->setEnabled(!saving);
    m_save->setText(saving ? QStringLiteral("در حال ذخیره...") : QStringLiteral("ذخیره و ادامه"));
    m_saveBusy->setVisible(saving);
}

void KelvaraProjectCreateScreen::save()
{
    if (m_saving)
        return;
    m_validated = true;
    if (!validate()) {
        // The keyboard goes to the first field that needs the user.
        for (int i = 0; i < 7; ++i) {
            // Fields are tried in enum order, so the first field in that order with an error gets
            // the focus.
            if (!m_errors[i]->isHidden()) {
                m_fields[i]->setFocus();
                break;
            }
        }
        return;
    }
    setSaving(true);

    KelvaraProject project = enteredProject();
    const bool editing = isEditing();
    // Stamped from the shared clock on every save, for new and edited projects alike.
    project.updatedAt = Clock::current().now();

    std::optional<KelvaraProject> stored;
    QString failure;
    try {
        if (editing) {
            // Both branches read the row back, so what is emitted is what the repository holds,
            // not what was typed. A create returns the new id that getById then looks up.
            m_repository.update(project);
            stored = m_repository.getById(*project.id);
        } else {
            stored = m_repository.getById(m_repository.create(project));
        }
        // A write that succeeds but reads nothing back still counts as a failure.
        if (!stored)
            failure = QStringLiteral("پروژه پیدا نشد.");
    } catch (const std::exception& error) {
        // Any std::exception from the repository becomes the text of the notice; the form stays
        // open with its values.
        failure = errorMessage(error);
    }
    // Buttons are enabled again before the notice, on success and failure alike.
    setSaving(false);
    if (!failure.isEmpty()) {
        showNotice(this, QStringLiteral("ذخیره پروژه انجام نشد: ") + failure);
        return;
    }
    // result() holds the stored project before any slot of saved runs.
    m_result = stored;
    // The project goes back to the opener before the form closes.
    const QPointer<QWidget> guard(this);
    Q_EMIT saved(*stored);
    // A slot connected to saved may delete this screen; the QPointer is null then, and the close
    // is skipped.
    if (stillOpen(guard))
        closeFullPage(this);
}

// Compares raw texts, not trimmed ones, so adding only a trailing space counts as a change. With
// no project, any non-empty field does.
bool KelvaraProjectCreateScreen::hasChanges() const
{
    for (int i = 0; i < 7; ++i) {
        if (m_fields[i]->text() != initialText(m_project, Field(i)))
            return true;
    }
    return false;
}

void KelvaraProjectCreateScreen::cancel()
{
    if (m_saving)
        return;
    if (hasChanges()) {
        // Typed data is not thrown away without asking.
        const QPointer<QWidget> guard(this);
        // Remembered so the keyboard returns where it was if the user keeps editing.
        QPointer<QWidget> focused = window()->focusWidget();
        const QList<DesktopChoice<bool>> choices = {
            {false, QStringLiteral("ادامهٔ ویرایش"),
             QStringLiteral("به فرم برمی‌گردید و چیزی از آنچه نوشته‌اید از دست "
                            "نمی‌رود."),
             QStringLiteral("edit")},
            {true, QStringLiteral("خروج بدون ذخیره"),
             QStringLiteral("تغییرات این فرم کنار گذاشته می‌شود."),
             QStringLiteral("trash")},
        };
        const std::optional<bool> discard =
            showDesktopChoiceDialog<bool>(this, QStringLiteral("خروج از فرم"),
                                          QStringLiteral("تغییرات این فرم هنوز ذخیره نشده است."), choices);
        // The screen may be gone once the modal dialog returns; nothing here touches it then.
        if (!stillOpen(guard))
            return;
        // Both "keep editing" and a dismissed dialog with no value keep the form open; only an
        // explicit true discards the changes.
        if (discard != true) {
            // Focus is restored only to a widget that is still inside this screen.
            if (focused && isAncestorOf(focused))
                focused->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    closeFullPage(this);
}

} // namespace kelvara
