// A long story written as many blocks: read back, the blocks hold exactly
// the text, character and paragraph formats, table cells and objects that
// were put in, each in the block its position falls into.
#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "hostdoc/ftxtb.h"
#include "hostdoc/host_block_reader.h"
#include "hostdoc/subdoc.h"

namespace {

SD_CHAR_FORMAT CharFormat(int v) {
  SD_CHAR_FORMAT f{};
  PutLE16(f.data(), static_cast<WORD>(-200 - 2 * v));
  PutLE16(f.data() + 8, 400);
  PutLE16(f.data() + kCharFormatHeadBytes + 40, static_cast<WORD>(v));  // in the extension
  return f;
}

SD_PARA_FORMAT ParaFormat(int v) {
  SD_PARA_FORMAT f{};
  PutLE16(f.data() + 2, static_cast<WORD>(v * 10));
  PutLE16(f.data() + 12, 100);
  PutLE32(f.data() + kParaFormatHeadBytes + 24, hb::kColorAuto);
  PutLE32(f.data() + kParaFormatHeadBytes + 28, hb::kColorNoBack);
  return f;
}

HB_CELL_FORMAT_FULL CellFormat(int v) {
  HB_CELL_FORMAT_FULL f{};
  f.base.wBorderLeft = static_cast<WORD>(v);
  f.ext.crTop = static_cast<COLORREF>(v + 1);  // in the extension
  return f;
}

struct CutCase {
  const char* name;
  int paragraphs;
  int charFormats;      // distinct character formats in use
  int paraFormats;      // distinct paragraph formats in use
  int tableEvery;       // a table after every this many paragraphs, 0 none
  bool groupedRows;     // a table's rows as one record that stays together
  int objectEvery;      // an inline and a floating object every this many paragraphs, 0 none
  int fieldEvery;       // a field over one to three paragraphs every this many, 0 none
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

// What was put in, by story position (1-based, index p - 1).
struct Expected {
  std::u16string text;
  std::vector<int> charFormat;
  std::vector<WORD> fieldAt;  // field id, 0 none
  std::vector<BYTE> fieldKind;  // by field id
  std::vector<DWORD> paragraphEnds;
  std::vector<int> paraFormat;
  struct Cell {
    DWORD start, end, left;
    int format;
  };
  std::vector<Cell> cells;
  std::vector<DWORD> inlinePositions;
  std::vector<DWORD> floatingAnchors;
};

// Builds the story the way the importer does: text, then its run, then the
// paragraph.
void Build(const CutCase& c, CSubDoc& doc, Expected& want, ObjectList& objects,
           ShapeList& shapes) {
  std::mt19937 rng(7);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  CHostTableList& tables = doc.Tables();
  const int cellFormats = 3;
  for (int i = 0; i < cellFormats; ++i) tables.cellFormats.push_back(CellFormat(i));
  WORD field = 0;
  int fieldLeft = 0;
  auto paragraph = [&](std::size_t length) {
    const int pf = pick(c.paraFormats);
    const WORD id = fieldLeft > 0 ? field : 0;
    // Two runs per paragraph of its own character formats.
    for (int half = 0; half < 2; ++half) {
      const int cf = pick(c.charFormats);
      const std::size_t n = half == 0 ? length / 2 : length - length / 2 + 1;  // the mark too
      std::u16string text(n, static_cast<char16_t>(u'a' + cf % 26));
      if (half == 1) text.back() = hb::kChParagraph;
      doc.AppendText(text);
      want.text += text;
      want.charFormat.insert(want.charFormat.end(), n, cf);
      want.fieldAt.insert(want.fieldAt.end(), n, id);
      SD_RUN run = MakeDefaultRun(doc.FindOrAddCharFormat(CharFormat(cf), false));
      if (id != 0) {
        const BYTE kind = want.fieldKind[id];
        run.SetFieldId(id);
        run.attrs[SD_RUN::kFieldKind] = kind;
        run.attrs[SD_RUN::kFieldFlags] = kind == 0 ? 0x80 : 0;
      }
      doc.AddRun(run);
    }
    if (fieldLeft > 0) --fieldLeft;
    SD_PARAGRAPH para;
    para.ext[3] = static_cast<BYTE>(pf);
    doc.AddParagraph(para, ParaFormat(pf));
    want.paragraphEnds.push_back(doc.CharCount());
    want.paraFormat.push_back(pf);
  };
  want.fieldKind.push_back(0);
  for (int p = 0; p < c.paragraphs; ++p) {
    if (c.fieldEvery != 0 && fieldLeft == 0 && p % c.fieldEvery == 0) {
      // Kind 0 may be cut across; a link target's mark is not a cut of choice.
      field = static_cast<WORD>(field + 1);
      fieldLeft = 1 + pick(3);
      const BYTE kind = pick(2) ? hb::kFieldLinkTarget : 0;
      want.fieldKind.push_back(kind);
      const BYTE data[4] = {static_cast<BYTE>(field), static_cast<BYTE>(field >> 8), kind, 9};
      HB_FIELD_INFO info;
      info.id = field;
      info.kind = kind;
      info.dataSize = sizeof data;
      info.data = data;
      doc.FindOrAddField(info);
    }
    paragraph(static_cast<std::size_t>(40 + pick(400)));
    if (c.objectEvery != 0 && p % c.objectEvery == 0) {
      auto obj = std::make_shared<CFObj>();
      obj->position = static_cast<LONG>(doc.CharCount() - 3);
      objects.push_back(obj);
      doc.InlineObjects().push_back(obj);
      want.inlinePositions.push_back(doc.CharCount() - 3);
      auto shape = std::make_shared<CFIShape>();
      shape->anchor = static_cast<LONG>(doc.CharCount() - 10);
      shapes.push_back(shape);
      doc.FloatingObjects().push_back(shape);
      want.floatingAnchors.push_back(doc.CharCount() - 10);
    }
    if (c.tableEvery != 0 && p % c.tableEvery == c.tableEvery - 1) {
      const DWORD rows = 2 + static_cast<DWORD>(pick(4));
      const DWORD perRow = 1 + static_cast<DWORD>(pick(3));
      const DWORD first = static_cast<DWORD>(tables.cells.size());
      for (DWORD k = 0; k < rows * perRow; ++k) {
        const DWORD start = doc.CharCount() + 1;
        paragraph(static_cast<std::size_t>(20 + pick(300)));
        const int format = pick(cellFormats);
        const DWORD left = static_cast<DWORD>(want.cells.size());
        tables.cells.push_back({start, doc.CharCount(), left, 100, static_cast<WORD>(format + 1), 0, 0});
        want.cells.push_back({start, doc.CharCount(), left, format});
      }
      if (c.groupedRows) {
        tables.tables.push_back({rows, perRow, first, first + rows * perRow, 1});
      } else {
        for (DWORD r = 0; r < rows; ++r)
          tables.tables.push_back({1, perRow, first + r * perRow, first + (r + 1) * perRow, 0});
      }
    }
  }
  doc.CloseStory();
}

class StoryCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(StoryCut, BlocksReadBackAsThePiecesPutIn) {
  const CutCase& c = GetParam();
  CSubDocOwner owner;
  CSubDoc doc(&owner);
  Expected want;
  ObjectList objects;
  ShapeList shapes;
  Build(c, doc, want, objects, shapes);
  const DWORD total = doc.CharCount();

