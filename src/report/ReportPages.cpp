/*
 * Cuts the block list into pages in one forward pass. Pager keeps a running count of lines used on
 * the last page. Headings look one block ahead, and paragraphs and tables are split into pieces
 * that fit the space left. Take drops a final empty page, so the painter gets exactly the pages
 * that hold blocks.
 */
#include "report/ReportPages.h"

namespace kelvara::report {
namespace {

// The lines the first piece of a block needs: a heading wants the next block's start with it.
int FirstPieceLines(const Block& block) {
    // An empty paragraph takes just its blank line. Otherwise a heading needs one text line plus
    // the blank after it.
    if (const auto* p = std::get_if<Paragraph>(&block)) return p->lines.empty() ? 1 : 2;
    if (const auto* t = std::get_if<Table>(&block)) {
        const int head = (t->caption.empty() ? 0 : 1) + (t->header.empty() ? 0 : RowLines(t->header));
        // Caption, header, the first row and the blank line: the smallest table piece that can
        // follow a heading.
        return head + (t->rows.empty() ? 0 : RowLines(t->rows.front())) + 1;
    }
    return BlockLines(block);
}

class Pager {
public:
    // Starts with one empty page, so Left and Empty work before the first block.
    explicit Pager(int pageLines) : pageLines_(pageLines) { pages_.emplace_back(); }

    void Add(const Block& block, const Block* next) {
        if (std::holds_alternative<Heading>(block)) {
            const int need = BlockLines(block) + (next ? FirstPieceLines(*next) : 0);
            // On an already empty page a new page would not help, so a heading that does not fit
            // stays there.
            if (need > Left() && !Empty()) NewPage();
            Put(block);
        } else if (const auto* p = std::get_if<Paragraph>(&block)) {
            AddParagraph(*p);
        } else if (const auto* t = std::get_if<Table>(&block)) {
            AddTable(*t);
        } else {
            if (BlockLines(block) > Left() && !Empty()) NewPage();
            Put(block);
        }
    }

    std::vector<Page> Take() {
        // A final empty page is dropped, but one page is kept even when there are no blocks.
        if (pages_.back().empty() && pages_.size() > 1) pages_.pop_back();
        return std::move(pages_);
    }

private:
    int Left() const { return pageLines_ - used_; }
    bool Empty() const { return pages_.back().empty(); }
    void NewPage() {
        pages_.emplace_back();
        used_ = 0;
    }
    void Put(const Block& block) {
        pages_.back().push_back(block);
        used_ += BlockLines(block);
    }

    void AddParagraph(const Paragraph& p) {
        std::size_t next = 0;
        do {
            if (Left() < 2 && !Empty()) NewPage();   // a line and the blank after it
            Paragraph piece{{}, p.monospace};
            // piece.lines.size() + 2 counts the line being added and the blank after it. With 5
            // lines left, 4 lines are taken.
            while (next < p.lines.size() && static_cast<int>(piece.lines.size()) + 2 <= Left())
                piece.lines.push_back(p.lines[next++]);
            // At least one line is forced in, so the loop always advances on a page too small for
            // a line and its blank.
            if (piece.lines.empty() && next < p.lines.size()) piece.lines.push_back(p.lines[next++]);  // page too small
            Put(piece);
        } while (next < p.lines.size());
    }

    void AddTable(const Table& t) {
        std::size_t next = 0;
        bool first = true;
        do {
            Table piece{t.caption, t.header, t.widths, {}};
            if (!first) piece.caption = (t.caption.empty() ? std::string("Table") : t.caption) + " (continued)";
            // A new page starts unless the caption, header and the next row fit in what is left.
            if (BlockLines(piece) + (next < t.rows.size() ? RowLines(t.rows[next]) : 0) > Left() && !Empty()) NewPage();
            while (next < t.rows.size() && BlockLines(piece) + RowLines(t.rows[next]) <= Left())
                piece.rows.push_back(t.rows[next++]);
            // A row taller than a whole page still goes in, alone, so the loop ends.
            if (piece.rows.empty() && next < t.rows.size()) piece.rows.push_back(t.rows[next++]);  // taller than a page
            Put(piece);
            first = false;
        } while (next < t.rows.size());
    }

    int pageLines_;
    int used_ = 0;
    std::vector<Page> pages_;
};

}  // namespace

std::vector<Page> Paginate(const std::vector<Block>& blocks, int pageLines) {
    Pager pager(pageLines);
    for (std::size_t i = 0; i < blocks.size(); ++i) pager.Add(blocks[i], i + 1 < blocks.size() ? &blocks[i + 1] : nullptr);
    return pager.Take();
}

}  // namespace kelvara::report
