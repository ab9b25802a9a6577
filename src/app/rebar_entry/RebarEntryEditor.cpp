/*
 * Edits one row in a card that shows a placeholder page or the form page of a stacked widget.
 * setRow() copies a row into m_row and loads its values into the widgets with m_loading set, so
 * the fields' textChanged handlers stay quiet. User edits flow the other way. The shape and
 * diameter menus write their own member of m_row, while text fields go through edited(), which
 * copies every field back, recomputes the results through RebarEntryRules and emits rowEdited with
 * the whole row. eventFilter, installed on every field, turns Persian digits into Latin ones for
 * the diameter menu and moves focus along fieldChain() on Enter.
 */
#include "app/rebar_entry/RebarEntryEditor.h"

#include "app/widgets/AppIcon.h"
#include "app/widgets/KitStyle.h"
#include "app/widgets/RebarShapeSketch.h"
#include "app/widgets/TextBlock.h"
#include "core/format/FaFormat.h"
#include "core/rebar/RebarEntryRules.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kelvara {

using KelvaraTheme::argb;
using namespace RebarEntryRules;

// Shown on page 0 of the stack whenever setRow() is given nullptr.
const QString RebarEntryEditor::kPlaceholder =
    QStringLiteral("یک ردیف را از جدول انتخاب کنید یا «ردیف جدید» بزنید تا محل مصرف، شکل، ابعاد و قطر آن "
                   "اینجا باز شود.");

namespace {

// Caption and accessible name given to field A for an otherRebar row, where A holds the bar's unit
// length instead of a shape dimension.
const QString kUnitLengthLabel = QStringLiteral("طول واحد (cm)");

// Plain text format keeps Qt from reading user text as rich text; the colour goes through a style
// sheet rather than a palette.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(KitStyle::css(color)));
    return label;
}

// The :focus rule widens the border from 1px to 2px and trims the padding from 4px 10px to 3px
// 9px, so the field's outer size and its text do not jump when it takes focus.
QString fieldStyle()
{
    return QStringLiteral("QLineEdit, QComboBox { background: white; color: %1; border: 1px solid %2; "
                          "border-radius: 10px;"
                          " padding: 4px 10px; min-height: 28px; selection-background-color: %3; }"
                          "QLineEdit:focus, QComboBox:focus { border: 2px solid %3; padding: 3px 9px; }"
                          "QComboBox:disabled { background: %4; color: %5; }"
                          "QComboBox::drop-down { border: none; width: 22px; }")
        .arg(KitStyle::css(KitStyle::ink()), KitStyle::css(argb(0xFFDCE5EF)), KitStyle::css(KitStyle::teal()),
             KitStyle::css(argb(0xFFF1F5F9)), KitStyle::css(KitStyle::grey()));
}

// One result: a caption over a figure, the weight emphasised.
QWidget* resultCell(const QString& caption, QLabel*& value, bool strong, QWidget* parent)
{
    auto* cell = new QWidget(parent);
    // The cell's object name is what the #id selector below matches, so the border and background
    // apply to the cell alone and not to its child labels.
    cell->setObjectName(strong ? QStringLiteral("resultStrong") : QStringLiteral("resultCell"));
    // A plain QWidget paints a style-sheet background only with this attribute set.
    cell->setAttribute(Qt::WA_StyledBackground);
    cell->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                            .arg(cell->objectName(),
                                 KitStyle::css(strong ? argb(0xFFE7F8F5) : argb(0xFFF4F7FB)),
                                 KitStyle::css(strong ? argb(0xFFA7E3D9) : argb(0xFFE2E8F0))));
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(2);
    column->addWidget(plainLabel(caption, KitStyle::font(12), KitStyle::grey(), cell));
    // The value label goes back through the reference parameter; refreshResults() writes the
    // figures into it later.
    value = plainLabel(QString(), KitStyle::font(strong ? 17 : 15, QFont::ExtraBold),
                       strong ? argb(0xFF00695C) : KitStyle::ink(), cell);
    // Figures read left to right whatever the screen's direction.
    value->setLayoutDirection(Qt::LeftToRight);
    // AlignAbsolute makes AlignRight mean the physical right edge even though the surrounding
    // layout runs right to left.
    value->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    column->addWidget(value);
    return cell;
}

} // namespace

