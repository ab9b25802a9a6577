// The shared kit of every screen: the dialogs and their answers, the project picker's search, the
// floating notices, the line icons, the logo and the page frame. With KELVARA_SHOTS_DIR set, the
// screenshots test also writes pictures of every part there for a visual check.

#include "GuiTestSupport.h"
#include "app/shell/Navigator.h"
#include "app/theme/KelvaraFonts.h"
#include "app/theme/KelvaraTheme.h"
#include "app/widgets/AppIcon.h"
#include "app/widgets/DepthLogo.h"
#include "app/widgets/DesktopDialogs.h"
#include "app/widgets/DesktopPageFrame.h"
#include "app/widgets/DesktopPanel.h"
#include "app/widgets/DialogSeam.h"
#include "app/widgets/Notices.h"
#include "app/widgets/OverlayDialog.h"
#include "app/widgets/ProjectPickerDialog.h"
#include "app/widgets/TextBlock.h"
#include "core/format/FaFormat.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

using namespace kelvara;
using namespace GuiTest;

// Exercises the shared widgets through the same calls the screens use. The show functions for the
// text, choice, confirm and picker dialogs return only once their dialog closes, so each dialog
// test first hands whenDialogShows a callback. That callback finds children by object name, checks
// them, drives them with keys or clicks and ends with the dialog closed, and the returned optional
// is compared afterwards. DialogSeam scripts answers and records requests, so the same calls
// return without a dialog being built. Notices are reached through NoticeHost::find on a window,
// icons and logos are judged by counting pixels in grabbed images, and the page frame is driven
// inside a Navigator.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(KelvaraFeedbackType)

namespace {

const QString kCopyTitle = QStringLiteral("اطلاعات کپی پروژه");
const QString kCopySubtitle = QStringLiteral("چه چیزی همراه پروژهٔ جدید کپی شود؟");

// Two cards in this order: the first answers false and the second true, which the card0 and card1
// rows and the seam's recorded options rely on.
QList<DesktopChoice<bool>> copyChoices()
{
    return {{false, QStringLiteral("فقط ساختار پروژه"),
             QStringLiteral("بخش‌ها و زیرشاخه‌ها کپی می‌شوند؛ اطلاعات میلگرد منتقل نمی‌شود."),
             QStringLiteral("grid")},
            {true, QStringLiteral("ساختار پروژه + اطلاعات میلگرد"),
             QStringLiteral("ساختار و تمام اطلاعات میلگرد پروژه کپی می‌شوند."), QStringLiteral("copy")}};
}

// Five projects, ids 11 to 15, in the order the picker should list them. Id 12 has an ASCII name
// for the digit searches, id 14 an empty employer, and id 15 a whitespace-only employer plus a
// name too long for one line. The weights and ages feed the tile chips checked below.
QList<WorkspaceProject> pickerProjects()
{
    const QDateTime now = QDateTime::currentDateTime();
    return {
        {11, QStringLiteral("برج کیان"), QStringLiteral("شرکت نیک سازان"), 12, 3450.0, now},
        {12, QStringLiteral("Tower 12"), QStringLiteral("مهندسین مشاور پارس"), 0, 0.0, now.addDays(-1)},
        {13, QStringLiteral("مجتمع یاس"), QStringLiteral("آقای کریمی"), 240, 18250.5, now.addDays(-45)},
        {14, QStringLiteral("Block 7 پارکینگ"), QString(), 5, 120.0, now.addDays(-3)},
        {15,
         QStringLiteral("ساختمان اداری شماره ۳ با نامی بسیار بلند که در یک خط جا نمی‌شود و باید با سه نقطه "
                        "بریده شود تا کاشی بلند نشود"),
         QStringLiteral("  "), 1, 7.0, now.addDays(-400)},
    };
}

template <typename T> T* child(QWidget* dialog, const char* name)
{
    // Logs the name and returns null when the dialog has no such child, so a renamed widget shows
    // up in the test output.
    T* found = dialog->findChild<T*>(QLatin1String(name));
    if (!found)
        qWarning("no %s in the dialog", name);
    return found;
}

// The window behind the dialogs: right to left, as the application sets it.
struct Window {
    QWidget widget;
    // Shown and exposed before any dialog opens, so dialogs get a visible right-to-left parent of
    // a known size; the confirm test expects the overlay to match that size exactly.
    Window(QSize size = {980, 700})
    {
        widget.resize(size);
        widget.setLayoutDirection(Qt::RightToLeft);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
    }
};

void clickOutside(OverlayDialog* dialog)
{
    // The overlay spans the whole window, so a click at (6, 6) lands near its corner and off the
    // panel; this is how the tests dismiss by clicking outside.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(6, 6));
}

// Count of pixels in `area` of `image` close to `color`.
int pixelsNear(const QImage& image, const QRect& area, const QColor& color, int tolerance)
{
    // Each of red, green and blue must lie within the tolerance, and alpha is ignored: with
    // tolerance 6, (0x10, 0x47, 0xA1) counts as near (0x0D, 0x47, 0xA1). The loops include bottom
    // and right because QRect gives the last row and column there.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - color.red()) <= tolerance && qAbs(c.green() - color.green()) <= tolerance &&
                qAbs(c.blue() - color.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

// Counts pixels whose alpha is above 40 of 255, so faint antialiased fringes are not taken for
// ink.
int inkPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += qAlpha(image.pixel(x, y)) > 40 ? 1 : 0;
    return count;
}

} // namespace

class TestSharedKit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void textDialogTrimsAndRefusesBlank_data();
    void textDialogTrimsAndRefusesBlank();
    void choiceDialogAnswers_data();
    void choiceDialogAnswers();
    void confirmDialogAnswers_data();
    void confirmDialogAnswers();
    void seamAnswersDialogsWithoutShowingThem();

    void pickerSearches_data();
    void pickerSearches();
    void pickerTileShowsFactsAndReturnsItsId();
    void pickerKeyboard_data();
    void pickerKeyboard();
    void pickerMarksTheCurrentTile();

    void toastClosesByItselfOnlyWithoutAction();
    void newNoticeReplacesCurrent_data();
    void newNoticeReplacesCurrent();
    void feedbackFloatsInTypeColour_data();
    void feedbackFloatsInTypeColour();

    void iconsRenderInTheirColour_data();
    void iconsRenderInTheirColour();
    void unknownIconIsEmptyAndFlipMirrors();

    void logoShowsPictureOrMonogram();
    void logoHoverAndShine_data();
    void logoHoverAndShine();

    void pageFrameBackButton_data();
    void pageFrameBackButton();
    void pageFrameHidesBackOnTheFirstRoute();

    void screenshots();
};

void TestSharedKit::initTestCase()
{
    // The assets must load with no errors, and the direction and theme are set once for every
    // test, since position checks such as cancel sitting on the left depend on them.
    QVERIFY(loadAppAssets().isEmpty());
    QApplication::setLayoutDirection(Qt::RightToLeft);
    KelvaraTheme::applyToApplication(buildDesktopTheme());
}

// --- dialogs ---------------------------------------------------------------------------------------

