// Drives a story buffer with a sequence of building and editing operations
// read from the input, then writes it as text blocks: every block written
// must parse and pass the block reader's content check.  Refusals (the
// filter error) are allowed; anything else is a fault.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "hostdoc/ftxtb.h"
#include "hostdoc/host_block_reader.h"
#include "hostdoc/subdoc.h"
#include "import/cfimport.h"
#include "runtime/error.h"
#include "tables/host_table_list.h"
#include "tables/import_tables.h"

namespace {

class Input {
 public:
  Input(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
  bool More() const { return at_ < n_; }
  std::uint8_t Byte() { return at_ < n_ ? d_[at_++] : 0; }
  std::uint32_t Word() { return Byte() | (static_cast<std::uint32_t>(Byte()) << 8); }

 private:
  const std::uint8_t* d_;
  std::size_t n_;
  std::size_t at_ = 0;
};

SD_CHAR_FORMAT CharFormat(std::uint8_t v) {
  SD_CHAR_FORMAT f{};
  PutLE16(f.data(), static_cast<WORD>(-200 - (v & 3) * 20));
  return f;
}

SD_PARA_FORMAT ParaFormat(std::uint8_t v) {
  SD_PARA_FORMAT f{};
  PutLE16(f.data() + 2, static_cast<WORD>((v & 1) * 360));
  PutLE16(f.data() + 12, 100);
  return f;
}

// An importer that only hands out the pre-scan record of each table the
// input begins: the story's table list reads its tables through it.
class TableImporter : public CFImport {
 public:
  TableImporter() : CFImport(nullptr, INVALID_HANDLE_VALUE, nullptr, &cell_, &settings_, nullptr) {
    settings_.wVersion = 1800;
    m_textWidth = 9000;
  }
  // A table of `rows` rows of `cells` cells each, next to be begun.
  void NextTable(std::int32_t rows, std::int32_t cells) {
    FI_TABLELEVEL level;
    level.tableElement = ++m_ordinal;
    level.rows = rows;
    level.cells = rows * cells;
    level.rowGroups.push_back({1, rows, cells});
    m_tableLevels.push_back(level);
  }

