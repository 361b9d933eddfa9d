#pragma once
// The report's blocks cut into pages of a given number of text lines. A paragraph breaks between
// lines, a table between rows (its caption, marked continued, and its header repeated on the next
// page), a row of charts never; a heading never ends a page. Pure.
#include <vector>

#include "report/ReportModel.h"

namespace kelvara::report {

using Page = std::vector<Block>;

// A block taller than a whole page (one table row of more lines than the page) stands on a page
// of its own and is cut off there by the painter.
std::vector<Page> Paginate(const std::vector<Block>& blocks, int pageLines);

}  // namespace kelvara::report
