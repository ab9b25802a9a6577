/*
 * Builds report projects through the program's own repositories: fill stores the project record
 * from project(), lays out the node tree with LayerRepository, then makes one row per index with
 * row() and writes them all in one createMany call. Each row's shape, dimensions, diameter,
 * quantity and usage word are worked out from its index alone, with nothing random, so the same
 * counts give the same project. The returned Filled carries the ids that the tests look rows up
 * by.
 */
#pragma once

// Projects for the report's tests and benchmark: a tree of Persian-named nodes with rebar rows of
// every shape, stored through the repositories as the program stores them.

#include "core/db/KelvaraDatabase.h"
#include "core/rebar/RebarService.h"
#include "core/rebar/RebarShapeCatalog.h"
#include "core/rebar/ShapeData.h"
#include "core/repo/LayerRepository.h"
#include "core/repo/ProjectRepository.h"
#include "core/repo/RebarRepository.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace ReportFixture {

// Words of the rows' usage texts; several carry a zero-width non-joiner.
inline QStringList usageWords()
{
    return {QStringLiteral("تیرهای اصلی"),   QStringLiteral("ستون‌های کناری"),
            QStringLiteral("دیوار برشی"),    QStringLiteral("خاموت‌ها"),
            QStringLiteral("سقف تیرچه"),     QStringLiteral("پی‌های منفرد"),
            QStringLiteral("میلگرد انتظار"), QStringLiteral("رابط‌های پله"),
            QStringLiteral("دال بتنی"),      QStringLiteral("شناژ قائم")};
}

inline kelvara::KelvaraProject project(const QString& name)
{
    kelvara::KelvaraProject project;
    project.name = name;
    project.employer = QStringLiteral("شرکت عمران‌سازان");
    project.consultant = QStringLiteral("مهندسین مشاور پایدار");
    project.contractor = QStringLiteral("پیمانکاری البرز");
    project.residentSupervisor = QStringLiteral("مهندس رضایی");
    project.contractNumber = QStringLiteral("KV-1402-17");
    project.contractDate = QStringLiteral("1402/05/10");
    return project;
}

// A row of shape `type` with dimensions that vary with `seed` (centimetres, stored as millimetres).
inline kelvara::KelvaraRebarItem row(qint64 projectId, qint64 nodeId, kelvara::RebarShapeType type, int seed)
{
    using namespace kelvara;
    // Picked by seed % 10, so seeds 0 to 9 go through all ten sizes before they repeat.
    static const double diameters[] = {8, 10, 12, 14, 16, 18, 20, 22, 25, 28};
    ShapeData::Row shape;
    shape.shape = type;
    const RebarShapeDefinition& definition = RebarShapeCatalog::forType(type);
    const QStringList letters = definition.letters();
    for (int i = 0; i < letters.size(); ++i) {
        const int index = letters[i].at(0).unicode() - u'A';
        if (index >= 0 && index < 9)
            shape.dimensions[size_t(index)] = QString::number(20 + ((seed * 7 + i * 13) % 40) * 5);
    }
    if (type == RebarShapeType::otherRebar)
        shape.otherName = QStringLiteral("قلاب ویژه");
    // otherRebar rows take a fixed 2.5 m; every other shape gets the length its definition works
    // out from the dimensions.
    double length = type == RebarShapeType::otherRebar ? 2.5 : 0;
    if (type != RebarShapeType::otherRebar) {
        RebarShapeValues values;
        // The values hold millimetres (centimetres times 10), keyed by letter; totalLength's
        // result is divided by 1000 to give metres.
        for (int i = 0; i < 9; ++i) {
            if (!shape.dimensions[size_t(i)].isEmpty())
                values.insert(QString(QChar(u'A' + i)), shape.dimensions[size_t(i)].toDouble() * 10);
        }
        length = definition.totalLength(values) / 1000;
    }
    const QStringList words = usageWords();
    // Quantity runs from 1 to 37 and spacing is always 20. The length is raised to at least 0.1 so
    // that a shape whose total comes out as zero or less still gives a usable row.
    KelvaraRebarItem item =
        RebarService::calculate(projectId, nodeId, diameters[seed % 10], 1 + seed % 37, std::max(length, 0.1),
                                20, words[seed % words.size()], QString());
    // Set after calculate, which is given no shape, so the stored row carries the shape the length
    // was worked out from.
    item.shapeData = ShapeData::encode(shape);
    return item;
}

struct Filled {
    qint64 projectId = 0;
    std::vector<qint64> nodeIds; // in creation order
};

// `nodeCount` nodes (blocks, floors under them, elements under those) holding `rowCount` rows spread
// evenly, the shapes in catalog order.
inline Filled fill(kelvara::KelvaraDatabase& database, const QString& name, int nodeCount, int rowCount)
{
    using namespace kelvara;
    ProjectRepository projects(database);
    LayerRepository layers(database);
    RebarRepository rebars(database);
    Filled filled;
    filled.projectId = projects.create(project(name));
    std::vector<qint64> leaves;
    qint64 block = 0;
    qint64 floor = 0;
    for (int i = 0; i < nodeCount; ++i) {
        qint64 id = 0;
        // Every 20th index opens a block, indexes that leave 1 over 5 open a floor under the
        // latest block, and the rest are elements under the latest floor. For example 0 is block
        // A, 1 is floor 1, 2 to 5 are elements, 6 is floor 2 and 20 is block B; block letters wrap
        // after 26.
        if (i % 20 == 0) {
            id = block = layers.create(filled.projectId, std::nullopt,
                                       QStringLiteral("بلوک %1").arg(QChar(u'A' + i / 20 % 26)));
        } else if (i % 5 == 1) {
            id = floor =
                layers.create(filled.projectId, block, QStringLiteral("طبقه %1").arg(i % 20 / 5 + 1));
        } else {
            id = layers.create(filled.projectId, floor, QStringLiteral("تیر T%1").arg(i));
        }
        filled.nodeIds.push_back(id);
        // Blocks and floors go in too, so rows are spread over nodes at every level, not only
        // elements.
        leaves.push_back(id);
    }
    const auto& types = rebarShapeTypes();
    std::vector<KelvaraRebarItem> items;
    items.reserve(size_t(rowCount));
    for (int r = 0; r < rowCount; ++r) {
        // Rows are spread evenly in order: with 100 rows and 40 nodes, row 5 goes to node 5 * 40 /
        // 100 = 2.
        const qint64 node = leaves[size_t(r) * leaves.size() / size_t(std::max(rowCount, 1))];
        // Shapes cycle in catalog order, r % types.size().
        items.push_back(row(filled.projectId, node, types[size_t(r) % types.size()], r));
    }
    rebars.createMany(items);
    return filled;
}

} // namespace ReportFixture
