// Host field records to complex fields: the marks, instruction texts and
// form-field data written for each kind, fields over several paragraphs and
// text blocks, and host data that is damaged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export_support.h"

using exptest::ExportDocument;

namespace {

using namespace std::string_literals;

// Starts count from 1, and start and length are in UTF-16 units, so HostRun(2, 3) covers units 2
// to 4. The defaults, field 0 and kind 0, make a run outside a field; a field run needs both its
// id and its kind to match a record of the block.
HB_CHAR_RUN HostRun(WORD start, WORD length, WORD field = 0, BYTE kind = 0) {
  HB_CHAR_RUN r{};
  r.wFormat = 1;
  r.wStart = start;
  r.wLength = length;
  r.crText = hb::kColorAuto;
  r.crShading = hb::kColorNoBack;
  r.wFieldId = field;
  r.bFieldKind = kind;
  return r;
}

// A field record whose data is exactly these bytes.
std::vector<BYTE> RawField(WORD id, BYTE kind, const std::vector<BYTE>& data, DWORD param = 0) {
  // The header takes 2 + 1 + 3 + 4 + 4 = 14 bytes, and the size stored in it counts the data
  // alone. Nothing is appended, so a test can leave out the closing NUL or end on half a unit.
  testhb::CImage r;
  r.U16(id);
  r.U8(kind);
  r.Zeros(3);
  r.U32(param);
  r.U32(static_cast<DWORD>(data.size()));
  for (const BYTE b : data) r.U8(b);
  return r.bytes;
}

// Writes the low byte first and adds no NUL: u"abc" gives the 6 bytes 61 00 62 00 63 00.
std::vector<BYTE> Utf16Bytes(std::u16string_view text) {
  std::vector<BYTE> bytes;
  for (const char16_t c : text) {
    bytes.push_back(static_cast<BYTE>(c));
    bytes.push_back(static_cast<BYTE>(c >> 8));
  }
  return bytes;
}

// "a", the field's text (an empty run when there is none) and "b" in one
// paragraph; the field's record is given as its bytes.
testhb::TestDocument OneField(const std::vector<BYTE>& record, BYTE kind,
                              std::u16string fieldText = u"XYZ", WORD runId = 1) {
  testhb::TestDocument d = exptest::OneBlock(u"a" + fieldText + u"b");
  testhb::TestTextBlock& b = d.blocks[0];
  // With u"XYZ" the text is "aXYZb" and the runs start at 1, 2 and 5 with lengths 1, 3 and 1. With
  // no field text the middle run has length 0 and shares start 2 with the run of "b"; the field's
  // marks are still expected from it.
  const WORD n = static_cast<WORD>(fieldText.size());
  b.runs = {HostRun(1, 1), HostRun(2, n, runId, kind), HostRun(static_cast<WORD>(2 + n), 1)};
  b.fields = {record};
  return d;
}

// The paragraphs' content in order: "t:" and the text of a w:t, "instr:[...]"
// for a w:instrText, the fldChar types, "ffData" for a form field's data,
// "|" between paragraphs.
std::string Marks(const std::string& xml) {
  std::string out;
  const auto add = [&out](const std::string& token) {
    if (!out.empty()) out += ' ';
    out += token;
  };
  // Starting at the body keeps anything written before it out of the result; without a body the
  // result is empty.
  std::size_t at = xml.find("<w:body>");
  while (at != std::string::npos && at < xml.size()) {
    const std::size_t tag = xml.find('<', at + 1);
    if (tag == std::string::npos) break;
    const auto textOf = [&](const char* close) {
      const std::size_t open = xml.find('>', tag) + 1;
      return xml.substr(open, xml.find(close, open) - open);
    };
    // The space in the pattern keeps out w:tab, w:tbl and other names that begin with w:t. It also
    // means that a w:t or w:instrText written without attributes is passed over.
    if (xml.compare(tag, 5, "<w:t ") == 0) {
      add("t:" + textOf("</w:t>"));
    } else if (xml.compare(tag, 13, "<w:instrText ") == 0) {
      add("instr:[" + textOf("</w:instrText>") + "]");
    } else if (xml.compare(tag, 26, "<w:fldChar w:fldCharType=\"") == 0) {
      // The pattern's 26 characters reach just past the opening quote, so the token is the
      // attribute's value alone, such as begin, separate or end.
      add(xml.substr(tag + 26, xml.find('"', tag + 26) - tag - 26));
    } else if (xml.compare(tag, 10, "<w:ffData>") == 0) {
      add("ffData");
    } else if (xml.compare(tag, 6, "</w:p>") == 0) {
      add("|");
    }
    // The scan goes on from the tag just seen, not from the end of its text. The closing tags met
    // on the way match no branch except that of the paragraph.
    at = tag;
  }
  return out;
}

// The w:ffData element as written, white space between tags removed.
std::string FormFieldData(const std::string& xml) {
  const std::size_t a = xml.find("<w:ffData>");
  if (a == std::string::npos) return "";
  // The 11 is the length of the closing tag, which stays in the result.
  const std::size_t e = xml.find("</w:ffData>", a) + 11;
  std::string out;
  bool inTag = false;
  for (std::size_t i = a; i < e; ++i) {
    const char c = xml[i];
    if (c == '<') inTag = true;
    if (c == '>') inTag = false;
    // Line breaks and tabs are dropped outside tags only; one inside an attribute value is kept
    // and would show up in the comparison.
    if (!inTag && (c == '\n' || c == '\t')) continue;
    out.push_back(c);
  }
  return out;
}

// The kind stands both in `record` and in `runKind`, because the exporter looks the record up by
// what the run says. `marks` is compared with the whole output of Marks, so stray or missing
// tokens fail a case as well.
struct WriterCase {
  const char* name;
  std::vector<BYTE> record;
  BYTE runKind;
  std::u16string fieldText;
  std::string marks;
};

// The id is fixed at 1, which OneField also gives its run by default, so the two meet without
// further setup. Data that must lack its closing NUL is built with RawField instead.
std::vector<BYTE> Field(BYTE kind, std::u16string_view data, DWORD param = 0) {
  return testhb::MakeField(1, kind, data, param);
}

TEST(FieldExport, MarksAndInstructionOfEachKind) {
  const std::string plain = "t:a t:XYZ t:b |";
  // The s suffix matters: a view made from a plain literal would end at the first NUL and lose the
  // items behind the field's name. For page fields the high half of the parameter picks the number
  // format: 0x30001 has 3 there and gives Arabic, 0x70001 has 7 and gives roman. Cases expecting
  // `plain` demand that the field's text survives when no marks are written, whereas XE drops its
  // text.
  const std::vector<WriterCase> cases = {
      {"page number, Arabic", Field(3, u"", 0x30001), 3, u"",
       R"(t:a begin instr:[ PAGE \* Arabic \* MERGEFORMAT ] separate end t:b |)"},
      {"page number, lower-case Roman", Field(3, u"", 0x70001), 3, u"",
       R"(t:a begin instr:[ PAGE \* roman \* MERGEFORMAT ] separate end t:b |)"},
      {"page number, upper-case Roman", Field(3, u"", 0x60001), 3, u"",
       R"(t:a begin instr:[ PAGE \* ROMAN \* MERGEFORMAT ] separate end t:b |)"},
      {"page count, upper-case letters", Field(9, u"", 0x50000), 9, u"",
       R"(t:a begin instr:[ NUMPAGES \* ALPHABETIC \* MERGEFORMAT ] separate end t:b |)"},
      {"page count, bullet format written Arabic", Field(9, u"", 0x20000), 9, u"",
       R"(t:a begin instr:[ NUMPAGES \* Arabic \* MERGEFORMAT ] separate end t:b |)"},
      {"page number with its text as result", Field(3, u"", 0x40001), 3, u"7",
       R"(t:a begin instr:[ PAGE \* alphabetic \* MERGEFORMAT ] separate t:7 end t:b |)"},
      {"REF with a switch", Field(7, u"REF\0_Ref1\0\\h\0"s), 7, u"XYZ",
       R"(t:a begin instr:[ REF _Ref1 \h ] separate t:XYZ end t:b |)"},
      {"a name written as the list has it", Field(7, u"pageref\0_Toc2\0\0"s), 7, u"XYZ",
       R"(t:a begin instr:[ PAGEREF _Toc2 ] separate t:XYZ end t:b |)"},
      {"an unknown name as stored", Field(7, u"Foo\0x\0\0"s), 7, u"XYZ",
       R"(t:a begin instr:[ Foo x ] separate t:XYZ end t:b |)"},
      {"XE without separate; its text is no result", Field(7, u"XE\0\"Entry\"\0"s), 7, u"XYZ",
       R"(t:a begin instr:[ XE "Entry" ] end t:b |)"},
      {"TC without separate", Field(7, u"TC\0\"Title\"\0\\l 2\0"s), 7, u"",
       R"(t:a begin instr:[ TC "Title" \l 2 ] end t:b |)"},
      {"PRIVATE without separate", Field(7, u"PRIVATE\0data\0"s), 7, u"",
       R"(t:a begin instr:[ PRIVATE data ] end t:b |)"},
      {"EMBED as plain runs", Field(7, u"EMBED\0Package\0"s), 7, u"XYZ", plain},
      {"SHAPE as plain runs", Field(7, u"SHAPE\0\0"s), 7, u"XYZ", plain},
      {"a content control's record writes no field", Field(7, u"SDTRUN\0<w:sdt/>\0"s), 7, u"XYZ",
       plain},
      {"code data of five bytes or fewer", Field(7, u"R"), 7, u"XYZ", plain},
      {"a blank name", Field(7, u"  \0x\0"s), 7, u"XYZ", plain},
      {"stored instruction", Field(8, u" MERGEFIELD Name "), 8, u"XYZ",
       R"(t:a begin instr:[ MERGEFIELD Name ] separate t:XYZ end t:b |)"},
      {"anchor in kind 1", Field(1, u"#Intro"), 1, u"XYZ",
       R"(t:a begin instr:[ HYPERLINK \l "Intro" ] separate t:XYZ end t:b |)"},
      {"target and anchor", Field(1, u"file.htm#sec"), 1, u"XYZ",
       R"(t:a begin instr:[ HYPERLINK "file.htm" \l "sec" ] separate t:XYZ end t:b |)"},
      {"backslashes doubled", Field(1, u"C:\\x.doc"), 1, u"XYZ",
       R"(t:a begin instr:[ HYPERLINK "C:\\x.doc" ] separate t:XYZ end t:b |)"},
      {"a URL with its query", Field(1, u"http://example.com/a?b=1#top"), 1, u"XYZ",
       R"(t:a begin instr:[ HYPERLINK "http://example.com/a?b=1" \l "top" ] separate t:XYZ end t:b |)"},
      {"anchor link", Field(2, u"Intro"), 2, u"XYZ",
       R"(t:a begin instr:[ HYPERLINK \l "Intro" ] separate t:XYZ end t:b |)"},
      {"a lone '#' is no link", Field(1, u"#"), 1, u"XYZ", plain},
      {"an empty link is none", Field(1, u"\0"s), 1, u"XYZ", plain},
      {"an unknown kind writes nothing", Field(5, u"x"), 5, u"XYZ", plain},
      // Data without the NULs its kind needs: no marks, plain text.
      {"link without its NUL", RawField(1, 1, Utf16Bytes(u"abc")), 1, u"XYZ", plain},
      {"code field name without its NUL", RawField(1, 7, Utf16Bytes(u"REFERENCE")), 7, u"XYZ", plain},
      {"stored instruction without its NUL", RawField(1, 8, Utf16Bytes(u" PAGE ")), 8, u"XYZ",
       plain},
      {"an item without its NUL is left out", RawField(1, 7, Utf16Bytes(u"REF\0_Ref1"s)), 7, u"XYZ",
       R"(t:a begin instr:[ REF ] separate t:XYZ end t:b |)"},
      {"an odd last byte is no unit", RawField(1, 1, {'a', 0, 0, 0, 'x'}), 1, u"XYZ",
       R"(t:a begin instr:[ HYPERLINK "a" ] separate t:XYZ end t:b |)"},
  };
  for (const WriterCase& c : cases) {
    SCOPED_TRACE(c.name);
    exptest::ExportResult r = ExportDocument(OneField(c.record, c.runKind, c.fieldText));
    // A failed ASSERT leaves the whole test, so later cases do not run; the EXPECT checks below
    // let the loop go on.
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(Marks(r.parts["word/document.xml"]), c.marks);
    std::string message;
    EXPECT_TRUE(exptest::WellFormed(r.parts["word/document.xml"], &message)) << message;
  }
}

TEST(FieldExport, EmptyStoredInstructionFailsTheExport) {
  // The data is there, but its text ends at the first unit. That fails the whole export with code
  // 9, unlike a missing NUL, which only turns the field into plain text.
  EXPECT_EQ(ExportDocument(OneField(Field(8, u"\0"s), 8)).code, 9);
  // One byte of data is no instruction at all.
  EXPECT_EQ(ExportDocument(OneField(RawField(1, 8, {0}), 8)).code, 0);
}

// A bookmark field (kind 4) is a bookmark around its runs, not a complex
// field; one whose name lacks its NUL writes neither mark.
TEST(FieldExport, BookmarkFieldsAreBookmarks) {
  exptest::ExportResult r = ExportDocument(OneField(Field(4, u"Mark"), 4));
  ASSERT_EQ(r.code, 0);
  const std::string& xml = r.parts["word/document.xml"];
  EXPECT_EQ(Marks(xml), "t:a t:XYZ t:b |");
  const std::size_t start = xml.find(R"(<w:bookmarkStart w:id="0" w:name="Mark"/>)");
  const std::size_t text = xml.find(">XYZ<");
  const std::size_t end = xml.find(R"(<w:bookmarkEnd w:id="0"/>)");
  ASSERT_NE(start, std::string::npos) << xml;
  ASSERT_NE(end, std::string::npos) << xml;
  // A missing text would have the position npos, the largest value, and fail the second
  // comparison, so it needs no ASSERT of its own.
  EXPECT_LT(start, text);
  EXPECT_LT(text, end);
  r = ExportDocument(OneField(RawField(1, 4, Utf16Bytes(u"Mark")), 4));
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.parts["word/document.xml"].find("w:bookmark"), std::string::npos);
}

TEST(FieldExport, RunsWithoutTheirRecord) {
  // No record of the run's id, or none of its kind: the text is plain.
  for (const auto& [record, kind] : {std::pair{Field(7, u"REF\0x\0"s), BYTE{1}},
                                    std::pair{testhb::MakeField(2, 7, u"REF\0x\0"s), BYTE{7}}}) {
    // In the first pair the ids agree but the kinds differ, 7 in the record and 1 on the run. In
    // the second the kinds agree, but the record has id 2 and the run asks for 1.
    exptest::ExportResult r = ExportDocument(OneField(record, kind));
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(Marks(r.parts["word/document.xml"]), "t:a t:XYZ t:b |");
  }
  // Of two records of the id and kind the first is taken.
  testhb::TestDocument d = OneField(Field(7, u"REF\0first\0"s), 7);
  d.blocks[0].fields.push_back(Field(7, u"REF\0second\0"s));
  exptest::ExportResult r = ExportDocument(d);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(Marks(r.parts["word/document.xml"]),
            R"(t:a begin instr:[ REF first ] separate t:XYZ end t:b |)");
}

TEST(FieldExport, RecordPastTheBlockIsTheReadersError) {
  testhb::TestDocument d = OneField(Field(7, u"REF\0x\0"s), 7);
  testhb::CImage image = testhb::BuildDocument(d);
  ASSERT_TRUE(image.Has("block0.field0.size"));
  // The first size simply runs past the block's end. The second lies 16 below the 32-bit limit, so
  // a bounds check adding an offset of 16 or more in 32 bits would wrap to a small number and let
  // it pass. Both must give code 2.
  for (const DWORD size : {DWORD{1000}, DWORD{0xFFFFFFF0u}}) {
    // Each size is set in a fresh copy, so one damage does not carry over to the next.
    testhb::CImage damaged = image;
    damaged.Set("block0.field0.size", size);
    EXPECT_EQ(exptest::ExportBytes(damaged.bytes).code, 2) << size;
  }
}

TEST(FieldExport, AFieldOverParagraphsAndAdjacentFields) {
  // One field over two paragraphs, then a field right after another.
  testhb::TestDocument d = exptest::OneBlock(u"ab\ncdEF");
  testhb::TestTextBlock& b = d.blocks[0];
  // The text's units are a, b, line break, c, d, E, F. The run at 2 with length 4 therefore takes
  // b, the break, c and d, and its field begins in one paragraph and ends in the next. The runs at
  // 6 and 7 follow without a gap, so each field has to be ended before the next one begins.
  b.runs = {HostRun(1, 1), HostRun(2, 4, 1, 7), HostRun(6, 1, 2, 7), HostRun(7, 1, 3, 1)};
  b.fields = {testhb::MakeField(1, 7, u"TOC\0\\o\0"s), testhb::MakeField(2, 7, u"SEQ\0x\0"s),
              testhb::MakeField(3, 1, u"#y")};
  exptest::ExportResult r = ExportDocument(d);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(Marks(r.parts["word/document.xml"]),
            R"(t:a begin instr:[ TOC \o ] separate t:b | t:cd end begin instr:[ SEQ x ] )"
            R"(separate t:E end begin instr:[ HYPERLINK \l "y" ] separate t:F end |)");
}

// Two blocks; the field's runs end block 0 and begin block 1 (or not).
testhb::TestDocument TwoBlocks(bool continues) {
  testhb::TestDocument d;
  testhb::TestTextBlock first;
  first.text = u"aXY\n";
  first.runs = {HostRun(1, 1), HostRun(2, 3, 1, 7)};
  first.fields = {testhb::MakeField(1, 7, u"TOC\0\0"s)};
  testhb::TestTextBlock second;
  second.text = u"ZW\nb";
  second.runs = {HostRun(1, 3, continues ? 1 : 0, continues ? 7 : 0), HostRun(4, 1)};
  // When the field continues, it covers only Z, and the second run takes W, the line break and b.
  // Otherwise the runs set above stay, with Z, W and the break outside a field.
  if (continues) second.runs = {HostRun(1, 1, 1, 7), HostRun(2, 3)};
  // Both blocks carry record 1, so in the form that does not continue the second block holds a
  // record that none of its runs names.
  second.fields = first.fields;
  d.blocks = {first, second};
  return d;
}

TEST(FieldExport, AFieldCutAcrossBlocksIsOneField) {
  exptest::ExportResult r = ExportDocument(TwoBlocks(true));
  ASSERT_EQ(r.code, 0);
  // The block boundary must leave no trace: no end after XY and no second begin before Z. Whether
  // the field goes on shows only in the next block's first run, so the end cannot be settled from
  // the first block alone.
  EXPECT_EQ(Marks(r.parts["word/document.xml"]),
            R"(t:a begin instr:[ TOC ] separate t:XY | t:Z end t:W | t:b |)");
  r = ExportDocument(TwoBlocks(false));
  ASSERT_EQ(r.code, 0);
  // Here the end belongs to the paragraph of XY, before its "|", and not to the start of the next
  // block's paragraph.
  EXPECT_EQ(Marks(r.parts["word/document.xml"]),
            R"(t:a begin instr:[ TOC ] separate t:XY end | t:ZW | t:b |)");
}

TEST(FieldExport, AFieldOpenAtTheStorysEndIsEnded) {
  testhb::TestDocument d = exptest::OneBlock(u"aXY");
  // The field's run is the last one, so no later run can trigger the end mark; it has to come from
  // the close of the story, still inside the paragraph.
  d.blocks[0].runs = {HostRun(1, 1), HostRun(2, 2, 1, 7)};
  d.blocks[0].fields = {testhb::MakeField(1, 7, u"REF\0x\0"s)};
  exptest::ExportResult r = ExportDocument(d);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(Marks(r.parts["word/document.xml"]),
            R"(t:a begin instr:[ REF x ] separate t:XY end |)");
}

// `data` holds the field's name and then its items, each ended by a NUL. `ffData` is the exact
// element expected, so the order of its children is checked too.
struct FormCase {
  const char* name;
  std::u16string data;
  std::string ffData;
  std::string marks;
};

TEST(FieldExport, FormFields) {
  const std::string text = R"(t:a begin ffData instr:[ FORMTEXT ] separate t:XYZ end t:b |)";
  // Children are expected in a set order, not the stored one: the check box stores its size after
  // the default but has it written before. Absent items still give an empty name, enabled, and
  // calcOnExit 0. Stored values are unescaped and escaped again, so "&#65;" comes out as A, while
  // the unknown "&bogus;" keeps its letters behind an escaped ampersand. The status text in upper
  // case with an apostrophe yields no element at all. Only FORMTEXT shows XYZ as its result; the
  // other two drop it.
  const std::vector<FormCase> cases = {
      {"text input",
       u"FORMTEXT\0w:name w:val=\"Text1\"\0w:enabled w:val=\"true\"\0w:calcOnExit w:val=\"false\"\0"
       u"w:helpText w:type=\"autotext\" w:val=\"a&amp;b\"\0w:statusText w:val=\"s &quot;q&quot;\"\0"
       u"w:default w:val=\"dflt\"\0w:format w:val=\"UPPERCASE\"\0w:maxLength w:val=\"12\"\0"
       u"w:type w:val=\"number\"\0"s,
       R"(<w:ffData><w:name w:val="Text1"/><w:enabled/><w:calcOnExit w:val="0"/>)"
       R"(<w:helpText w:type="autoText" w:val="a&amp;b"/><w:statusText w:type="text" w:val="s &quot;q&quot;"/>)"
       R"(<w:textInput><w:default w:val="dflt"/><w:format w:val="UPPERCASE"/><w:maxLength w:val="12"/>)"
       R"(<w:type w:val="number"/></w:textInput></w:ffData>)",
       text},
      {"check box with its size",
       u"FORMCHECKBOX\0w:name w:val=\"Check1\"\0w:default w:val=\"true\"\0w:checked w:val=\"false\"\0"
       u"w:size w:val=\"20\"\0w:sizeAuto w:val=\"false\"\0"s,
       R"(<w:ffData><w:name w:val="Check1"/><w:enabled/><w:calcOnExit w:val="0"/><w:checkBox>)"
       R"(<w:sizeAuto w:val="0"/><w:size w:val="20"/><w:default w:val="1"/><w:checked w:val="0"/>)"
       R"(</w:checkBox></w:ffData>)",
       R"(t:a begin ffData instr:[ FORMCHECKBOX ] end t:b |)"},
      {"drop-down list; a result beyond 25 is not written",
       u"FORMDROPDOWN\0w:name w:val=\"Drop1\"\0w:listEntry w:val=\"one\"\0w:listEntry w:val=\"t&amp;o\"\0"
       u"w:default w:val=\"1\"\0w:result w:val=\"40\"\0"s,
       R"(<w:ffData><w:name w:val="Drop1"/><w:enabled/><w:calcOnExit w:val="0"/><w:ddList>)"
       R"(<w:listEntry w:val="one"/><w:listEntry w:val="t&amp;o"/><w:default w:val="1"/>)"
       R"(</w:ddList></w:ffData>)",
       R"(t:a begin ffData instr:[ FORMDROPDOWN ] end t:b |)"},
      {"switch form, an unclosed quote, an unknown reference, an apostrophe",
       u"FORMTEXT\0\\name \"Sw\0w:helpText w:val=\"x&bogus;y&#65;\"\0W:STATUSTEXT W:VAL='z'\0"
       u"\\maxLength 7\0w:default w:val=\"open\0"s,
       R"(<w:ffData><w:name w:val="Sw"/><w:enabled/><w:calcOnExit w:val="0"/>)"
       R"(<w:helpText w:type="text" w:val="x&amp;bogus;yA"/><w:textInput><w:default w:val="open"/>)"
       R"(<w:maxLength w:val="7"/></w:textInput></w:ffData>)",
       text},
      {"no items", u"FORMTEXT\0"s,
       R"(<w:ffData><w:name w:val=""/><w:enabled/><w:calcOnExit w:val="0"/><w:textInput/></w:ffData>)", text},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    const BYTE kind = 7;
    exptest::ExportResult r = ExportDocument(OneField(Field(kind, c.data), kind));
    ASSERT_EQ(r.code, 0);
    const std::string& xml = r.parts["word/document.xml"];
    EXPECT_EQ(FormFieldData(xml), c.ffData);
    EXPECT_EQ(Marks(xml), c.marks);
    std::string message;
    // Comparing strings does not prove that the rest of the part parses, so the whole document is
    // checked as well.
    EXPECT_TRUE(exptest::WellFormed(xml, &message)) << message;
  }
}

}  // namespace