// Page 0 is the placeholder and page 1 the form. Both pages must exist before setRow() switches
// between them.
RebarEntryEditor::RebarEntryEditor(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("rebarEditor"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    auto* placeholder = new QWidget;
    auto* placeholderLayout = new QVBoxLayout(placeholder);
    placeholderLayout->setContentsMargins(8, 24, 8, 24);
    auto* tile = new AppIconWidget(QStringLiteral("edit"), 30, KitStyle::navy(), false, placeholder);
    placeholderLayout->addWidget(tile, 0, Qt::AlignHCenter);
    placeholderLayout->addSpacing(10);
    auto* text = new TextBlock(kPlaceholder, KitStyle::font(13), KitStyle::grey(), placeholder);
    text->setObjectName(QStringLiteral("editorPlaceholder"));
    text->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    text->setLineHeight(1.8);
    placeholderLayout->addWidget(text);
    placeholderLayout->addStretch(1);
    m_stack->addWidget(placeholder);
    m_stack->addWidget(buildForm());
    // Starts with an empty m_row, m_hasRow false and the placeholder page showing.
    setRow(nullptr, -1);
}

// Builds a caption over a line edit inside a new, unparented box that is returned through `box`;
// the caller must lay out or reparent that box. labelOut gives back the caption for callers that
// relabel it later, as placeDimensionFields() does with field A.
QLineEdit* RebarEntryEditor::makeField(const QString& label, const QString& hint, QWidget*& box,
                                       QLabel** labelOut)
{
    box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    QLabel* caption = plainLabel(label, KitStyle::font(12.5, QFont::Bold), KitStyle::navy(), box);
    column->addWidget(caption);
    auto* field = new QLineEdit(box);
    field->setPlaceholderText(hint);
    field->setAccessibleName(label);
    field->setFont(KitStyle::font(14));
    field->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    caption->setBuddy(field);
    // Sends this field's key presses through eventFilter, which is where Enter moves to the next
    // field.
    field->installEventFilter(this);
    // textChanged, not textEdited: text set through the accessibility interface (a screen reader,
    // voice input) counts as typed; the editor's own setRow() is held off by m_loading.
    connect(field, &QLineEdit::textChanged, this, [this] {
        // setRow() sets m_loading while it fills the fields, so loading a row is not reported as
        // an edit.
        if (!m_loading)
            edited();
    });
    column->addWidget(field);
    if (labelOut)
        *labelOut = caption;
    return field;
}

// Builds the form page and keeps pointers to every input and result label in members. The
// dimension grid is left empty here; placeDimensionFields() fills it for the current shape.
QWidget* RebarEntryEditor::buildForm()
{
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("editorForm"));
    form->setStyleSheet(fieldStyle());
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Heading and delete.
    auto* heading = new QHBoxLayout;
    m_heading = new TextBlock(QString(), KitStyle::font(16, QFont::ExtraBold), KitStyle::ink(), form);
    m_heading->setObjectName(QStringLiteral("editorHeading"));
    m_heading->setMaxLines(1);
    heading->addWidget(m_heading, 1, Qt::AlignVCenter);
    m_delete = new QToolButton(form);
    m_delete->setObjectName(QStringLiteral("deleteRowButton"));
    m_delete->setToolTip(QStringLiteral("حذف ردیف (Ctrl+Shift+Delete)"));
    m_delete->setAccessibleName(QStringLiteral("حذف ردیف"));
    m_delete->setIcon(AppIcon::icon(QStringLiteral("trash"), 20, KitStyle::danger()));
    m_delete->setIconSize(QSize(20, 20));
    m_delete->setFixedSize(38, 38);
    m_delete->setCursor(Qt::PointingHandCursor);
    m_delete->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: none; border-radius: 11px; }"
                       "QToolButton:hover { background: %2; }"
                       "QToolButton:focus { border: 1.5px solid %3; }"
                       "QToolButton:disabled { background: %4; }")
            .arg(KitStyle::css(argb(0x14C62828)), KitStyle::css(argb(0x26C62828)),
                 KitStyle::css(KitStyle::danger()), KitStyle::css(argb(0xFFF1F5F9))));
    // The editor does not remove anything itself; the owner of the row list handles
    // deleteRequested.
    connect(m_delete, &QToolButton::clicked, this, &RebarEntryEditor::deleteRequested);
    heading->addWidget(m_delete, 0, Qt::AlignVCenter);
    column->addLayout(heading);

    QWidget* box = nullptr;
    // `box` is reused as the out-parameter of each makeField call and is placed in a layout before
    // the next call overwrites it.
    m_usage =
        makeField(QStringLiteral("محل مصرف"), QStringLiteral("مثلاً میلگرد طولی مش پایین فونداسیون"), box);
    m_usage->setObjectName(QStringLiteral("usageField"));
    m_usage->setMaxLength(kMaxUsageLength);
    column->addWidget(box);

    // Geometry.
    auto* geometry = new QWidget(form);
    geometry->setObjectName(QStringLiteral("geometrySection"));
    geometry->setAttribute(Qt::WA_StyledBackground);
    geometry->setStyleSheet(QStringLiteral("#geometrySection { background: %1; border: 1px solid %2;"
                                           " border-radius: 14px; }")
                                .arg(KitStyle::css(argb(0xFFF8FAFD)), KitStyle::css(argb(0xFFE2E8F0))));
    auto* geometryColumn = new QVBoxLayout(geometry);
    geometryColumn->setContentsMargins(12, 12, 12, 12);
    geometryColumn->setSpacing(10);
    geometryColumn->addWidget(plainLabel(QStringLiteral("هندسه میلگرد"), KitStyle::font(14, QFont::ExtraBold),
                                         KitStyle::ink(), geometry));

    auto* shapeBox = new QWidget(geometry);
    auto* shapeColumn = new QVBoxLayout(shapeBox);
    shapeColumn->setContentsMargins(0, 0, 0, 0);
    shapeColumn->setSpacing(5);
    QLabel* shapeLabel =
        plainLabel(QStringLiteral("نوع شکل"), KitStyle::font(12.5, QFont::Bold), KitStyle::navy(), shapeBox);
    shapeColumn->addWidget(shapeLabel);
    m_shape = new QComboBox(shapeBox);
    m_shape->setObjectName(QStringLiteral("shapeMenu"));
    m_shape->setAccessibleName(QStringLiteral("نوع شکل"));
    m_shape->setFont(KitStyle::font(13));
    m_shape->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_shape->setMinimumContentsLength(12);
    m_shape->setMaxVisibleItems(17);
    for (RebarShapeType type : rebarShapeTypes())
        m_shape->addItem(shapeMenuTitle(type), int(type));
    shapeLabel->setBuddy(m_shape);
    m_shape->installEventFilter(this);
    // activated fires only on a user choice, not on setCurrentIndex, so setRow() loading a shape
    // does not count as an edit.
    connect(m_shape, &QComboBox::activated, this, [this](int index) {
        if (!m_hasRow || index < 0)
            return;
        m_row.shape = RebarShapeType(m_shape->itemData(index).toInt());
        // The fields are laid out again before edited() so the results and the sketch use the new
        // shape's letters.
        placeDimensionFields();
        edited();
    });
    shapeColumn->addWidget(m_shape);
    geometryColumn->addWidget(shapeBox);

    m_dimensionGrid = new QGridLayout;
    m_dimensionGrid->setHorizontalSpacing(10);
    m_dimensionGrid->setVerticalSpacing(8);
    m_otherName =
        makeField(QStringLiteral("نام میلگرد"), QStringLiteral("نام دلخواه میلگرد"), m_otherNameBox);
    m_otherName->setObjectName(QStringLiteral("otherNameField"));
    m_otherName->setMaxLength(kMaxOtherNameLength);
    // The name box is parented to the geometry section but joins the grid only when
    // placeDimensionFields() places it.
    m_otherNameBox->setParent(geometry);
    for (int i = 0; i < 9; ++i) {
        const QString letter(QChar('A' + i));
        m_letters[i] =
            makeField(letter + QStringLiteral(" (cm)"), QString(), m_letterBoxes[i], &m_letterLabels[i]);
        m_letters[i]->setObjectName(QStringLiteral("dimension") + letter);
        m_letterBoxes[i]->setParent(geometry);
    }
    // The grid stays empty until placeDimensionFields() runs.
    geometryColumn->addLayout(m_dimensionGrid);

    m_sketch = new RebarShapeSketch(geometry);
    m_sketch->setObjectName(QStringLiteral("shapeSketch"));
    m_sketch->setAccessibleName(QStringLiteral("نقشه میلگرد"));
    geometryColumn->addWidget(m_sketch);

    auto* cutRow = new QHBoxLayout;
    cutRow->addWidget(plainLabel(QStringLiteral("طول هندسی واحد"), KitStyle::font(13, QFont::Bold),
                                 KitStyle::ink(), geometry));
    cutRow->addStretch(1);
    m_cutLength = plainLabel(QString(), KitStyle::font(14, QFont::ExtraBold), KitStyle::navy(), geometry);
    m_cutLength->setObjectName(QStringLiteral("cutLength"));
    m_cutLength->setLayoutDirection(Qt::LeftToRight);
    cutRow->addWidget(m_cutLength);
    geometryColumn->addLayout(cutRow);
    m_missing = plainLabel(QString(), KitStyle::font(12.5, QFont::Bold), argb(0xFFC74452), geometry);
    m_missing->setObjectName(QStringLiteral("missingDimensions"));
    m_missing->setWordWrap(true);
    geometryColumn->addWidget(m_missing);
    m_invalid = plainLabel(QString(), KitStyle::font(12.5, QFont::Bold), argb(0xFFC74452), geometry);
    m_invalid->setObjectName(QStringLiteral("invalidDimensions"));
    m_invalid->setWordWrap(true);
    geometryColumn->addWidget(m_invalid);
    // A warning, not a refusal: long bars are ordered and spliced on site.
    m_splice = plainLabel(QString(), KitStyle::font(12.5, QFont::Bold), argb(0xFFB26A00), geometry);
    // This label joins the missing- and invalid-dimension labels, and refreshResults() hides any
    // of the three while its text is empty.
    m_splice->setObjectName(QStringLiteral("spliceWarning"));
    m_splice->setWordWrap(true);
    geometryColumn->addWidget(m_splice);
    column->addWidget(geometry);

    // Diameter, spacing and count.
    auto* general = new QGridLayout;
    general->setHorizontalSpacing(10);
    auto* diameterBox = new QWidget(form);
    auto* diameterColumn = new QVBoxLayout(diameterBox);
    diameterColumn->setContentsMargins(0, 0, 0, 0);
    diameterColumn->setSpacing(5);
    QLabel* diameterLabel = plainLabel(QStringLiteral("قطر (mm)"), KitStyle::font(12.5, QFont::Bold),
                                       KitStyle::navy(), diameterBox);
    diameterColumn->addWidget(diameterLabel);
    m_diameter = new QComboBox(diameterBox);
    m_diameter->setObjectName(QStringLiteral("diameterMenu"));
    m_diameter->setAccessibleName(QStringLiteral("قطر (mm)"));
    m_diameter->setFont(KitStyle::font(14));
    // The dash shows while the current index is -1, which is how a row without a diameter is
    // displayed.
    m_diameter->setPlaceholderText(QStringLiteral("—"));
    m_diameter->setMaxVisibleItems(14);
    diameterLabel->setBuddy(m_diameter);
    m_diameter->installEventFilter(this);
    // Typing a diameter selects it, also while the list is open.
    m_diameter->view()->installEventFilter(this);
    connect(m_diameter, &QComboBox::activated, this, [this](int index) {
        // As with the shape menu, only user choices write the diameter; the item data is the
        // diameter in mm.
        if (!m_hasRow || index < 0)
            return;
        m_row.diameter = m_diameter->itemData(index).toInt();
        edited();
    });
    diameterColumn->addWidget(m_diameter);
    // Fills in the standard choices with none selected, before any row is loaded.
    fillDiameters(std::nullopt);
    general->addWidget(diameterBox, 0, 0);
    m_spacing = makeField(QStringLiteral("فاصله (cm)"), QString(), box);
    m_spacing->setObjectName(QStringLiteral("spacingField"));
    m_spacing->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    general->addWidget(box, 0, 1);
    m_quantity = makeField(QStringLiteral("تعداد"), QString(), box);
    m_quantity->setObjectName(QStringLiteral("quantityField"));
    m_quantity->setInputMethodHints(Qt::ImhDigitsOnly);
    general->addWidget(box, 0, 2);
    for (int c = 0; c < 3; ++c)
        general->setColumnStretch(c, 1);
    column->addLayout(general);

    auto* unitRow = new QHBoxLayout;
    m_unitLength = plainLabel(QString(), KitStyle::font(13, QFont::Bold), KitStyle::grey(), form);
    m_unitLength->setObjectName(QStringLiteral("unitLength"));
    unitRow->addWidget(m_unitLength);
    unitRow->addStretch(1);
    column->addLayout(unitRow);

    auto* results = new QHBoxLayout;
    results->setSpacing(10);
    results->addWidget(resultCell(QStringLiteral("طول کل"), m_totalLength, false, form), 1);
    results->addWidget(resultCell(QStringLiteral("وزن کل"), m_weight, true, form), 1);
    m_totalLength->setObjectName(QStringLiteral("totalLength"));
    m_weight->setObjectName(QStringLiteral("totalWeight"));
    column->addLayout(results);
    column->addStretch(1);

    // Tab walks the fields in reading order; the delete button comes last.
    QList<QWidget*> order{m_usage, m_shape, m_otherName};
    // The order holds all nine letter fields. Qt's Tab chain passes over the hidden ones, so only
    // the current shape's letters are visited.
    for (QLineEdit* letter : m_letters)
        order << letter;
    order << m_diameter << m_spacing << m_quantity << m_delete;
    // Links each widget to the one after it, forming a single chain from the usage field to the
    // delete button.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    return form;
}