void TestSharedKit::textDialogTrimsAndRefusesBlank_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("submit"); // "enter", "confirm", "cancel", "escape", "outside"
    QTest::addColumn<bool>("staysOpen");
    QTest::addColumn<std::optional<QString>>("expected");

    const std::optional<QString> nothing;
    // Blank or empty text keeps the dialog open, and the call then returns nothing because the
    // test cancels. Non-blank text comes back trimmed.
    QTest::newRow("blank entry, Enter") << QStringLiteral("    ") << "enter" << true << nothing;
    QTest::newRow("blank entry, confirm") << QStringLiteral("   ") << "confirm" << true << nothing;
    QTest::newRow("empty entry, confirm") << QString() << "confirm" << true << nothing;
    QTest::newRow("confirm trims") << QStringLiteral("  برج میلاد ۲  ") << "confirm" << false
                                   << std::optional<QString>(QStringLiteral("برج میلاد ۲"));
    QTest::newRow("Enter trims") << QStringLiteral(" کپی پروژه ") << "enter" << false
                                 << std::optional<QString>(QStringLiteral("کپی پروژه"));
    QTest::newRow("cancel") << QStringLiteral("نام") << "cancel" << false << nothing;
    QTest::newRow("escape") << QStringLiteral("نام") << "escape" << false << nothing;
    QTest::newRow("click outside") << QStringLiteral("نام") << "outside" << false << nothing;
}