 private:
  std::uint64_t cell_ = 1800;
  HB_FILTER_SETTINGS settings_;
};

// Steps of the table being read: begin a table (nested in the open cell),
// a row, a cell (ended with merge bits), and end them, each at the story's
// character count.
void TableStep(CSubDoc& doc, TableImporter& importer, std::uint8_t op) {
  CHostTableList& list = doc.Tables();
  CTbl* t = list.Current();
  const DWORD at = doc.CharCount();
  switch (op % 6) {
    case 0:
      if (list.Depth() < 3 && (t == nullptr || (t->Flags() & CTbl::kInCell))) {
        importer.NextTable(1 + op / 6 % 4, 1 + op / 24 % 3);
        list.BeginTable(importer, at);
      }
      break;
    case 1:
      if (t != nullptr && !(t->Flags() & CTbl::kInRow)) t->BeginRow(at);
      break;
    case 2:
      if (t != nullptr && (t->Flags() & CTbl::kInRow) && !(t->Flags() & CTbl::kInCell)) t->BeginCell(at);
      break;
    case 3:
      // The cell's merge bits (horizontal and vertical starts and
      // continuations) come with its end.
      if (t != nullptr && (t->Flags() & CTbl::kInCell)) {
        t->CellProperties().merge = op / 6 % 16;
        t->EndCell(at);
      }
      break;
    case 4:
      if (t != nullptr && (t->Flags() & CTbl::kInRow) && !(t->Flags() & CTbl::kInCell)) t->EndRow();
      break;
    default:
      if (t != nullptr && !(t->Flags() & (CTbl::kInRow | CTbl::kInCell))) list.EndTable(at);
      break;
  }
}

// Closes whatever the input left open.
void CloseTables(CSubDoc& doc) {
  CHostTableList& list = doc.Tables();
  while (CTbl* t = list.Current()) {
    const DWORD at = doc.CharCount();
    if (t->Flags() & CTbl::kInCell) t->EndCell(at);
    if (t->Flags() & CTbl::kInRow) t->EndRow();
    list.EndTable(at);
  }
}

void Check(const BlockList& blocks) {
  for (const auto& b : blocks) {
    CHostBlockReader r;
    DWORD options = 0;
    r.Parse(b->Data(), b->Data() + b->Size(), options);
    if (r.CheckContent() != 0) std::abort();
    if (b->lastChar - b->firstChar + 1 > kMaxBlockUnits) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  CSubDocOwner owner;
  CSubDoc doc(&owner);
  SD_RUN last = MakeDefaultRun(doc.FindOrAddCharFormat(CharFormat(0), false));
  TableImporter importer;
  int steps = 0;
  try {
    while (in.More() && steps++ < 400) {
      switch (in.Byte() % 11) {
        case 0: {  // text in a run
          const std::size_t n = in.Byte() % 64;
          std::u16string text(n, u'x');
          if (n && (in.Byte() & 1)) text[n / 2] = u'\v';
          doc.AppendText(text);
          last = MakeDefaultRun(doc.FindOrAddCharFormat(CharFormat(in.Byte()), false));
          const std::uint8_t field = in.Byte();
          if (field & 0x80) {
            last.SetFieldId(static_cast<WORD>(field & 7) + 1);
            last.attrs[SD_RUN::kFieldKind] = (field & 8) ? 1 : 0;
            last.attrs[SD_RUN::kFieldFlags] = (field & 8) ? 0 : 0x80;
          }
          doc.AddRun(last);
          break;
        }
        case 1: {  // paragraph mark
          doc.AppendText(u"\n");
          doc.AddRun(last);
          doc.AddParagraph(SD_PARAGRAPH{}, ParaFormat(in.Byte()));
          break;
        }
        case 2: {  // field record
          HB_FIELD_INFO info;
          const std::uint8_t v = in.Byte();
          info.id = (v & 7) + 1u;
          info.kind = (v & 8) ? 1 : 0;
          const BYTE bytes[4] = {'a', 0, 0, 0};
          info.dataSize = v & 0x10 ? 4 : 0;
          info.data = bytes;
          doc.FindOrAddField(info);
          break;
        }
        case 3:
          doc.RemoveEmptyRuns();
          break;
        case 4:
          doc.TrimTrailingEmptyRuns();
          doc.MergeLastRun();
          break;
        case 5:
          doc.ClearFieldId(static_cast<WORD>((in.Byte() & 7) + 1), in.Byte() & 1);
          break;
        case 6: {
          const DWORD n = doc.CharCount();
          if (n == 0) break;
          const DWORD a = in.Word() % n + 1;
          const DWORD b = a + in.Byte() % (n - a + 1);
          doc.SplitRunsAtRange(a, b);
          break;
        }
        case 7: {  // remove whole paragraphs
          auto& paras = doc.Paragraphs();
          if (paras.size() < 2) break;
          const std::size_t i = in.Byte() % (paras.size() - 1);
          const std::size_t j = i + in.Byte() % (paras.size() - i - 1);
          try {
            doc.RemoveParagraphRange(paras[i].start, paras[j].end);
          } catch (const flt::error::CError&) {
          }
          break;
        }
        case 8: {  // a bookmark pair, turned into a mark at the end
          const DWORD n = doc.CharCount();
          if (n == 0) break;
          auto& pairs = doc.PendingMarkPairs();
          const DWORD s = in.Word() % n + 1;
          const DWORD index = static_cast<DWORD>(pairs.size());
          pairs.push_back({1, s, index + 2, 0});
          pairs.push_back({2, std::min<DWORD>(n, s + in.Byte() % 16), index + 1, 0});
          break;
        }
        case 10:  // the table being read
          TableStep(doc, importer, in.Byte());
          break;
        default: {  // a long stretch, to reach the cuts
          const std::size_t n = 1000u * (in.Byte() % 40 + 1);
          std::u16string text(n, u'y');
          if (in.Byte() & 1) text[n - 1 - in.Word() % n] = u'\v';
          doc.AppendText(text);
          doc.AddRun(last);
          break;
        }
      }
    }
    CloseTables(doc);
    if (doc.Paragraphs().empty()) return 0;
    // Bookmarks are settled when the story is flushed, after its edits; they
    // stay in the story only for a header or footer, which is one block (the
    // other stories hand them to their document record first).
    const bool header = in.Byte() & 1;
    if (header) {
      for (SD_MARK_PAIR& p : doc.PendingMarkPairs()) p.position = std::min(p.position, doc.CharCount());
      doc.PairMarks();
    }
    doc.CloseStory();
    doc.RemoveEmptyRuns();
    if (doc.Runs().empty() || doc.CharFormats().empty() || doc.ParaFormats().empty()) return 0;
    BlockList blocks;
    if (header) {
      doc.CutToOneBlock();
      doc.WriteTextBlock(blocks, true);
    } else {
      doc.WriteTextBlocks(blocks);
    }
    Check(blocks);
  } catch (const flt::error::CError&) {
    // A refusal.
  }
  return 0;
}