// Rebuilds the diameter menu only when its list of choices must change, then selects `diameter`,
// or nothing for nullopt.
void RebarEntryEditor::fillDiameters(std::optional<int> diameter)
{
    // A stored diameter outside the menu's choices gets an entry of its own, in numeric order.
    QList<int> choices(kDiameters.begin(), kDiameters.end());
    // For example, if the choices were 12 and 14 and the row stored 13, the list would become 12,
    // 13, 14. An extra entry left over from an earlier row is dropped on the next load that does
    // not need it, because the list then differs.
    if (diameter && !choices.contains(*diameter)) {
        choices << *diameter;
        std::sort(choices.begin(), choices.end());
    }
    // Rebuilding is skipped when the items already match, so moving between rows with standard
    // diameters keeps the menu as it is.
    bool same = m_diameter->count() == choices.size();
    for (int i = 0; same && i < m_diameter->count(); ++i)
        same = m_diameter->itemData(i).toInt() == choices[i];
    if (!same) {
        m_diameter->clear();
        for (int d : choices)
            m_diameter->addItem(QString::number(d), d);
    }
    // findData gives -1 when no item matches, which leaves the dash placeholder showing.
    m_diameter->setCurrentIndex(diameter ? m_diameter->findData(*diameter) : -1);
}

