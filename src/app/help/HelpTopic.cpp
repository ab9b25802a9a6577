/*
 * Holds the fixed help topics, filters them by search text and paints each topic's icon. all
 * builds the list once as a function-local static. visible returns the whole list for a blank
 * query, or else the topics whose title, body, steps or notes contain the trimmed query. paintIcon
 * sends four icon keys to the shared AppSymbol set and draws the rest from inline SVG path
 * fragments through LineIcon and QSvgRenderer.
 */
#include "app/help/HelpTopic.h"

#include "app/widgets/AppIcon.h"
#include "app/widgets/LineIcon.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>

namespace kelvara {

// The test is a case-sensitive substring search over the title, the body, each step and each note,
// and stops at the first hit. Persian has no case, but a Latin query such as pdf does not match
// the text PDF.
bool HelpTopic::matches(const QString& query) const
{
    const auto has = [&](const QString& text) { return text.contains(query, Qt::CaseSensitive); };
    return has(title) || has(body) || std::any_of(steps.begin(), steps.end(), has) ||
           std::any_of(notes.begin(), notes.end(), has);
}

// The list is built on the first call and the same instance is returned after that. Each entry
// gives, in order: the title, the icon key that paintIcon looks up, the body, the steps and the
// notes. An empty brace pair means a topic has no notes.
const QList<HelpTopic>& HelpTopic::all()
{
    // One text per line, as the manual reads; the formatter would cut the Persian lines mid-word.
    // clang-format off
    static const QList<HelpTopic> topics = {
        {
            QStringLiteral("آشنایی با میز کار"),
            QStringLiteral("dashboard"),
            QStringLiteral("کلوارا برای ثبت لیست میلگرد پروژه‌ها، محاسبهٔ خودکار طول و وزن و تهیهٔ خروجی PDF ساخته شده است. میز کار صفحهٔ اصلی برنامه است و از آنجا به همهٔ بخش‌ها می‌رسید."),
            {QStringLiteral("منوی سمت راست: میز کار، پروژه‌ها، ورود اطلاعات لیستوفر، گزارش‌ها، ورود و خروج فایل، پشتیبان‌گیری و بازیابی، و راهنما."),
             QStringLiteral("دکمهٔ «پروژه جدید» و کادر جست‌وجو در بالای میز کار هستند."),
             QStringLiteral("در بخش «پروژه‌های اخیر» روی هر پروژه کلیک کنید تا باز شود.")},
            {},
        },
        {
            QStringLiteral("ساخت پروژه جدید"),
            QStringLiteral("folder-plus"),
            QStringLiteral("هر کار با یک پروژه شروع می‌شود. فقط نام پروژه اجباری است و بقیهٔ اطلاعات قرارداد را می‌توانید بعداً هم ویرایش کنید."),
            {QStringLiteral("روی «پروژه جدید» در میز کار کلیک کنید."),
             QStringLiteral("نام پروژه را بنویسید و در صورت نیاز کارفرما، مشاور، پیمانکار، ناظر مقیم، شمارهٔ قرارداد و تاریخ قرارداد را وارد کنید."),
             QStringLiteral("روی «ذخیره و ادامه» کلیک کنید؛ صفحهٔ ساختار پروژه باز می‌شود.")},
            {QStringLiteral("این اطلاعات در سربرگ و بخش امضای خروجی PDF استفاده می‌شوند.")},
        },
        {
            QStringLiteral("ساختار پروژه"),
            QStringLiteral("tree"),
            QStringLiteral("ساختار پروژه را خودتان می‌سازید و محدودیتی در تعداد یا عمق بخش‌ها وجود ندارد؛ مثلاً طبقه، فونداسیون، ستون یا هر ساختار دیگری که به پروژه شما می‌خورد."),
            {QStringLiteral("روی «بخش اصلی» کلیک کنید و نام بخش را بنویسید."),
             QStringLiteral("برای هر بخش می‌توانید «زیرشاخه» اضافه کنید، نام آن را تغییر دهید یا آن را حذف کنید."),
             QStringLiteral("وقتی ساختار آماده شد، «ورود اطلاعات لیستوفر» را بزنید.")},
            {QStringLiteral("نام بخش‌ها را همیشه خودتان تعیین می‌کنید؛ برنامه خودکار نام نمی‌گذارد."),
             QStringLiteral("برای ورود میلگرد باید دست‌کم یک بخش ساخته باشید.")},
        },
        {
            QStringLiteral("ورود اطلاعات لیستوفر"),
            QStringLiteral("table"),
            QStringLiteral("در این صفحه، جدول ردیف‌های میلگرد سمت راست و پنل ویرایش ردیف (محل مصرف، شکل، ابعاد، قطر و تعداد) سمت چپ قرار دارد. طول و وزن هر ردیف همان لحظه محاسبه و در جدول نمایش داده می‌شود."),
            {QStringLiteral("از فهرست بالای صفحه، زیرشاخه‌ای را که می‌خواهید برایش میلگرد ثبت کنید انتخاب کنید."),
             QStringLiteral("روی «ردیف جدید» کلیک کنید."),
             QStringLiteral("در پنل ویرایش، «محل مصرف» را بنویسید و شکل میلگرد را از فهرست انتخاب کنید."),
             QStringLiteral("ابعاد هر قسمت شکل (A، B، C ...) را به سانتی‌متر وارد کنید؛ همین مقدارها روی شکل نوشته می‌شوند."),
             QStringLiteral("قطر میلگرد را به میلی‌متر انتخاب کنید و تعداد را بنویسید."),
             QStringLiteral("طول واحد (متر)، طول کل (متر) و وزن کل (کیلوگرم) خودکار محاسبه می‌شوند."),
             QStringLiteral("در پایان «ثبت اطلاعات میلگرد» را بزنید تا ردیف‌ها ذخیره شوند.")},
            {QStringLiteral("برای ویرایش هر ردیف، روی آن در جدول کلیک کنید."),
             QStringLiteral("طول کل با دو رقم اعشار و بر حسب متر نمایش داده می‌شود؛ وزن از طول کل و قطر محاسبه می‌شود."),
             QStringLiteral("اگر ردیف‌های ذخیره‌نشده دارید و زیرشاخه را عوض کنید، برنامه برای ذخیره یا انصراف از شما تأیید می‌گیرد."),
             QStringLiteral("شکل «سایر میلگردها» نقشه ندارد؛ فقط نام و طول واحد را وارد می‌کنید.")},
        },
        {
            QStringLiteral("خروجی PDF"),
            QStringLiteral("pdf"),
            QStringLiteral("خروجی PDF شامل اطلاعات پروژه، جدول ردیف‌ها با شکل میلگرد و ابعاد روی شکل، خلاصهٔ هر قطر، جمع کل و جای امضا است."),
            {QStringLiteral("از میز کار «گزارش‌ها» را باز کنید یا در صفحهٔ ورود اطلاعات روی «خروجی PDF لیستوفر» کلیک کنید."),
             QStringLiteral("محدودهٔ گزارش را انتخاب کنید: فقط همان بخش، بخش با همهٔ زیرشاخه‌ها، یا کل پروژه."),
             QStringLiteral("پیش‌نمایش را ببینید و سپس چاپ یا ذخیره کنید.")},
            {QStringLiteral("قطر همیشه به میلی‌متر و طول به متر نوشته می‌شود.")},
        },
        {
            QStringLiteral("پشتیبان‌گیری و بازیابی"),
            QStringLiteral("cloud"),
            QStringLiteral("از پروژه‌های مهم فایل پشتیبان (با پسوند kvb) تهیه کنید تا در صورت خرابی یا تعویض کامپیوتر بتوانید آن‌ها را برگردانید یا به کامپیوتر دیگری ببرید."),
            {QStringLiteral("روی «پشتیبان‌گیری و بازیابی» در منوی کناری کلیک کنید و پروژه یا پروژه‌های موردنظر را انتخاب کنید."),
             QStringLiteral("پس از ساخت فایل، پنجرهٔ ذخیرهٔ ویندوز باز می‌شود؛ محل ذخیره را مشخص کنید."),
             QStringLiteral("برای بازیابی، فایل پشتیبان را از پنجرهٔ انتخاب فایل ویندوز انتخاب کنید و دستورهای صفحه را دنبال کنید."),
             QStringLiteral("فایل‌های پشتیبان موجود در برنامه را از «ورود و خروج فایل» ببینید، ذخیره کنید یا حذف کنید.")},
            {QStringLiteral("یک نسخه از فایل پشتیبان را خارج از کامپیوتر (فلش یا فضای ابری) نگه دارید.")},
        },
        {
            QStringLiteral("جست‌وجو و منوی راست‌کلیک"),
            QStringLiteral("mouse"),
            QStringLiteral("برای رسیدن سریع به پروژه از جست‌وجو و برای کار با هر پروژه از منوی راست‌کلیک استفاده کنید."),
            {QStringLiteral("نام پروژه (یا کارفرما یا نام یک بخش) را در کادر جست‌وجوی بالای میز کار بنویسید و پروژه را از فهرست کشویی انتخاب کنید."),
             QStringLiteral("روی هر پروژه راست‌کلیک کنید (یا روی سه‌نقطهٔ کنار آن کلیک کنید)."),
             QStringLiteral("گزینه‌ها: باز کردن پروژه، ویرایش اطلاعات پروژه، کپی با ساختار، کپی با ساختار و اطلاعات میلگرد، و حذف پروژه.")},
            {QStringLiteral("«کپی با ساختار» فقط بخش‌ها را کپی می‌کند؛ «کپی با ساختار و اطلاعات میلگرد» ردیف‌های میلگرد را هم می‌برد."),
             QStringLiteral("حذف پروژه همراه با ساختار و اطلاعات میلگرد آن است و قابل بازگشت نیست.")},
        },

    };
    // clang-format on
    return topics;
}

// Surrounding spaces are trimmed, and a blank query returns every topic. Otherwise topics keep
// their order. For example, " PDF " matches three topics: the dashboard body, the new-project note
// and the PDF topic itself.
QList<HelpTopic> HelpTopic::visible(const QString& searchText)
{
    const QString query = searchText.trimmed();
    if (query.isEmpty())
        return all();
    QList<HelpTopic> result;
    for (const HelpTopic& topic : all()) {
        if (topic.matches(query))
            result.append(topic);
    }
    return result;
}

// Icon keys found in the shared map are renamed to AppSymbol names (dashboard becomes grid) and
// painted by AppSymbol. Every other key takes its SVG fragment from the own map, and an unknown
// key yields an empty fragment.
void HelpTopic::paintIcon(QPainter& painter, const QRectF& target, const QString& icon, const QColor& color)
{
    // The shared set has the dashboard grid, the tree, the table and the PDF page; the others are
    // drawn here in the same style.
    static const QHash<QString, QString> own = {
        {QStringLiteral("folder-plus"),
         QStringLiteral(
             "<path d='M3.5 7.5A2.5 2.5 0 0 1 6 5h4l2 2h6.5A2.5 2.5 0 0 1 21 9.5v7A2.5 2.5 0 0 1 18.5 "
             "19h-13A2.5 2.5 0 0 1 3 16.5v-9z'/><path d='M12 10.5v5M9.5 13h5'/>")},
        {QStringLiteral("cloud"),
         QStringLiteral("<path d='M7 18.5h10.5a4 4 0 0 0 .6-7.95A6 6 0 0 0 6.6 9.1 4.7 4.7 0 0 0 7 18.5z'/>"
                        "<path d='M12 16v-5M9.8 13l2.2-2.2 2.2 2.2'/>")},
        {QStringLiteral("mouse"),
         QStringLiteral(
             "<rect x='6.5' y='3.5' width='11' height='17' rx='5.5'/><path d='M12 3.5v6M6.5 9.5h11'/>")},
    };
    static const QHash<QString, QString> shared = {
        {QStringLiteral("dashboard"), QStringLiteral("grid")},
        {QStringLiteral("tree"), QStringLiteral("tree")},
        {QStringLiteral("table"), QStringLiteral("table")},
        {QStringLiteral("pdf"), QStringLiteral("pdf")},
    };
    if (const auto it = shared.find(icon); it != shared.end()) {
        AppSymbol::paint(painter, target, *it, color);
        return;
    }
    // LineIcon::svg turns the fragment and colour into SVG text, which QSvgRenderer scales into
    // the target rectangle.
    QSvgRenderer renderer(LineIcon::svg(own.value(icon), color).toUtf8());
    renderer.render(&painter, target);
}

} // namespace kelvara