  BlockList blocks;
  doc.WriteTextBlocks(blocks);
  ASSERT_GT(blocks.size(), 10u) << "the story should need many blocks";
  // The buffer is left empty, with every character counted as written.
  EXPECT_EQ(doc.CharCount(), 0u);
  EXPECT_TRUE(doc.Paragraphs().empty());
  EXPECT_TRUE(doc.Runs().empty());
  EXPECT_TRUE(doc.Tables().cells.empty());
  EXPECT_EQ(doc.CharactersWritten(), total - 1);

  DWORD base = 0;  // story characters before the block
  std::size_t paragraph = 0;
  std::size_t cell = 0;
  std::size_t inlineSeen = 0;
  std::size_t floatingSeen = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    SCOPED_TRACE("block " + std::to_string(b));
    const CFTXTB& block = *blocks[b];
    CHostBlockReader r;
    DWORD options = 0;
    r.Parse(block.Data(), block.Data() + block.Size(), options);
    ASSERT_EQ(r.CheckContent(), 0);
    const DWORD n = r.View().nChars;
    ASSERT_LE(n + 1, kMaxBlockUnits);
    EXPECT_EQ(block.firstChar, base);
    // Text.
    ASSERT_LE(base + n, want.text.size());
    EXPECT_TRUE(r.Text().substr(0, n) == std::u16string_view(want.text).substr(base, n));
    // Character formats at every position, head and extension.
    for (std::size_t i = 0; i < r.RunCount(); ++i) {
      const HB_CHAR_RUN run = r.Run(i);
      ASSERT_GE(run.wFormat, 1);
      SD_CHAR_FORMAT got{};
      hb::StoreRecord(got.data(), r.CharFormat(run.wFormat - 1));
      hb::StoreRecord(got.data() + kCharFormatHeadBytes, r.CharFormatExt(run.wFormat - 1));
      for (DWORD p = run.wStart; p < DWORD{run.wStart} + run.wLength && p <= n; ++p)
        ASSERT_TRUE(got == CharFormat(want.charFormat[base + p - 1])) << "position " << base + p;
    }
    // Fields: the runs carry the ids put in, and the block holds exactly the
    // records of the fields its runs name, each once, with its data.
    {
      std::vector<WORD> named;
      for (std::size_t i = 0; i < r.RunCount(); ++i) {
        const HB_CHAR_RUN run = r.Run(i);
        if (run.wLength == 0) continue;
        ASSERT_EQ(run.wFieldId, want.fieldAt[base + run.wStart - 1]) << "position " << base + run.wStart;
        if (run.wFieldId != 0 && std::find(named.begin(), named.end(), run.wFieldId) == named.end())
          named.push_back(run.wFieldId);
      }
      std::vector<WORD> records;
      for (const HB_RECORD_REF& f : r.Fields()) {
        const WORD id = hb::LoadU16(f.p);
        records.push_back(id);
        ASSERT_LT(id, want.fieldKind.size());
        EXPECT_EQ(f.p[2], want.fieldKind[id]);
        EXPECT_EQ(hb::LoadU16(f.p + kFieldHeadBytes), id);
      }
      std::sort(named.begin(), named.end());
      std::sort(records.begin(), records.end());
      EXPECT_EQ(records, named);
    }
    // Paragraphs, each with its own format; the last one covers only the
    // closing unit.
    for (std::size_t i = 0; i + 1 < r.ParagraphCount(); ++i, ++paragraph) {
      const HB_PARAGRAPH p = r.Paragraph(i);
      ASSERT_LT(paragraph, want.paragraphEnds.size());
      EXPECT_EQ(base + p.wEnd, want.paragraphEnds[paragraph]);
      ASSERT_GE(p.wFormat, 1);
      SD_PARA_FORMAT got{};
      hb::StoreRecord(got.data(), r.ParaFormat(p.wFormat - 1));
      hb::StoreRecord(got.data() + kParaFormatHeadBytes, r.ParaFormatExt(p.wFormat - 1));
      EXPECT_TRUE(got == ParaFormat(want.paraFormat[paragraph])) << "paragraph " << paragraph;
      EXPECT_EQ(r.ParagraphExt(i).abCarried[1], want.paraFormat[paragraph]);
    }
    // Table cells, in order, at their positions and with their formats.
    for (const HB_RECORD_REF& t : r.Tables(2)) {
      const BYTE* rec = t.p;
      const DWORD cells = DWORD{hb::LoadU16(rec)} * hb::LoadU16(rec + 2);
      for (DWORD k = 0; k < cells; ++k, ++cell) {
        const BYTE* at = rec + 12 + 18 * k;
        ASSERT_LT(cell, want.cells.size());
        EXPECT_EQ(hb::LoadU32(at + 4), want.cells[cell].left);
        EXPECT_EQ(base + hb::LoadU16(at), want.cells[cell].start);
        EXPECT_EQ(base + hb::LoadU16(at + 2), want.cells[cell].end);
        const WORD format = hb::LoadU16(at + 12);
        ASSERT_GE(format, 1);
        HB_CELL_FORMAT_FULL got{r.CellFormat(format - 1), r.CellFormatExt(format - 1)};
        const HB_CELL_FORMAT_FULL expected = CellFormat(want.cells[cell].format);
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << "cell " << cell;
      }
    }
    // Objects: the block's inline objects and floating shapes are those
    // whose positions fall into it, counted from its start.
    inlineSeen += r.ObjectCount();
    for (const std::shared_ptr<CFIShape>& s : block.floatingObjects) {
      ASSERT_LT(floatingSeen, want.floatingAnchors.size());
      EXPECT_EQ(s.get(), shapes[floatingSeen].get());
      EXPECT_EQ(base + static_cast<DWORD>(s->anchor), want.floatingAnchors[floatingSeen]);
      ++floatingSeen;
    }
    base += n;
    std::size_t inlineBefore = 0;
    for (DWORD p : want.inlinePositions) inlineBefore += p <= base ? 1 : 0;
    EXPECT_EQ(inlineSeen, inlineBefore);
  }
  EXPECT_EQ(base, total - 1);
  EXPECT_EQ(paragraph, want.paragraphEnds.size());
  EXPECT_EQ(cell, want.cells.size());
  EXPECT_EQ(floatingSeen, want.floatingAnchors.size());
  EXPECT_EQ(inlineSeen, want.inlinePositions.size());
  // The inline objects' positions now count from their blocks' starts.
  for (const std::shared_ptr<CFObj>& obj : objects) EXPECT_GE(obj->position, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Stories, StoryCut,
    ::testing::Values(CutCase{"Plain", 6000, 2, 2, 0, false, 0, 0},
                      CutCase{"ManyFormats", 6000, 300, 120, 0, false, 0, 0},
                      CutCase{"RowTables", 5000, 20, 8, 7, false, 0, 0},
                      CutCase{"GroupedRows", 5000, 20, 8, 9, true, 0, 0},
                      CutCase{"Objects", 5000, 5, 3, 0, false, 3, 0},
                      CutCase{"Fields", 5000, 5, 3, 0, false, 0, 4},
                      CutCase{"Everything", 6000, 60, 30, 11, false, 5, 6}),
    [](const ::testing::TestParamInfo<CutCase>& param) { return std::string(param.param.name); });

}  // namespace
