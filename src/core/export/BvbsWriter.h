#pragma once

#include "core/report/RebarReportData.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace kelvara {

// What a bending machine is told beside each bar's geometry.
struct BvbsOptions {
    QString project; // the BVBS project field (ASCII); empty: taken from the report's project
    QString plan;    // the plan (drawing) field (ASCII); empty: taken from the report's scope

    QString steelGrade = QStringLiteral("B500B");
    QMap<int, QString> steelGradeByDiameter; // mm → grade, where a size differs from steelGrade
    QMap<int, double> mandrelByDiameter;     // mm → bending-roll diameter in mm, overriding the rule

    QString gradeFor(double diameter) const;
    // The bending-roll diameter: 4d up to 16 mm, 7d above (the minimum mandrel of ribbed bars).
    double mandrelFor(double diameter) const;
};

// The rows of a report as BVBS (BF2D) records, one per row whose shape can be written as legs and
// bend angles, each ending in CR LF. Rows that cannot be written are listed, never guessed.
struct BvbsExport {
    QByteArray bytes;
    QStringList leftOut; // one Persian line per row left out, naming its row number and why
};

// One straight piece of a bar and the bend after it, in degrees; positive turns counter-clockwise
// as the shape is drawn, the last leg's angle is 0.
struct BvbsLeg {
    qint64 length = 0; // mm
    int angle = 0;
};

// The fields of one record, already in their written form.
struct BvbsRecord {
    QByteArray project;
    QByteArray plan;
    QByteArray index;
    QByteArray position;
    qint64 lengthMm = 0;
    qint64 count = 0;
    double kgPerPiece = 0;
    double diameter = 0;
    QByteArray grade;
    double mandrel = 0;
    QList<BvbsLeg> legs;
};

namespace BvbsWriter {

BvbsExport write(const RebarReportData& data, const BvbsOptions& options = {});

// One record with its checksum, without the line end.
QByteArray record(const BvbsRecord& record);
// 96 − (sum of the character codes mod 32), over the record from its first character up to and
// including the "C" of "@C".
int checksum(const QByteArray& upToC);
// A field value the machine can read: ASCII letters, digits, "-", "_" and "."; Persian and
// Arabic-Indic digits become ASCII ones, everything else is dropped.
QByteArray asciiField(const QString& text);
// The legs of a stored shape in millimetres; empty when the shape cannot be written as legs and
// angles (its reason in `why`, Persian).
QList<BvbsLeg> legsOf(const QString& shapeData, double lengthMm, QString* why = nullptr);

} // namespace BvbsWriter
} // namespace kelvara