// Empties the dimension grid, hides every letter box and the name box, then shows just the boxes
// the current shape needs.
void RebarEntryEditor::placeDimensionFields()
{
    while (m_dimensionGrid->count() > 0)
        delete m_dimensionGrid->takeAt(0); // the item is ours once taken
    for (QWidget* box : m_letterBoxes)
        box->hide();
    m_otherNameBox->hide();

    QList<QWidget*> shown;
    // An otherRebar row has no catalog letters. The name spans two columns, A takes the third as
    // the unit length, and the sketch is hidden because refreshResults() does not draw it.
    if (m_row.shape == RebarShapeType::otherRebar) {
        m_letterLabels[0]->setText(kUnitLengthLabel);
        m_letters[0]->setAccessibleName(kUnitLengthLabel);
        m_dimensionGrid->addWidget(m_otherNameBox, 0, 0, 1, 2);
        m_dimensionGrid->addWidget(m_letterBoxes[0], 0, 2);
        m_otherNameBox->show();
        m_letterBoxes[0]->show();
        m_sketch->hide();
        return;
    }
    // Restores A's caption, which an earlier otherRebar row may have replaced.
    m_letterLabels[0]->setText(QStringLiteral("A (cm)"));
    m_letters[0]->setAccessibleName(QStringLiteral("A (cm)"));
    int slot = 0;
    for (const QString& letter : RebarShapeCatalog::forType(m_row.shape).letters()) {
        const int i = letter[0].unicode() - 'A';
        if (i < 0 || i >= 9)
            continue;
        // Fills three per row: the fifth letter (slot 4) goes to row 1, column 1.
        m_dimensionGrid->addWidget(m_letterBoxes[i], slot / 3, slot % 3);
        m_letterBoxes[i]->show();
        ++slot;
    }
    for (int column = 0; column < 3; ++column)
        m_dimensionGrid->setColumnStretch(column, 1);
    m_sketch->show();
}

