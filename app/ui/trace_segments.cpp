#include "app/ui/trace_segments.h"

#include <QtNumeric>

namespace tavrin {

namespace {
int Sign(int d) { return (d > 0) - (d < 0); }

// Segment l carries on the run: it starts where the run ends, both lie on one
// pixel row (or column), and they go the same way (a run that turns back
// would leave out what it covered).
bool Continues(const QLine &run, const QLine &l) {
  if (l.p1() != run.p2())
    return false;
  if (run.dy() == 0 && l.dy() == 0 && Sign(run.dx()) * Sign(l.dx()) >= 0)
    return true;
  return run.dx() == 0 && l.dx() == 0 && Sign(run.dy()) * Sign(l.dy()) >= 0;
}
} // namespace

void TraceSegments(const QVector<QPointF> &points, QVector<QLine> &out) {
  out.clear();
  out.reserve(points.size());
  for (qsizetype i = 1; i < points.size(); ++i) {
    const QPointF &a = points.at(i - 1), &b = points.at(i);
    if (qIsNaN(a.x()) || qIsNaN(a.y()) || qIsNaN(b.x()) || qIsNaN(b.y()))
      continue; // a gap in the trace
    const QLine l = QLineF(a, b).toLine();
    if (!out.isEmpty() && Continues(out.back(), l))
      out.back().setP2(l.p2());
    else
      out.push_back(l);
  }
}

} // namespace tavrin