void TestSharedKit::textDialogTrimsAndRefusesBlank()
{
    QFETCH(QString, typed);
    QFETCH(QString, submit);
    QFETCH(bool, staysOpen);
    QFETCH(std::optional<QString>, expected);

    Window window;
    whenDialogShows([&](OverlayDialog* dialog) {
        auto* field = child<QLineEdit>(dialog, "textField");
        QVERIFY(field);
        // The field starts with the default text passed to the call below; focus may arrive only
        // after the dialog is shown, hence QTRY.
        QCOMPARE(field->text(), QStringLiteral("پروژه الف - کپی"));
        QTRY_VERIFY(field->hasFocus());
        field->clear();
        typeText(field, typed);
        QCOMPARE(field->text(), typed);
        if (submit == QLatin1String("enter"))
            QTest::keyClick(field, Qt::Key_Return);
        else if (submit == QLatin1String("confirm"))
            QTest::mouseClick(child<QPushButton>(dialog, "confirmButton"), Qt::LeftButton);
        else if (submit == QLatin1String("cancel"))
            QTest::mouseClick(child<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
        else if (submit == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            clickOutside(dialog);
        // The short wait lets a close caused by the key or click take effect before visibility is
        // compared.
        QTest::qWait(20);
        QCOMPARE(dialog->isVisible(), staysOpen);
        // A dialog that refused blank text is cancelled so that the call returns and its empty
        // answer can be compared.
        if (staysOpen)
            QTest::mouseClick(child<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
    });
    const std::optional<QString> answer =
        showDesktopTextDialog(&window.widget, QStringLiteral("ایجاد کپی"), QStringLiteral("پروژه الف - کپی"));
    QCOMPARE(answer, expected);
}

void TestSharedKit::choiceDialogAnswers_data()
{
    QTest::addColumn<QString>("action"); // "card0", "card1", "cancel", "escape", "outside"
    QTest::addColumn<std::optional<bool>>("expected");

    QTest::newRow("first card") << "card0" << std::optional<bool>(false);
    QTest::newRow("second card") << "card1" << std::optional<bool>(true);
    QTest::newRow("cancel") << "cancel" << std::optional<bool>();
    QTest::newRow("escape") << "escape" << std::optional<bool>();
    QTest::newRow("click outside") << "outside" << std::optional<bool>();
}

void TestSharedKit::choiceDialogAnswers()
{
    QFETCH(QString, action);
    QFETCH(std::optional<bool>, expected);

    Window window;
    whenDialogShows([&](OverlayDialog* dialog) {
        // Both cards share the name choiceCard and come back in creation order, which the position
        // check ties to list order.
        const QList<QAbstractButton*> cards =
            dialog->findChildren<QAbstractButton*>(QStringLiteral("choiceCard"));
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards[0]->text(), QStringLiteral("فقط ساختار پروژه"));
        // Cards in list order from the top; "انصراف" at the end side, which is the left here.
        QVERIFY(cards[0]->y() < cards[1]->y());
        auto* cancel = child<QPushButton>(dialog, "cancelButton");
        // The cancel button's left edge, in panel coordinates, is in the panel's left half, the
        // end side in right-to-left.
        QVERIFY(cancel->mapTo(dialog->panel(), QPoint(0, 0)).x() < dialog->panel()->width() / 2);
        QVERIFY(dialog->panel()->width() <= 460);

        // The digit after card is the index: card1 clicks the second card, which answers true.
        if (action.startsWith(QLatin1String("card")))
            QTest::mouseClick(cards[action.back().digitValue()], Qt::LeftButton);
        else if (action == QLatin1String("cancel"))
            QTest::mouseClick(cancel, Qt::LeftButton);
        else if (action == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            clickOutside(dialog);
    });
    const std::optional<bool> answer =
        showDesktopChoiceDialog<bool>(&window.widget, kCopyTitle, kCopySubtitle, copyChoices());
    QCOMPARE(answer, expected);
}

void TestSharedKit::confirmDialogAnswers_data()
{
    QTest::addColumn<QString>("action"); // "confirm", "cancel", "escape", "outside", "panel"
    QTest::addColumn<std::optional<bool>>("expected");

    // Cancel is an explicit no and returns false, while escape and an outside click return no
    // answer at all.
    QTest::newRow("confirm") << "confirm" << std::optional<bool>(true);
    QTest::newRow("cancel") << "cancel" << std::optional<bool>(false);
    QTest::newRow("click outside") << "outside" << std::optional<bool>();
    QTest::newRow("escape") << "escape" << std::optional<bool>();
}

void TestSharedKit::confirmDialogAnswers()
{
    QFETCH(QString, action);
    QFETCH(std::optional<bool>, expected);

    Window window;
    const QString message =
        QStringLiteral("پروژه «برج کیان» و همه اطلاعات آن حذف می‌شود.\nاین کار برگشت ندارد.");
    whenDialogShows([&](OverlayDialog* dialog) {
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->geometry().size(), window.widget.size()); // the barrier covers the window
        // The barrier alpha is qRound(0.45 * 255) = qRound(114.75) = 115.
        QCOMPARE(dialog->barrierColor().rgba(), qRgba(0x0F, 0x1E, 0x37, qRound(0.45 * 255)));
        QVERIFY(dialog->panel()->width() <= 440);
        QCOMPARE(child<TextBlock>(dialog, "message")->text(), message);
        // A click inside the panel but off the buttons changes nothing.
        QTest::mouseClick(dialog->panel(), Qt::LeftButton, {}, QPoint(dialog->panel()->width() / 2, 8));
        QVERIFY(dialog->isVisible());

        if (action == QLatin1String("confirm"))
            QTest::mouseClick(child<QPushButton>(dialog, "confirmButton"), Qt::LeftButton);
        else if (action == QLatin1String("cancel"))
            QTest::mouseClick(child<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
        else if (action == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            clickOutside(dialog);
    });
    const std::optional<bool> answer = showWorkspaceConfirmDialog(&window.widget, QStringLiteral("حذف"),
                                                                  message, QStringLiteral("حذف پروژه"));
    QCOMPARE(answer, expected);
    QVERIFY(window.widget.findChildren<QDialog*>().isEmpty()); // the dialog is gone afterwards
}

void TestSharedKit::seamAnswersDialogsWithoutShowingThem()
{
    Window window;
    // The seam answers dialog calls in the order they happen, one scripted entry per call whatever
    // its kind, and dismiss yields the empty answer. No QDialog is left under the window
    // afterwards.
    DialogSeam seam;
    seam.answer(true)
        .dismiss()
        .answer(QStringLiteral("  نام تازه  "))
        .answer(QStringLiteral("   "))
        .answer(qint64(13))
        .answer(false);

    QCOMPARE(showDesktopChoiceDialog<bool>(&window.widget, kCopyTitle, kCopySubtitle, copyChoices()),
             std::optional<bool>(true));
    QCOMPARE(showWorkspaceConfirmDialog(&window.widget, QStringLiteral("حذف"), QStringLiteral("پیام"),
                                        QStringLiteral("حذف پروژه")),
             std::optional<bool>());
    // A scripted text is trimmed like typed text, and the blank one after it yields no answer,
    // matching the real dialog's refusal of blank input.
    QCOMPARE(showDesktopTextDialog(&window.widget, QStringLiteral("ادامه"), QStringLiteral("الف")),
             std::optional<QString>(QStringLiteral("نام تازه")));
    QCOMPARE(showDesktopTextDialog(&window.widget, QStringLiteral("ادامه"), QStringLiteral("الف")),
             std::optional<QString>());
    // The qint64 entry answers the picker with id 13.
    QCOMPARE(showProjectPickerDialog(&window.widget, QStringLiteral("pdf"), pickerProjects(),
                                     QStringLiteral("زیر"), QStringLiteral("گزارش‌ها و خروجی PDF")),
             std::optional<qint64>(13));
    QCOMPARE(showWorkspaceConfirmDialog(&window.widget, QStringLiteral("حذف فایل"), QStringLiteral("پیام"),
                                        QStringLiteral("حذف فایل پشتیبان")),
             std::optional<bool>(false));
    // Any comparable value type works, QVariant included.
    seam.answer(QStringLiteral("b"));
    const QList<DesktopChoice<QVariant>> variants{{QStringLiteral("a"), QStringLiteral("الف"), {}, {}},
                                                  {QStringLiteral("b"), QStringLiteral("ب"), {}, {}}};
    QCOMPARE(showDesktopChoiceDialog<QVariant>(&window.widget, kCopyTitle, QString(), variants),
             std::optional<QVariant>(QStringLiteral("b")));
    // With the script used up, a dialog is dismissed rather than shown.
    QCOMPARE(showDesktopChoiceDialog<bool>(&window.widget, kCopyTitle, kCopySubtitle, copyChoices()),
             std::optional<bool>());

    // Eight requests: the six scripted, the QVariant choice, and the call after the script ran
    // out, which is recorded although it was dismissed.
    QCOMPARE(seam.requests().size(), 8);
    QCOMPARE(seam.requests()[0].kind, DialogKind::choice);
    QCOMPARE(seam.requests()[0].options, (QVariantList{false, true}));
    QCOMPARE(seam.requests()[1].kind, DialogKind::confirm);
    // For the confirm call the last string becomes the request title; for the text call the first
    // string is the confirm label and the second is the text.
    QCOMPARE(seam.requests()[1].title, QStringLiteral("حذف پروژه"));
    QCOMPARE(seam.requests()[2].text, QStringLiteral("الف"));
    QCOMPARE(seam.requests()[2].confirmLabel, QStringLiteral("ادامه"));
    QCOMPARE(seam.requests()[4].kind, DialogKind::projectPicker);
    // The picker request lists one option per project passed in.
    QCOMPARE(seam.requests()[4].options.size(), 5);
    QVERIFY(window.widget.findChildren<QDialog*>().isEmpty());
}

// --- project picker --------------------------------------------------------------------------------

void TestSharedKit::pickerSearches_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<qint64>>("shown");

    // Matching ignores case, surrounding spaces, the Arabic forms of kaf and yeh, which digit
    // script is used, and ZWNJ against a space. An empty query keeps every tile in list order.
    const QList<qint64> all{11, 12, 13, 14, 15};
    QTest::newRow("empty query shows all in order") << QString() << all;
    QTest::newRow("Arabic kaf and yeh") << QStringLiteral("\u0643\u064A\u0627\u0646") << QList<qint64>{11};
    QTest::newRow("Persian digits find ASCII") << QStringLiteral("۱۲") << QList<qint64>{12};
    QTest::newRow("Arabic-Indic digits find ASCII") << QStringLiteral("\u0661\u0662") << QList<qint64>{12};
    QTest::newRow("letter case and spaces") << QStringLiteral("  TOWER ") << QList<qint64>{12};
    QTest::newRow("Persian digit and Latin word") << QStringLiteral("block ۷") << QList<qint64>{14};
    QTest::newRow("employer only") << QStringLiteral("مشاور") << QList<qint64>{12};
    QTest::newRow("employer in Arabic letters")
        << QStringLiteral("\u0643\u0631\u064A\u0645\u064A") << QList<qint64>{13};
    // One word is found in the name and the other in the employer, so the words of a query may
    // each match a different field.
    QTest::newRow("across name and employer") << QStringLiteral("کیان شرکت") << QList<qint64>{11};
    QTest::newRow("ZWNJ matches a space") << QStringLiteral("نیک\u200Cسازان") << QList<qint64>{11};
    QTest::newRow("nothing matches") << QStringLiteral("بیمارستان") << QList<qint64>{};
}

void TestSharedKit::pickerSearches()
{
    QFETCH(QString, query);
    QFETCH(QList<qint64>, shown);

    Window window;
    whenDialogShows([&](OverlayDialog* dialog) {
        auto* search = child<QLineEdit>(dialog, "searchField");
        QTRY_VERIFY(search->hasFocus());
        QCOMPARE(search->placeholderText(), QStringLiteral("جست‌وجوی نام پروژه یا کارفرما"));
        typeText(search, query);

        QList<qint64> visible;
        // Filtered tiles stay children and are hidden, so visibility relative to the dialog picks
        // out the shown ones.
        for (QAbstractButton* tile : dialog->findChildren<QAbstractButton*>(QStringLiteral("projectTile"))) {
            if (tile->isVisibleTo(dialog))
                visible.append(tile->property("projectId").toLongLong());
        }
        QCOMPARE(visible, shown);
        // The label holds the shown count in Persian digits followed by a fixed word.
        QCOMPARE(child<QLabel>(dialog, "countLabel")->text(),
                 fa::toFaDigits(int(shown.size())) + QStringLiteral(" پروژه"));
        auto* empty = child<QLabel>(dialog, "emptyLabel");
        // The empty message appears only when no tile is shown, though its text is set either way.
        QCOMPARE(empty->isVisibleTo(dialog), shown.isEmpty());
        QCOMPARE(empty->text(), QStringLiteral("پروژه‌ای با این نام پیدا نشد."));
        // Cancel closes the picker, so the call returns no id.
        QTest::mouseClick(child<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
    });
    const std::optional<qint64> answer =
        showProjectPickerDialog(&window.widget, QStringLiteral("table"), pickerProjects(),
                                QStringLiteral("پروژه‌ای را که می‌خواهید برایش میلگرد ثبت کنید انتخاب کنید."),
                                QStringLiteral("ورود اطلاعات لیستوفر"));
    QCOMPARE(answer, std::optional<qint64>());
}

void TestSharedKit::pickerTileShowsFactsAndReturnsItsId()
{
    Window window;
    whenDialogShows([&](OverlayDialog* dialog) {
        // The picker's barrier is a little denser than the confirm dialog's: qRound(0.5 * 255)
        // rounds 127.5 up to 128.
        QCOMPARE(dialog->barrierColor().rgba(), qRgba(0x0F, 0x1E, 0x37, qRound(0.5 * 255)));
        QVERIFY(dialog->panel()->width() <= 640 && dialog->panel()->height() <= 660);
        const QList<QAbstractButton*> tiles =
            dialog->findChildren<QAbstractButton*>(QStringLiteral("projectTile"));
        QCOMPARE(tiles.size(), 5);
        const auto chips = [](QWidget* tile) {
            QStringList texts;
            for (QLabel* chip : tile->findChildren<QLabel*>(QStringLiteral("chip")))
                texts.append(chip->text());
            return texts;
        };
        // Chips run employer, row count, weight, age. A weight of 3450.0 shows as 3.45 tonnes and
        // 18250.5 as 18.25, so weights are divided by 1000 and shown with two decimals. Ages of 0
        // and 45 days show as today and one month.
        QCOMPARE(chips(tiles[0]), (QStringList{QStringLiteral("شرکت نیک سازان"), QStringLiteral("۱۲ ردیف"),
                                               QStringLiteral("۳٫۴۵ تن"), QStringLiteral("امروز")}));
        QCOMPARE(chips(tiles[2]), (QStringList{QStringLiteral("آقای کریمی"), QStringLiteral("۲۴۰ ردیف"),
                                               QStringLiteral("۱۸٫۲۵ تن"), QStringLiteral("۱ ماه قبل")}));
        // A blank employer gets no chip.
        QCOMPARE(chips(tiles[4]), (QStringList{QStringLiteral("۱ ردیف"), QStringLiteral("۰٫۰۱ تن"),
                                               QStringLiteral("۱ سال قبل")}));
        // The long name stays on one line, cut with an ellipsis.
        auto* name = tiles[4]->findChild<TextBlock*>(QStringLiteral("projectName"));
        // Elided and only one line at the tile's own width, so the long name does not make its
        // tile taller; its weight of 7.0 shows as 0.01 and its age of 400 days as one year.
        QVERIFY(name->isElided());
        QCOMPARE(name->lines(name->width()).size(), 1);

        // Typing hides the other tiles but leaves the list's order alone, so tiles[2] is still id
        // 13, which is the answer.
        typeText(child<QLineEdit>(dialog, "searchField"), QStringLiteral("یاس"));
        QTest::mouseClick(tiles[2], Qt::LeftButton);
    });
    const std::optional<qint64> answer = showProjectPickerDialog(
        &window.widget, QStringLiteral("pdf"), pickerProjects(),
        QStringLiteral("پروژه‌ای را که می‌خواهید گزارش لیستوفر آن را بگیرید انتخاب کنید."),
        QStringLiteral("گزارش‌ها و خروجی PDF"));
    QCOMPARE(answer, std::optional<qint64>(13));
}

// The keys go to whatever has the focus: first the search field, where Up and Down move the current
// tile and Enter opens it; Tab goes on to the tiles, where Enter and Space open the focused one.
void TestSharedKit::pickerKeyboard_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<qint64>("chosen"); // 0: nothing

    QTest::newRow("Enter opens the first") << QStringList{"Return"} << qint64(11);
    QTest::newRow("keypad Enter") << QStringList{"Enter"} << qint64(11);
    QTest::newRow("Down, Enter") << QStringList{"Down", "Return"} << qint64(12);
    QTest::newRow("Down twice, Up, Enter") << QStringList{"Down", "Down", "Up", "Return"} << qint64(12);
    QTest::newRow("Up at the top stays") << QStringList{"Up", "Return"} << qint64(11);
    // Six Downs over five tiles stop at the last one, id 15.
    QTest::newRow("Down past the end stays")
        << QStringList{"Down", "Down", "Down", "Down", "Down", "Down", "Return"} << qint64(15);
    QTest::newRow("search, then Enter") << QStringList{"type:یاس", "Return"} << qint64(13);
    // The letter is in neither field of id 12, so Down from 11 skips the hidden tile and lands on
    // 13.
    QTest::newRow("Down skips hidden tiles") << QStringList{"type:ک", "Down", "Return"} << qint64(13);
    QTest::newRow("Tab, Space") << QStringList{"Tab", "Space"} << qint64(11);
    QTest::newRow("Tab, Down, Enter") << QStringList{"Tab", "Down", "Return"} << qint64(12);
    QTest::newRow("Tab, Down, Space") << QStringList{"Tab", "Down", "Space"} << qint64(12);
    // Return with nothing shown chooses nothing, and escape then closes without an answer.
    QTest::newRow("nothing found, Enter, Escape")
        << QStringList{"type:بیمارستان", "Return", "Escape"} << qint64(0);
}

void TestSharedKit::pickerKeyboard()
{
    QFETCH(QStringList, keys);
    QFETCH(qint64, chosen);

    Window window;
    whenDialogShows([&](OverlayDialog* dialog) {
        QTRY_VERIFY(child<QLineEdit>(dialog, "searchField")->hasFocus());
        for (const QString& key : keys) {
            // Each key goes to whichever widget has focus, and that widget must stay inside the
            // dialog.
            QWidget* target = QApplication::focusWidget();
            QVERIFY2(target && dialog->isAncestorOf(target), qPrintable(key));
            // The text after "type:" is typed into the focused widget.
            if (key.startsWith(u"type:"))
                typeText(target, key.mid(5));
            else if (key == u"Return")
                QTest::keyClick(target, Qt::Key_Return);
            else if (key == u"Enter")
                QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
            else if (key == u"Down")
                QTest::keyClick(target, Qt::Key_Down);
            else if (key == u"Up")
                QTest::keyClick(target, Qt::Key_Up);
            else if (key == u"Tab")
                QTest::keyClick(target, Qt::Key_Tab);
            else if (key == u"Space")
                QTest::keyClick(target, Qt::Key_Space);
            else if (key == u"Escape")
                QTest::keyClick(target, Qt::Key_Escape);
            // A key that chose a tile closes the dialog, and the remaining keys are skipped.
            if (!dialog->isVisible())
                return;
        }
        // Still open after every key: nothing was chosen by them.
        QCOMPARE(chosen, qint64(0));
        // Rejecting lets the show call return so its empty answer can be compared.
        dialog->reject();
    });
    const std::optional<qint64> answer =
        showProjectPickerDialog(&window.widget, QStringLiteral("table"), pickerProjects(),
                                QStringLiteral("پروژه‌ای را که می‌خواهید برایش میلگرد ثبت کنید انتخاب "
                                               "کنید."),
                                QStringLiteral("ورود اطلاعات لیستوفر"));
    // A row value of 0 expects the empty optional the picker returns on escape or reject.
    QCOMPARE(answer, chosen ? std::optional<qint64>(chosen) : std::optional<qint64>());
}

// The tile that Enter would open shows it: its frame is drawn apart from the others, and the mark
// follows the keys.
void TestSharedKit::pickerMarksTheCurrentTile()
{
    Window window;
    whenDialogShows([&](OverlayDialog* dialog) {
        auto* search = child<QLineEdit>(dialog, "searchField");
        QTRY_VERIFY(search->hasFocus());
        const QList<QAbstractButton*> tiles =
            dialog->findChildren<QAbstractButton*>(QStringLiteral("projectTile"));
        QCOMPARE(tiles.size(), 5);
        // Collects the ids of tiles whose current property is set; each check below expects
        // exactly one.
        const auto current = [&] {
            QList<qint64> ids;
            for (QAbstractButton* tile : tiles) {
                if (tile->property("current").toBool())
                    ids << tile->property("projectId").toLongLong();
            }
            return ids;
        };
        QCOMPARE(current(), QList<qint64>{11});
        // Tiles 11 and 12 are drawn alike but for the mark: their left edge is the same white.
        const QImage marked = tiles[0]->grab().toImage();
        const QImage plain = tiles[1]->grab().toImage();
        // A pixel one in from the left edge at mid height differs between the marked tile and an
        // unmarked tile drawn alike, so it serves as the mark's fingerprint.
        const QPoint edge(1, marked.height() / 2);
        QVERIFY(marked.pixelColor(edge) != plain.pixelColor(edge));

        QTest::keyClick(search, Qt::Key_Down);
        QCOMPARE(current(), QList<qint64>{12});
        // After Down the first tile's edge matches the plain one and the second's the marked one,
        // so the mark moved rather than being added.
        QCOMPARE(tiles[0]->grab().toImage().pixelColor(edge), plain.pixelColor(edge));
        QCOMPARE(tiles[1]->grab().toImage().pixelColor(edge), marked.pixelColor(edge));

        QTest::keyClick(search, Qt::Key_Tab);
        // Tab gives focus to the first tile and the mark follows focus back to 11; Down on a tile
        // then moves both focus and mark.
        QCOMPARE(QApplication::focusWidget(), tiles[0]);
        QCOMPARE(current(), QList<qint64>{11});
        QTest::keyClick(tiles[0], Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), tiles[1]);
        QCOMPARE(current(), QList<qint64>{12});

        // A search starts again at its first match.
        search->setFocus();
        // Typing into the search resets the mark to its first match, 13, not to the tile it was
        // on.
        typeText(search, QStringLiteral("مجتمع"));
        QCOMPARE(current(), QList<qint64>{13});
        // Rejecting lets the show call below return.
        dialog->reject();
    });
    showProjectPickerDialog(&window.widget, QStringLiteral("table"), pickerProjects(),
                            QStringLiteral("زیرعنوان"), QStringLiteral("ورود اطلاعات لیستوفر"));
}

// --- notices ---------------------------------------------------------------------------------------

void TestSharedKit::toastClosesByItselfOnlyWithoutAction()
{
    // Two windows, two hosts: each shows its own notice.
    Window plain;
    Window withAction;
    int undone = 0;
    // A toast with no action lasts 2800 ms and closes by itself; one with an action gets 9000 ms
    // and is persistent.
    showWorkspaceToast(&plain.widget, QStringLiteral("پروژه ذخیره شد"));
    showWorkspaceToast(&withAction.widget, QStringLiteral("پروژه حذف شد"), QStringLiteral("بازگردانی"),
                       [&] { ++undone; });
    NoticeHost* plainHost = NoticeHost::find(&plain.widget);
    NoticeHost* actionHost = NoticeHost::find(&withAction.widget);
    QVERIFY(plainHost && actionHost && plainHost != actionHost);
    QCOMPARE(plainHost->currentDurationMs(), 2800);
    QVERIFY(!plainHost->isPersistent());
    QCOMPARE(actionHost->currentDurationMs(), 9000);
    QVERIFY(actionHost->isPersistent());

    // At 2300 ms the plain toast is still up and within 2000 ms more it is gone; a further second
    // later, past the plain toast's 2800, the persistent one still stands.
    QTest::qWait(2300);
    QVERIFY(plainHost->current());
    QTRY_VERIFY_WITH_TIMEOUT(!plainHost->current(), 2000);
    QTest::qWait(1000);
    QVERIFY(actionHost->current()); // persistent: still there past any short time-out
    QCOMPARE(actionHost->currentMessage(), QStringLiteral("پروژه حذف شد"));

    auto* action = actionHost->current()->findChild<QPushButton*>(QStringLiteral("noticeAction"));
    QCOMPARE(action->text(), QStringLiteral("بازگردانی"));
    // Clicking the action runs its callback once and closes the notice.
    QTest::mouseClick(action, Qt::LeftButton);
    QCOMPARE(undone, 1);
    QVERIFY(!actionHost->current());
}

void TestSharedKit::newNoticeReplacesCurrent_data()
{
    QTest::addColumn<QString>("first");  // "toast", "action toast", "feedback"
    QTest::addColumn<QString>("second"); // the same kinds

    QTest::newRow("toast, then feedback") << "toast"
                                          << "feedback";
    QTest::newRow("feedback, then toast") << "feedback"
                                          << "toast";
    QTest::newRow("persistent toast, then toast") << "action toast"
                                                  << "toast";
    QTest::newRow("feedback, then feedback") << "feedback"
                                             << "feedback";
}

void TestSharedKit::newNoticeReplacesCurrent()
{
    QFETCH(QString, first);
    QFETCH(QString, second);

    Window window;
    // Shows one notice of the given kind; the action toast gets an empty callback.
    const auto show = [&](const QString& kind, const QString& message) {
        if (kind == QLatin1String("toast"))
            showWorkspaceToast(&window.widget, message);
        else if (kind == QLatin1String("action toast"))
            showWorkspaceToast(&window.widget, message, QStringLiteral("مشاهده"), [] {});
        else
            KelvaraFeedback::show(&window.widget, message, KelvaraFeedbackType::warning);
    };
    show(first, QStringLiteral("پیام اول"));
    NoticeHost* host = NoticeHost::find(&window.widget);
    // QPointer is used because the replaced notice is deleted later.
    QPointer<QWidget> old = host->current();
    QVERIFY(old && old->isVisible());

    show(second, QStringLiteral("پیام دوم"));
    QVERIFY(!old || !old->isVisible()); // gone at once, not after its time
    QCOMPARE(host->currentMessage(), QStringLiteral("پیام دوم"));
    // The replaced notice is hidden at once but deleted only after events run, hence QTRY until
    // the pointer is null.
    QTRY_VERIFY(old.isNull());
    int visible = 0;
    // Only direct children of the window count, and exactly one may stay visible after the
    // replacement.
    for (QWidget* w : window.widget.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        visible += w->isVisible() ? 1 : 0;
    QCOMPARE(visible, 1);
    // The replacement runs on its own clock: a short notice is not persistent.
    QVERIFY(!host->isPersistent());
}

void TestSharedKit::feedbackFloatsInTypeColour_data()
{
    QTest::addColumn<KelvaraFeedbackType>("type");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("success") << KelvaraFeedbackType::success << QColor(0x17, 0x8B, 0x61);
    QTest::newRow("info") << KelvaraFeedbackType::info << QColor(0x17, 0x69, 0xAA);
    QTest::newRow("warning") << KelvaraFeedbackType::warning << QColor(0xB6, 0x6A, 0x09);
    QTest::newRow("error") << KelvaraFeedbackType::error << QColor(0xC7, 0x44, 0x52);
}

void TestSharedKit::feedbackFloatsInTypeColour()
{
    QFETCH(KelvaraFeedbackType, type);
    QFETCH(QColor, colour);

    Window window({900, 600});
    const QString message = QStringLiteral("پرونده پشتیبان ساخته شد و در پوشه کلوارا قرار گرفت.");
    KelvaraFeedback::show(&window.widget, message, type);
    NoticeHost* host = NoticeHost::find(&window.widget);
    QWidget* notice = host->current();
    QVERIFY(notice);
    // Feedback lasts 3000 ms and is not persistent in each of the four type rows.
    QCOMPARE(host->currentDurationMs(), 3000);
    QVERIFY(!host->isPersistent());
    QCOMPARE(host->currentMessage(), message);
    // Bottom centre with 14 at the sides and 16 below, at least 60 high.
    QCOMPARE(notice->geometry().left(), 14);
    // QRect::right() is left + width - 1, so width - right - 1 is the gap on the right: in the 900
    // wide window, 14 on each side leaves the notice 872 wide.
    QCOMPARE(window.widget.width() - notice->geometry().right() - 1, 14);
    // The same arithmetic with bottom() gives the 16 gap below.
    QCOMPARE(window.widget.height() - notice->geometry().bottom() - 1, 16);
    QVERIFY(notice->height() >= 60);

    const QImage shot = window.widget.grab(notice->geometry()).toImage();
    // A pixel 4 down at the notice's middle has the type's colour exactly.
    QCOMPARE(shot.pixelColor(shot.width() / 2, 4), colour);
    // The icon tile sits at the start of the line: the right side, reading right to left.
    auto* icon = notice->findChild<QWidget*>(QStringLiteral("feedbackIcon"));
    QVERIFY(icon->geometry().center().x() > notice->width() / 2);

    // A long message is cut after four lines.
    KelvaraFeedback::show(&window.widget, QString(message + QLatin1Char(' ')).repeated(12), type);
    // Twelve copies of the message need more than four lines, so the text stops at four and
    // reports itself elided.
    auto* text = host->current()->findChild<TextBlock*>(QStringLiteral("noticeMessage"));
    QCOMPARE(text->lines(text->width()).size(), 4);
    QVERIFY(text->isElided());
}

// --- icons and logo --------------------------------------------------------------------------------

void TestSharedKit::iconsRenderInTheirColour_data()
{
    QTest::addColumn<QString>("name");
    // One row per name from AppIcon::names, so a newly added icon is checked with no edit to this
    // test.
    for (const QString& name : AppIcon::names())
        QTest::newRow(qPrintable(name)) << name;
}

void TestSharedKit::iconsRenderInTheirColour()
{
    QFETCH(QString, name);
    const QColor colour(0x0D, 0x47, 0xA1, 0x80); // the alpha is dropped
    const QImage image = AppIcon::pixmap(name, 48, colour).toImage();
    QCOMPARE(image.size(), QSize(48, 48));
    // More than 20 pixels with alpha above 40 shows the icon drew something.
    QVERIFY2(inkPixels(image, image.rect()) > 20, "the icon draws nothing");
    // Fully covered pixels carry the colour itself.
    QVERIFY(pixelsNear(image.convertToFormat(QImage::Format_RGB32), image.rect(), QColor(0x0D, 0x47, 0xA1),
                       6) > 0);
    // The SVG carries the colour as lowercase #rrggbb with no alpha part.
    QVERIFY(AppIcon::svgText(name, colour).contains(QLatin1String("\"#0d47a1\"")));
}

void TestSharedKit::unknownIconIsEmptyAndFlipMirrors()
{
    // An unknown name still yields a pixmap of the requested size, only fully transparent.
    const QImage unknown = AppIcon::pixmap(QStringLiteral("tree"), 32, Qt::black).toImage();
    QCOMPARE(unknown.size(), QSize(32, 32));
    QCOMPARE(inkPixels(unknown, unknown.rect()), 0);
    QVERIFY(!AppIcon::has(QStringLiteral("tree")));

    // The arrow points right; flipped, it points left, pixel for pixel its mirror image.
    const QImage plain = AppIcon::pixmap(QStringLiteral("arrow"), 40, Qt::black).toImage();
    const QImage flipped = AppIcon::pixmap(QStringLiteral("arrow"), 40, Qt::black, true).toImage();
    // Halves 20 pixels wide: the side the arrow points to holds more ink.
    const QRect left(0, 0, 20, 40);
    const QRect right(20, 0, 20, 40);
    QVERIFY(inkPixels(plain, right) > inkPixels(plain, left));
    QVERIFY(inkPixels(flipped, left) > inkPixels(flipped, right));
    // mirrored(true, false) flips horizontally. Fewer than 8 of the 1600 pixels may differ in
    // alpha by more than 24, which leaves room for antialiasing.
    const QImage mirrored = plain.mirrored(true, false);
    int differing = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            differing += qAbs(qAlpha(mirrored.pixel(x, y)) - qAlpha(flipped.pixel(x, y))) > 24 ? 1 : 0;
    QVERIFY2(differing < 8, qPrintable(QString::number(differing)));
}

void TestSharedKit::logoShowsPictureOrMonogram()
{
    // The navy of the monogram and the blue of the picture both count as "blue" here (the light
    // tile does not); the picture fills most of the tile, the two letters only a little of it.
    const auto blueShare = [](DepthLogo* logo) {
        // Each logo is put into its own 300 by 300 stage, grabbed, measured and taken out again.
        QWidget stage;
        stage.resize(300, 300);
        logo->setParent(&stage);
        logo->move(45, 30);
        stage.show();
        // QVERIFY returns void on failure, which the double-returning lambda cannot do, so it runs
        // inside a lambda of its own.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(&stage)); }();
        const QImage shot = stage.grab().toImage();
        int count = 0;
        const QRect tile = logo->geometry();
        for (int y = tile.top(); y <= tile.bottom(); ++y)
            for (int x = tile.left(); x <= tile.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // A pixel counts as blue when its blue exceeds its red by more than 60.
                count += (c.blue() - c.red() > 60) ? 1 : 0;
            }
        // Detaching before the stage goes out of scope keeps the stage from deleting a logo that
        // lives on the test's stack.
        logo->setParent(nullptr);
        return double(count) / (tile.width() * tile.height());
    };

    DepthLogo withPicture(210, false);
    QVERIFY(!withPicture.usesMonogram());
    // The picture fills most of the tile: more than 35 percent of it is blue.
    QVERIFY(blueShare(&withPicture) > 0.35);

    DepthLogo missing(210, false);
    // A picture path that does not exist switches the logo to its monogram.
    missing.setPictureFile(QStringLiteral(KELVARA_BIN_DIR "/data/assets/images/no-such-picture.png"));
    QVERIFY(missing.usesMonogram());
    const double letters = blueShare(&missing);
    // The two letters cover between 1 and 20 percent of the tile.
    QVERIFY2(letters > 0.01 && letters < 0.2, qPrintable(QString::number(letters)));
}

void TestSharedKit::logoHoverAndShine_data()
{
    QTest::addColumn<bool>("animated");
    QTest::newRow("animated logo") << true;
    QTest::newRow("brand logo") << false;
}

void TestSharedKit::logoHoverAndShine()
{
    QFETCH(bool, animated);

    QWidget stage;
    stage.resize(200, 200);
    // Both logo kinds go through one pointer type, so DesktopBrandLogo answers the same shine and
    // hover calls checked below.
    auto* logo = animated ? new DepthLogo(80, true, &stage) : new DesktopBrandLogo(80, &stage);
    logo->move(60, 60);
    // Nothing runs before the logo is shown, and after showing only the animated one starts its
    // timers.
    QVERIFY(!logo->shineTimersActive());
    stage.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stage));
    QCOMPARE(logo->shineTimersActive(), animated);

    // Enter and leave are sent straight to the logo, so hover is tested without moving the real
    // cursor; the scale eases to 1.06 and back to 1.0 within a second for both kinds.
    QEnterEvent enter(QPointF(10, 10), QPointF(70, 70), logo->mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(logo, &enter);
    QCOMPARE(logo->isShining(), animated);
    QTRY_COMPARE_WITH_TIMEOUT(logo->hoverScale(), 1.06, 1000);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(logo, &leave);
    QTRY_COMPARE_WITH_TIMEOUT(logo->hoverScale(), 1.0, 1000);

    // Off screen nothing waits or runs.
    logo->hide();
    QVERIFY(!logo->shineTimersActive());
    QVERIFY(!logo->isShining());
    logo->show();
    QCOMPARE(logo->shineTimersActive(), animated);
}

// --- page frame ------------------------------------------------------------------------------------

void TestSharedKit::pageFrameBackButton_data()
{
    QTest::addColumn<bool>("withHandler");
    QTest::newRow("pops the navigator") << false;
    QTest::newRow("runs onBack instead") << true;
}

void TestSharedKit::pageFrameBackButton()
{
    QFETCH(bool, withHandler);

    // The navigator starts with its own root widget, so pushing the frame gives depth 2.
    Navigator navigator(new QWidget);
    navigator.setLayoutDirection(Qt::RightToLeft);
    navigator.resize(1000, 700);
    int handled = 0;
    auto* body = new DesktopPanel(new QLabel(QStringLiteral("محتوا")), 20);
    // QPointer is used because a pop deletes the frame.
    QPointer<DesktopPageFrame> frame = new DesktopPageFrame(
        QStringLiteral("پروژه‌ها / برج کیان"), QStringLiteral("ساختار پروژه"),
        QStringLiteral("بخش‌ها و زیرشاخه‌های پروژه"), body, {},
        withHandler ? std::function<void()>([&] { ++handled; }) : std::function<void()>());
    navigator.push(frame);
    navigator.show();
    QVERIFY(QTest::qWaitForWindowExposed(&navigator));

    QAbstractButton* back = frame->backButton();
    QCOMPARE(back->toolTip(), QStringLiteral("بازگشت"));
    QCOMPARE(back->size(), QSize(42, 42));
    // Fixed sizes: a 42 by 42 back button and a header 76 high.
    QCOMPARE(frame->findChild<QWidget*>(QStringLiteral("pageHeader"))->height(), 76);
    // Reading order from the right: back button first, then the 46 logo.
    auto* logo = frame->findChild<DesktopBrandLogo*>();
    QCOMPARE(logo->logoSize(), 46);
    // The back button's left edge is right of the logo's, so in right-to-left it comes first.
    QVERIFY(back->mapTo(frame, QPoint(0, 0)).x() > logo->mapTo(frame, QPoint(0, 0)).x());

    QTest::mouseClick(back, Qt::LeftButton);
    // With onBack set, the click runs it once and both routes stay; without it, the frame is
    // popped and then deleted.
    if (withHandler) {
        QCOMPARE(handled, 1);
        QCOMPARE(navigator.depth(), 2);
    } else {
        QCOMPARE(navigator.depth(), 1);
        QTRY_VERIFY(frame.isNull());
        // On the first route there is nothing to go back to.
        DesktopPageFrame first(QString(), QStringLiteral("خانه"), nullptr);
        // This frame belongs to no navigator, and its goBack leaves the navigator above at depth
        // 1.
        first.goBack();
        QCOMPARE(navigator.depth(), 1);
    }
}

void TestSharedKit::pageFrameHidesBackOnTheFirstRoute()
{
    auto* home = new DesktopPageFrame(QString(), QStringLiteral("خانه"), nullptr);
    Navigator navigator(home);
    navigator.resize(900, 600);
    navigator.show();
    QVERIFY(QTest::qWaitForWindowExposed(&navigator));
    // As the only route, the home frame hides its back button; a pushed frame shows its own once
    // the push takes effect, hence QTRY.
    QVERIFY(!home->backButton()->isVisible());

    auto* pushed = new DesktopPageFrame(QStringLiteral("خانه"), QStringLiteral("پروژه"), nullptr);
    navigator.push(pushed);
    QTRY_VERIFY(pushed->backButton()->isVisible());

    // A frame with its own back command always offers it.
    home->setOnBack([] {});
    // isHidden checks the button's own hidden flag, which setOnBack clears even on the first
    // route.
    QVERIFY(!home->backButton()->isHidden());
}

// --- pictures for a visual check -------------------------------------------------------------------

namespace {

// The window with a dialog over it, as the user sees it.
QImage composite(QWidget* window, OverlayDialog* dialog)
{
    // Subtracting the window's position puts the dialog's grab at its place within the window
    // image.
    QImage image = window->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.drawPixmap(dialog->geometry().topLeft() - window->geometry().topLeft(), dialog->grab());
    return image;
}

// A filled page frame used only as the backdrop for the pictures: a text panel as content and one
// button marked primary.
QWidget* samplePage()
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(28, 24, 28, 24);
    auto* text = new QLabel(QStringLiteral("فهرست بخش‌های پروژه و ردیف‌های میلگرد در این قسمت دیده می‌شود."));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(new DesktopPanel(text, 22));
    layout->addStretch(1);
    auto* add = new QPushButton(QStringLiteral("افزودن بخش"));
    add->setProperty("primary", true);
    return new DesktopPageFrame(
        QStringLiteral("پروژه‌ها / برج کیان"), QStringLiteral("ساختار پروژه برج کیان"),
        QStringLiteral("بخش‌ها، طبقات و اجزای پروژه را بسازید و میلگردهای هر بخش را وارد کنید."), content,
        {add});
}

} // namespace

void TestSharedKit::screenshots()
{
    const QString dir = qEnvironmentVariable("KELVARA_SHOTS_DIR");
    // Without the directory the test skips, so ordinary runs write no files.
    if (dir.isEmpty())
        QSKIP("set KELVARA_SHOTS_DIR to write the pictures");
    QDir().mkpath(dir);
    // A failed save fails the test.
    const auto save = [&](const QImage& image, const QString& name) {
        QVERIFY(image.save(QDir(dir).filePath(name + QStringLiteral(".png"))));
    };

    QWidget window;
    // A right-to-left window holding the sample page, which sits behind every dialog and notice
    // picture.
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(1100, 760);
    auto* windowLayout = new QVBoxLayout(&window);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->addWidget(samplePage());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(100);
    save(window.grab().toImage(), QStringLiteral("page-frame"));

    const auto shoot = [&](const QString& name, const std::function<void(OverlayDialog*)>& before = {}) {
        // name and before are copied into the callback because it runs later, when the dialog
        // opens, after shoot has returned and its reference parameters may be gone.
        whenDialogShows([&, name, before](OverlayDialog* dialog) {
            if (before)
                before(dialog);
            // The wait lets the dialog finish painting before the grab; rejecting then lets the
            // show call return.
            QTest::qWait(200);
            save(composite(&window, dialog), name);
            dialog->reject();
        });
    };
    shoot(QStringLiteral("dialog-choice"));
    showDesktopChoiceDialog<bool>(&window, kCopyTitle, kCopySubtitle, copyChoices());
    shoot(QStringLiteral("dialog-text"));
    showDesktopTextDialog(&window, QStringLiteral("ایجاد کپی"), QStringLiteral("برج کیان - کپی"));
    shoot(QStringLiteral("dialog-confirm"));
    showWorkspaceConfirmDialog(&window, QStringLiteral("حذف"),
                               QStringLiteral("پروژه «برج کیان» با همه بخش‌ها و ردیف‌های میلگرد حذف می‌شود.\n"
                                              "این کار برگشت ندارد."),
                               QStringLiteral("حذف پروژه"));
    const QString pickerSubtitle =
        QStringLiteral("پروژه‌ای را که می‌خواهید گزارش لیستوفر آن را بگیرید انتخاب کنید.");
    shoot(QStringLiteral("dialog-picker"), [](OverlayDialog* dialog) {
        QList<QAbstractButton*> tiles = dialog->findChildren<QAbstractButton*>(QStringLiteral("projectTile"));
        // An enter event on the second tile gives the picture its hover look.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(tiles[1], &enter);
    });
    showProjectPickerDialog(&window, QStringLiteral("pdf"), pickerProjects(), pickerSubtitle,
                            QStringLiteral("گزارش‌ها و خروجی PDF"));
    shoot(QStringLiteral("dialog-picker-empty"), [](OverlayDialog* dialog) {
        typeText(dialog->findChild<QLineEdit*>(QStringLiteral("searchField")), QStringLiteral("بیمارستان"));
    });
    showProjectPickerDialog(&window, QStringLiteral("table"), pickerProjects(), pickerSubtitle,
                            QStringLiteral("ورود اطلاعات لیستوفر"));

    showWorkspaceToast(&window, QStringLiteral("پروژه «برج کیان» حذف شد."), QStringLiteral("بازگردانی"),
                       [] {});
    QTest::qWait(50);
    save(window.grab().toImage(), QStringLiteral("notice-toast"));
    showWorkspaceToast(&window, QStringLiteral("نسخه پشتیبان ذخیره شد."));
    QTest::qWait(50);
    save(window.grab().toImage(), QStringLiteral("notice-toast-plain"));
    const QList<QPair<KelvaraFeedbackType, QString>> feedback{
        {KelvaraFeedbackType::success, QStringLiteral("success")},
        {KelvaraFeedbackType::info, QStringLiteral("info")},
        {KelvaraFeedbackType::warning, QStringLiteral("warning")},
        {KelvaraFeedbackType::error, QStringLiteral("error")}};
    for (const auto& [type, name] : feedback) {
        // The error message is repeated five times to show how a long message is cut.
        KelvaraFeedback::show(
            &window,
            type == KelvaraFeedbackType::error
                ? QStringLiteral("ذخیره انجام نشد: تعداد باید بیشتر از صفر باشد. ").repeated(5)
                : QStringLiteral("اطلاعات ۱۲ ردیف میلگرد ذخیره شد."),
            type);
        QTest::qWait(50);
        // Only the bottom 200 pixels, where feedback sits.
        save(window.grab(QRect(0, window.height() - 200, window.width(), 200)).toImage(),
             QStringLiteral("notice-feedback-") + name);
        // The text side at three times the size, to check the shaping and the cut.
        const QRect textSide =
            NoticeHost::find(&window)->current()->geometry().adjusted(window.width() / 2, 0, 0, 0);
        // adjusted moves the left edge right by half the window: if the notice starts at 14 in the
        // 1100 wide window, the crop starts at 564 and runs to the notice's right edge, then is
        // scaled threefold.
        save(window.grab(textSide).toImage().scaled(textSide.size() * 3),
             QStringLiteral("zoom-feedback-") + name);
    }
    // The last notice is dismissed explicitly instead of waiting out its time.
    NoticeHost::find(&window)->dismiss();

    QWidget logos;
    logos.setLayoutDirection(Qt::RightToLeft);
    QPalette palette = logos.palette();
    palette.setColor(QPalette::Window, KelvaraTheme::argb(0xFFF4F7FB));
    logos.setPalette(palette);
    logos.setAutoFillBackground(true);
    logos.resize(620, 360);
    // A large animated logo, a monogram-sized logo and two small brand logos, one of each pair
    // with its picture file cleared.
    auto* big = new DepthLogo(210, true, &logos);
    big->move(330, 50);
    auto* monogram = new DepthLogo(120, false, &logos);
    monogram->setPictureFile(QString());
    monogram->move(150, 50);
    auto* small = new DesktopBrandLogo(46, &logos);
    small->move(60, 60);
    auto* small2 = new DesktopBrandLogo(46, &logos);
    small2->setPictureFile(QString());
    small2->move(60, 160);
    logos.show();
    QVERIFY(QTest::qWaitForWindowExposed(&logos));
    QTest::qWait(50);
    save(logos.grab().toImage(), QStringLiteral("logos"));
    // shine is called directly, and the 700 ms wait lets it show before the grab.
    big->shine();
    QTest::qWait(700);
    save(logos.grab().toImage(), QStringLiteral("logos-shine"));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(small, &enter);
    QTest::qWait(400);
    save(logos.grab().toImage(), QStringLiteral("logos-hover"));

    const QStringList names = AppIcon::names() + QStringList{QStringLiteral("unknown")};
    // Six cells of 90 by 110 per row inside a 20 margin on each side, with the row count rounded
    // up: 13 names give (13 + 5) / 6 = 3 rows, a sheet of 580 by 370.
    QImage sheet(40 + 90 * 6, 40 + 110 * ((names.size() + 5) / 6), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    {
        QPainter painter(&sheet);
        painter.setFont(KelvaraFonts::text(12));
        for (int i = 0; i < names.size(); ++i) {
            const QPoint at(20 + 90 * (i % 6), 20 + 110 * (i / 6));
            // The 48 icon sits at 17 = (82 - 48) / 2 and the flipped 24 one at 29 = (82 - 24) / 2,
            // both centred over the 82 wide label.
            painter.drawPixmap(at + QPoint(17, 0),
                               AppIcon::pixmap(names[i], 48, KelvaraTheme::argb(0xFF0D47A1)));
            painter.drawPixmap(at + QPoint(29, 52),
                               AppIcon::pixmap(names[i], 24, KelvaraTheme::argb(0xFFC62828), true));
            painter.setPen(Qt::black);
            painter.drawText(QRect(at.x(), at.y() + 78, 82, 20), Qt::AlignCenter, names[i]);
        }
    }
    save(sheet, QStringLiteral("icons"));
}

QTEST_MAIN(TestSharedKit)
#include "tst_sharedkit.moc"