// Loads a copy of `row` into the widgets. Layout and results are refreshed only after m_loading is
// cleared, and the form page is shown last. For nullptr only m_row and the page change; the old
// text stays in the fields, but edited() ignores it because m_hasRow is false.
void RebarEntryEditor::setRow(const RebarEntryRow* row, int position)
{
    m_hasRow = row != nullptr;
    if (!row) {
        m_row = RebarEntryRow();
        m_stack->setCurrentIndex(0);
        return;
    }
    m_row = *row;
    m_loading = true;
    // `position` counts from 0, so the first row's heading reads 1.
    m_heading->setText(QStringLiteral("ویرایش ردیف ") + QString::number(position + 1));
    m_usage->setText(m_row.usage);
    m_shape->setCurrentIndex(m_shape->findData(int(m_row.shape)));
    m_otherName->setText(m_row.otherName);
    for (int i = 0; i < 9; ++i)
        m_letters[i]->setText(m_row.dimensions[i]);
    fillDiameters(m_row.diameter);
    m_spacing->setText(m_row.spacing);
    m_quantity->setText(m_row.quantity);
    m_loading = false;
    placeDimensionFields();
    refreshResults();
    m_stack->setCurrentIndex(1);
}

// Only the two menus and the delete button are disabled; the line edits stay editable while
// saving.
void RebarEntryEditor::setSaving(bool saving)
{
    m_saving = saving;
    m_shape->setEnabled(!saving);
    m_diameter->setEnabled(!saving);
    m_delete->setEnabled(!saving);
}

