#pragma once
// Draws the report's pages with a QPainter (onto a PDF writer). Thin: everything it draws was
// decided by the model and the pagination; it turns lines and millimetres into device units.
#include <string>
#include <vector>

#include "report/ReportPages.h"

class QPainter;
class QPagedPaintDevice;

namespace kelvara::report {

// Each page after the first begins with device->newPage(). `footer` goes to every page's foot
// beside "page i of n".
void PaintReport(QPainter& painter, QPagedPaintDevice& device, const std::string& title,
                 const std::vector<Page>& pages, const std::string& footer);

}  // namespace kelvara::report
