// Builds stories in a story buffer the way the importer does (text, then the
// run, then the paragraph), and reads written blocks back with the block
// reader for comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hostdoc/ftxtb.h"
#include "hostdoc/host_block_reader.h"
#include "hostdoc/subdoc.h"

namespace hostbuild {

inline SD_CHAR_FORMAT CharFormat(SHORT height, SHORT weight = 400) {
  SD_CHAR_FORMAT f{};
  HB_CHAR_FORMAT base;
  base.sHeight = height;
  base.sWeight = weight;
  std::memcpy(base.szFaceName, "Arial", 6);
  hb::StoreRecord(f.data(), base);
  const char16_t face[] = u"Arial";
  for (int i = 0; i < 5; ++i) PutLE16(f.data() + kCharFormatHeadBytes + 16 + 2 * i, face[i]);
  return f;
}

inline SD_PARA_FORMAT ParaFormat(SHORT leftIndent) {
  SD_PARA_FORMAT f{};
  PutLE16(f.data() + 2, static_cast<WORD>(leftIndent));
  PutLE16(f.data() + 12, 100);
  PutLE32(f.data() + kParaFormatHeadBytes + 24, hb::kColorAuto);
  PutLE32(f.data() + kParaFormatHeadBytes + 28, hb::kColorNoBack);
  return f;
}

// A story under construction.
class Story {
 public:
  Story() : doc(std::make_unique<CSubDoc>(&owner)) {}
  // A story whose records another owner writes.
  explicit Story(CSubDocOwner* writer) : doc(std::make_unique<CSubDoc>(writer)) {}

  // Appends text in a run of the given character format.
  void Text(std::u16string_view text, const SD_CHAR_FORMAT& format, WORD fieldId = 0,
            BYTE fieldKind = 0, BYTE fieldFlags = 0) {
    doc->AppendText(text);
    SD_RUN run = MakeDefaultRun(doc->FindOrAddCharFormat(format, false));
    run.SetFieldId(fieldId);
    run.attrs[SD_RUN::kFieldKind] = fieldKind;
    run.attrs[SD_RUN::kFieldFlags] = fieldFlags;
    doc->AddRun(run);
    lastRun_ = run;
  }
  // Closes a paragraph with its mark, in the last run's attributes.
  void EndParagraph(const SD_PARA_FORMAT& format) {
    doc->AppendText(u"\n");
    doc->AddRun(lastRun_);
    SD_PARAGRAPH p;
    p.ext[0] = 7;  // carried bytes
    doc->AddParagraph(p, format);
  }
  void Paragraph(std::u16string_view text, const SD_CHAR_FORMAT& cf, const SD_PARA_FORMAT& pf) {
    Text(text, cf);
    EndParagraph(pf);
  }
  void Close() { doc->CloseStory(); }

  CSubDocOwner owner;
  std::unique_ptr<CSubDoc> doc;

 private:
  SD_RUN lastRun_ = MakeDefaultRun(0);
};

// What a story holds at each position, to compare across the cut.
struct Snapshot {
  std::u16string text;                 // without the closing unit
  std::vector<SD_CHAR_FORMAT> charAt;  // per position (0-based)
  std::vector<DWORD> paragraphEnds;    // without the closing paragraph
  std::vector<SD_PARA_FORMAT> paraFormatOfEnd;
};

inline Snapshot Take(CSubDoc& doc) {
  Snapshot s;
  const std::u16string& t = doc.Text();
  s.text.assign(t, 0, t.size() - 1);
  s.charAt.resize(s.text.size());
  for (const SD_RUN& r : doc.Runs())
    for (DWORD p = r.start; p < r.start + r.length && p <= s.text.size(); ++p)
      s.charAt[p - 1] = doc.CharFormats()[r.Format() - 1];
  for (std::size_t i = 0; i + 1 < doc.Paragraphs().size(); ++i) {
    s.paragraphEnds.push_back(doc.Paragraphs()[i].end);
    s.paraFormatOfEnd.push_back(doc.ParaFormats()[doc.Paragraphs()[i].format - 1]);
  }
  return s;
}

inline SD_CHAR_FORMAT JoinedCharFormat(const CHostBlockReader& r, std::size_t i) {
  SD_CHAR_FORMAT f{};
  hb::StoreRecord(f.data(), r.CharFormat(i));
  hb::StoreRecord(f.data() + kCharFormatHeadBytes, r.CharFormatExt(i));
  return f;
}

inline SD_PARA_FORMAT JoinedParaFormat(const CHostBlockReader& r, std::size_t i) {
  SD_PARA_FORMAT f{};
  hb::StoreRecord(f.data(), r.ParaFormat(i));
  hb::StoreRecord(f.data() + kParaFormatHeadBytes, r.ParaFormatExt(i));
  return f;
}

// Reads the blocks back and rebuilds the snapshot of the story they hold.
// Every block is parsed and its content checked; a block that is not the
// last ends with one paragraph covering only its closing unit.
inline Snapshot ReadBack(const BlockList& blocks) {
  Snapshot s;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const CFTXTB& block = *blocks[b];
    CHostBlockReader r;
    DWORD options = CHostBlockReader::kCollectNames;
    r.Parse(block.Data(), block.Data() + block.Size(), options);
    EXPECT_EQ(r.View().pNext, block.Data() + block.Size());
    EXPECT_EQ(r.CheckContent(), 0) << "block " << b;
    const std::u16string_view text = r.Text();
    const DWORD n = r.View().nChars;
    EXPECT_EQ(text.back(), u'\0');
    EXPECT_EQ(block.lastChar - block.firstChar, n);
    EXPECT_EQ(block.firstChar, s.text.size());
    const std::size_t base = s.text.size();
    s.text.append(text.substr(0, n));
    s.charAt.resize(s.text.size());
    for (std::size_t i = 0; i < r.RunCount(); ++i) {
      const HB_CHAR_RUN run = r.Run(i);
      for (DWORD p = run.wStart; p < DWORD{run.wStart} + run.wLength && p <= n; ++p)
        s.charAt[base + p - 1] = JoinedCharFormat(r, run.wFormat - 1);
    }
    const HB_PARAGRAPH closing = r.Paragraph(r.ParagraphCount() - 1);
    EXPECT_EQ(+closing.wStart, n + 1);
    EXPECT_EQ(+closing.wEnd, n + 1);
    for (std::size_t i = 0; i + 1 < r.ParagraphCount(); ++i) {
      const HB_PARAGRAPH p = r.Paragraph(i);
      s.paragraphEnds.push_back(static_cast<DWORD>(base + p.wEnd));
      s.paraFormatOfEnd.push_back(JoinedParaFormat(r, p.wFormat - 1));
      EXPECT_EQ(+r.ParagraphExt(i).wStyle, 7u);
    }
  }
  return s;
}

inline void ExpectSame(const Snapshot& a, const Snapshot& b) {
  ASSERT_EQ(a.text.size(), b.text.size());
  EXPECT_TRUE(a.text == b.text);
  for (std::size_t i = 0; i < a.charAt.size(); ++i)
    if (a.charAt[i] != b.charAt[i]) {
      ADD_FAILURE() << "character format differs at position " << i + 1;
      break;
    }
  EXPECT_EQ(a.paragraphEnds, b.paragraphEnds);
  EXPECT_TRUE(a.paraFormatOfEnd == b.paraFormatOfEnd);
}

}  // namespace hostbuild