// Accepts a single letter from A to I, so "C" returns m_letters[2]; any other string gives
// nullptr.
QLineEdit* RebarEntryEditor::letterField(const QString& letter) const
{
    if (letter.size() != 1 || letter[0] < QLatin1Char('A') || letter[0] > QLatin1Char('I'))
        return nullptr;
    return m_letters[letter[0].unicode() - 'A'];
}

// Mirrors placeDimensionFields(): an otherRebar row walks the name and then A, and other shapes
// walk the catalog's letters in catalog order. letterField() drops any letter outside A to I, just
// as the layout does.
QList<QWidget*> RebarEntryEditor::fieldChain() const
{
    QList<QWidget*> chain{m_usage, m_shape};
    if (m_row.shape == RebarShapeType::otherRebar) {
        chain << m_otherName << m_letters[0];
    } else {
        for (const QString& letter : RebarShapeCatalog::forType(m_row.shape).letters()) {
            if (QLineEdit* field = letterField(letter))
                chain << field;
        }
    }
    chain << m_diameter << m_spacing << m_quantity;
    return chain;
}

// Copies every text field back into m_row, not only the one that changed. Shape and diameter are
// not read here because their menu handlers already wrote them. The whole updated row is then
// emitted.
void RebarEntryEditor::edited()
{
    if (!m_hasRow)
        return;
    m_row.usage = m_usage->text();
    m_row.otherName = m_otherName->text();
    for (int i = 0; i < 9; ++i)
        m_row.dimensions[i] = m_letters[i]->text();
    m_row.spacing = m_spacing->text();
    m_row.quantity = m_quantity->text();
    refreshResults();
    Q_EMIT rowEdited(m_row);
}

