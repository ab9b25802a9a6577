#pragma once

#include "core/report/RebarReportData.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kelvara {

// What a bending machine is told beside each bar's geometry.
struct BvbsOptions {
    QString project; // the BVBS project field (ASCII); empty: taken from the report's project
    QString plan;    // the plan (drawing) field (ASCII); empty: taken from the report's scope
};

// The rows of a report as BVBS (BF2D) records, one per row whose shape can be written as legs and
// bend angles, each ending in CR LF. Rows that cannot be written are listed, never guessed.
struct BvbsExport {
    QByteArray bytes;
    QStringList leftOut; // one Persian line per row left out, naming its row number and why
};

namespace BvbsWriter {

BvbsExport write(const RebarReportData& data, const BvbsOptions& options = {});

} // namespace BvbsWriter
} // namespace kelvara
