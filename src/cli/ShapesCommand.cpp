/*
 * Lists every shape of the rebar shape catalog as JSON, giving its id, title and dimension
 * letters. With --png DIR, it first draws each shape to DIR/<id>.png. Each picture stacks a title
 * band, the editor's sketch card and a legend band, all drawn at twice the logical size with the
 * program's own font when it is found. Sample dimensions are given to the letters by position so
 * that every label shows. The JSON listing is printed whether or not pictures were drawn.
 */
#include "cli/CliCommands.h"

#include "core/rebar/RebarShapeCatalog.h"
#include "core/rebar/RebarShapeLayout.h"
#include "core/rebar/RebarShapePainter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>

namespace kelvara::cli {

namespace {

// The picture is 420 by 282 logical units (52 + 190 + 40), which makes 840 by 564 pixels at the
// pixel ratio of 2.
constexpr double kWidth = 420; // logical size of one picture
constexpr double kTitleHeight = 52;
constexpr double kSketchHeight = 190; // the editor's sketch box
constexpr double kLegendHeight = 40;
constexpr double kPixelRatio = 2; // pictures are drawn at twice the logical size

// Values that make every label visible, one with decimals.
double sampleValue(int letterIndex)
{
    // Values are chosen by letter position and wrap around: the tenth letter (index 9) gets 30
    // again. 12.5 is there so that formatting with decimals shows up.
    static const double samples[] = {30, 120, 45, 60, 12.5, 20, 35, 50, 15};
    return samples[letterIndex % std::size(samples)];
}

// Loads the program's fonts from the assets beside the tool; returns the text family, or an empty
// text (the default font) when they are missing.
QString loadFonts(std::ostream& err)
{
    // The folder is found from the executable's directory, not from the working directory.
    const QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets/fonts"));
    // Only .ttf files are read, in name order.
    const QStringList files = dir.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
    QStringList families;
    // A file that fails to load adds no family to the list.
    for (const QString& file : files)
        families +=
            QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(dir.filePath(file)));
    // All files found stay registered, but only this one family is returned for the pictures.
    if (families.contains(QStringLiteral("Vazirmatn")))
        return QStringLiteral("Vazirmatn");
    err << "kelvara: no fonts in " << QDir::toNativeSeparators(dir.path()).toStdString()
        << "; the pictures use a fallback font\n";
    return {};
}

QImage render(const RebarShapeDefinition& definition, const RebarShapeValues& values, const QString& family)
{
    const QSizeF size(kWidth, kTitleHeight + kSketchHeight + kLegendHeight);
    // The image is allocated at pixel size, twice the logical size.
    QImage image((size * kPixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // With the device pixel ratio set, every coordinate below stays in logical units.
    image.setDevicePixelRatio(kPixelRatio);
    image.fill(QColor(0xF5, 0xF7, 0xFA));

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // Title, right-aligned as the program writes Persian.
    painter.setLayoutDirection(Qt::RightToLeft);
    painter.setFont(RebarShapePainter::deviceFont(painter, family, 14, QFont::Bold));
    painter.setPen(QColor::fromRgba(0xDE000000));
    // AlignAbsolute keeps AlignRight meaning the right edge even under the right-to-left layout
    // set above.
    painter.drawText(QRectF(12, 0, kWidth - 24, kTitleHeight),
                     Qt::AlignVCenter | Qt::AlignRight | Qt::AlignAbsolute | Qt::TextWordWrap,
                     definition.title + QStringLiteral(" (") + definition.id + QLatin1Char(')'));

    // The card of the editor's sketch.
    const QRectF card(8, kTitleHeight, kWidth - 16, kSketchHeight);
    painter.setPen(QPen(QColor::fromRgba(0xFFE8EEF5), 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(card, 14, 14);
    RebarShapePaintStyle style;
    style.fontFamily = family;
    // The sketch is painted 12 units inside the card on every side.
    RebarShapePainter::paint(painter, card.adjusted(12, 12, -12, -12), definition, values, style);

    // Legend, letters in order.
    QStringList legend;
    // This gives for example "A = 30 cm   B = 120 cm", with the letters in the definition's order.
    for (const QString& letter : definition.letters())
        legend << letter + QStringLiteral(" = ") + formatRebarShapeDimension(values.value(letter)) +
                      QStringLiteral(" cm");
    // Switched back to left-to-right so each legend entry reads letter first.
    painter.setLayoutDirection(Qt::LeftToRight);
    painter.setPen(QColor::fromRgba(0xDE000000));
    painter.setFont(RebarShapePainter::deviceFont(painter, family, 12, QFont::DemiBold));
    painter.drawText(QRectF(12, kTitleHeight + kSketchHeight, kWidth - 24, kLegendHeight), Qt::AlignCenter,
                     legend.join(QStringLiteral("   ")));
    // The painter is ended before the image is returned, so all drawing is complete when the image
    // is saved.
    painter.end();
    return image;
}

} // namespace

int runShapes(const QStringList& args, Streams& io)
{
    const auto options = parseOptions(args, {{QStringLiteral("png"), true}});

    if (options.contains(QStringLiteral("png"))) {
        // A console-only application cannot draw, so the command stops here before anything is
        // written.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            throw std::runtime_error("drawing the shapes needs the graphical application");
        const QString dir = QFileInfo(options.value(QStringLiteral("png"))).absoluteFilePath();
        // mkpath also creates missing parent folders and succeeds when the folder already exists.
        if (!QDir().mkpath(dir))
            throw std::runtime_error("cannot create folder " + QDir::toNativeSeparators(dir).toStdString());
        // Fonts are loaded once for all pictures; a missing font only gives a warning on the error
        // stream.
        const QString family = loadFonts(io.err);
        for (const RebarShapeDefinition& definition : RebarShapeCatalog::shapes()) {
            RebarShapeValues values;
            const QStringList letters = definition.letters();
            for (int i = 0; i < letters.size(); ++i)
                values.insert(letters[i], sampleValue(i));
            const QString file = QDir(dir).filePath(definition.id + QStringLiteral(".png"));
            // The first failed save throws and stops the command, and pictures already written
            // stay on disk.
            if (!render(definition, values, family).save(file, "PNG"))
                throw std::runtime_error("cannot write " + QDir::toNativeSeparators(file).toStdString());
        }
    }

    // Built from the same catalog as the pictures, so the ids in the listing match the file names.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const RebarShapeDefinition& definition : RebarShapeCatalog::shapes()) {
        nlohmann::ordered_json shape;
        shape["id"] = definition.id.toStdString();
        shape["title"] = definition.title.toStdString();
        nlohmann::ordered_json letters = nlohmann::ordered_json::array();
        for (const QString& letter : definition.letters())
            letters.push_back(letter.toStdString());
        shape["letters"] = std::move(letters);
        list.push_back(std::move(shape));
    }
    io.out << list.dump(2) << '\n';
    return kExitOk;
}

} // namespace kelvara::cli