// Recomputes the row's results and writes them into the labels.
void RebarEntryEditor::refreshResults()
{
    const RowResults result = RebarEntryRules::results(m_row);
    // The sketch is skipped for otherRebar rows, whose sketch placeDimensionFields() hides.
    if (m_row.shape != RebarShapeType::otherRebar)
        m_sketch->setShape(m_row.shape, m_row.sketchDimensions());
    m_cutLength->setText(RebarEntryRules::cutLengthText(result.cutLengthMm));
    const QStringList missing = missingShapeDimensions(m_row);
    m_missing->setText(
        missing.isEmpty() ? QString() : QStringLiteral("ابعاد ناقص: ") + missing.join(QStringLiteral("، ")));
    // Hidden while empty so the label takes no space in the geometry section.
    m_missing->setVisible(!missing.isEmpty());
    const QStringList invalid = invalidShapeDimensions(m_row);
    m_invalid->setText(invalid.isEmpty()
                           ? QString()
                           : QStringLiteral("ابعاد نامعتبر: ") + invalid.join(QStringLiteral("، ")));
    m_invalid->setVisible(!invalid.isEmpty());
    const QString splice = spliceWarning(result.cutLengthMm);
    m_splice->setText(splice);
    m_splice->setVisible(!splice.isEmpty());
    // The figure with its unit reads left to right inside the Persian line.
    m_unitLength->setText(QStringLiteral("طول واحد: ") + QChar(0x200E) +
                          formatNumber(result.lengthM, 3, false) + QStringLiteral(" m") + QChar(0x202C));
    // Total length shows 2 decimals here, against 3 for the unit length above.
    m_totalLength->setText(formatNumber(result.totalLengthM, 2, false) + QStringLiteral(" m"));
    m_weight->setText(formatNumber(result.totalWeightKg, 2, true) + QStringLiteral(" kg"));
}

// These accessors return what the labels currently show, as last written by setRow() or
// refreshResults().
QString RebarEntryEditor::headingText() const
{
    return m_heading->text();
}
QString RebarEntryEditor::cutLengthText() const
{
    return m_cutLength->text();
}
QString RebarEntryEditor::missingText() const
{
    return m_missing->text();
}
QString RebarEntryEditor::invalidText() const
{
    return m_invalid->text();
}
QString RebarEntryEditor::spliceText() const
{
    return m_splice->text();
}
QString RebarEntryEditor::unitLengthText() const
{
    return m_unitLength->text();
}
QString RebarEntryEditor::totalLengthText() const
{
    return m_totalLength->text();
}
QString RebarEntryEditor::weightText() const
{
    return m_weight->text();
}

// Does two things for the watched fields: rewrites non-Latin digits typed into the diameter menu,
// and moves focus on Enter. Anything it does not handle goes on to QWidget.
bool RebarEntryEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The menu finds a diameter by its Latin digits; Persian and Arabic-Indic ones mean the same.
        if ((watched == m_diameter || watched == m_diameter->view()) && !key->text().isEmpty()) {
            // For example, a Persian five becomes "5", and the key code becomes Qt::Key_0 + 5,
            // which is Qt::Key_5. Text longer than one character, or not a digit, keeps the
            // original key code.
            const QString ascii = fa::toAsciiDigits(key->text());
            if (ascii != key->text()) {
                const int digitKey = ascii.size() == 1 && ascii[0].isDigit()
                                         ? Qt::Key_0 + (ascii[0].unicode() - u'0')
                                         : key->key();
                QKeyEvent latin(QEvent::KeyPress, digitKey, key->modifiers(), ascii, key->isAutoRepeat(),
                                ushort(key->count()));
                // The resent event comes back through this filter, but its text is already ASCII,
                // so it fails the comparison above and falls through; there is no loop. The
                // original event is swallowed.
                QCoreApplication::sendEvent(watched, &latin);
                return true;
            }
        }
        // Only a bare Return or Enter counts, and not while a combo box's list is open, where
        // Enter must still pick the highlighted item.
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        auto* combo = qobject_cast<QComboBox*>(watched);
        if (enter && key->modifiers() == Qt::NoModifier && !(combo && combo->view()->isVisible())) {
            const QList<QWidget*> chain = fieldChain();
            // The diameter list's view is filtered too but is not in the chain, so it gets -1 and
            // its key goes on unchanged.
            const qsizetype at = chain.indexOf(qobject_cast<QWidget*>(watched));
            if (at >= 0 && at + 1 < chain.size()) {
                chain[at + 1]->setFocus(Qt::TabFocusReason);
                return true;
            }
            // Enter in the last field of the chain (the count field) ends the row instead of
            // moving focus.
            if (at >= 0) {
                Q_EMIT rowFinished();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kelvara
