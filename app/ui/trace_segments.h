#pragma once
// The segments of a chart trace drawn with an aliased pen wider than a pixel:
// one per pair of neighbouring points, rounded to pixels as the chart kit
// rounds them, gaps (a NaN coordinate) left out. Runs along one pixel row or
// column that go one way are joined into one segment: a flat or slow trace
// then costs one segment per run instead of one per point, and the pen's band
// of a run is the union of the bands of its pieces, so the pixels stay the
// same.

#include <QLine>
#include <QPointF>
#include <QVector>

namespace tavrin {

void TraceSegments(const QVector<QPointF> &points, QVector<QLine> &out);

} // namespace tavrin
