// Subtrees written out early (CDomNode::Commit) against the same tree
// finished whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime/error.h"
#include "runtime/names.h"
#include "xml/dom.h"
#include "xml/sax_reader.h"

namespace {

constexpr char16_t kW[] = u"http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// The prefixes declared on the root. Tests rely on x, wp and b not being bound here.
const FR_NAMESPACE kRows[] = {{kW, u"w"}, {u"urn:r", u"r"}, NamespaceTable[42]};

// The tree takes elements as indexes into ElementNameTable; looking them up by name keeps the
// tests independent of the order of that table.
std::int32_t E(std::u16string_view name) {
  std::int32_t i = FindName(name, ElementNameTable, kElementNameCount);
  EXPECT_GE(i, 0) << "no element name";
  return i;
}

// Parses the saved bytes before returning them, so a test that only compares two outputs still
// notices when both are malformed.
std::string Save(CLumDomTree& tree) {
  std::unique_ptr<xml::DomStream> s;
  tree.SaveToStream(s);
  EXPECT_NE(s, nullptr);
  xml::SaxReader reader;
  EXPECT_EQ(reader.Parse(s->bytes.data(), s->bytes.size()), xml::SaxResult::kOk);
  return s->bytes;
}

// Builds a document whose body gets `paragraphs` paragraphs from `fill`;
// with `commit` each paragraph is committed as soon as it is filled.
using Fill = std::function<void(CDomNode* p, int index)>;

std::string Build(bool commit, int paragraphs, const Fill& fill, const char16_t* bodyUri = nullptr,
                  bool trailing = true) {
  auto tree = CLumDomTree::Create(nullptr);
  tree->CreateRoot(E(u"document"), u"w", kW, kRows, u"r");
  CDomNode* root = tree->Root();
  root->AddChild(E(u"background"), u"w")->SetPrefixedAttribute(u"w", u"color", u"FF0000");
  CDomNode* body = root->AddChild(E(u"body"), bodyUri ? u"b" : u"w", bodyUri);
  for (int i = 0; i < paragraphs; ++i) {
    // The namespace is passed explicitly because the body may be in another one; the paragraph
    // must not depend on its parent for it.
    CDomNode* p = body->AddChild(E(u"p"), u"w", kW);
    fill(p, i);
    // Committing comes after filling, since the node is removed from the tree and p must not be
    // used again.
    if (commit) p->Commit();
  }
  // An element after the committed paragraphs checks that ordinary nodes are still written in the
  // right place behind them. Without it, the last thing in the body is committed content.
  if (trailing) body->AddChild(E(u"sectPr"), u"w", kW)->AddChild(E(u"pgSz"));
  root->Finish();
  return Save(*tree);
}

struct CommitCase {
  const char* name;
  int paragraphs;
  Fill fill;
  const char16_t* bodyUri;
  bool trailing;
};

class CommitGivesTheSameBytes : public ::testing::TestWithParam<CommitCase> {};

TEST_P(CommitGivesTheSameBytes, AsFinishingTheWholeTree) {
  const CommitCase& c = GetParam();
  const std::string whole = Build(false, c.paragraphs, c.fill, c.bodyUri, c.trailing);
  const std::string committed = Build(true, c.paragraphs, c.fill, c.bodyUri, c.trailing);
  EXPECT_EQ(committed.size(), whole.size());
  // Compares inside EXPECT_TRUE so that a failure prints the first 600 bytes, not two documents of
  // several megabytes.
  EXPECT_TRUE(committed == whole) << committed.substr(0, 600);
}

void Runs(CDomNode* p, int i) {
  CDomNode* pPr = p->AddChild(E(u"pPr"), u"w");
  pPr->AddChild(E(u"jc"), u"w")->SetPrefixedAttribute(u"w", u"val", u"both");
  CDomNode* r = p->AddChild(E(u"r"), u"w");
  r->AddChild(E(u"rPr"), u"w")->AddChild(E(u"b"), u"w");
  CDomNode* t = r->AddChild(E(u"t"), u"w");
  t->SetAttribute(u"xml:space", u"preserve");
  // The letter depends on the index, so paragraphs written in the wrong order or twice change the
  // bytes: index 0 ends in a, index 27 in b.
  t->SetText(u"paragraph " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)));
}

// Text with everything that is escaped or dropped, and a character outside
// the BMP, long enough that the written content crosses its chunk edges.
void Escapes(CDomNode* p, int i) {
  std::u16string text;
  for (int k = 0; k < 40; ++k) text += u"<&>\"'\t\r\n\u00E9\u20AC\U0001F600\u0001\uFFFE\xD800";
  // The digit ends the last repetition, so that one is not followed by another <. The count in
  // EscapesCrossTheChunkEdgeIntact depends on this.
  text += static_cast<char16_t>(u'0' + i % 10);
  CDomNode* r = p->AddChild(E(u"r"), u"w");
  r->SetPrefixedAttribute(u"r", u"id", u"a\"b<c&d\te\nf");
  r->AddChild(E(u"t"), u"w")->SetText(text);
}

// Elements of namespaces declared nowhere above: the fix-up must declare
// them inside the committed subtree exactly as in the whole tree.
void ForeignNamespaces(CDomNode* p, int) {
  CDomNode* g = p->AddChild(E(u"graphic"), nullptr, u"urn:a");
  // The inner extent gives only the prefix and finds it bound on its parent, inline.
  g->AddChild(E(u"graphicData"))->AddChild(E(u"inline"), u"wp", u"urn:wp")->AddChild(E(u"extent"),
                                                                                    u"wp");
  // Outside inline that binding is out of scope, so the same prefix has to be declared again for
  // this element.
  p->AddChild(E(u"extent"), u"wp", u"urn:wp");
}

void Empty(CDomNode*, int) {}

INSTANTIATE_TEST_SUITE_P(
    DomCommit, CommitGivesTheSameBytes,
    ::testing::Values(CommitCase{"runs", 50, Runs, nullptr, true},
                      CommitCase{"no_trailing_sibling", 3, Runs, nullptr, false},
                      CommitCase{"empty_paragraphs", 4, Empty, nullptr, true},
                      CommitCase{"escapes_across_chunks", 2000, Escapes, nullptr, true},
                      CommitCase{"foreign_namespaces", 5, ForeignNamespaces, nullptr, true},
                      // The body declares its own namespace; its paragraphs
                      // are in w again, bound at the root.
                      CommitCase{"body_in_undeclared_namespace", 5, ForeignNamespaces, u"urn:b",
                                 true}),
    [](const ::testing::TestParamInfo<CommitCase>& c) { return std::string(c.param.name); });

TEST(DomCommit, EscapesCrossTheChunkEdgeIntact) {
  const std::string out = Build(true, 2000, Escapes);
  // One repetition is 31 bytes once escaped, so 2000 paragraphs of 40 make 2480000 bytes of text
  // alone, against a limit of 2097152.
  ASSERT_GT(out.size(), std::size_t{2} << 20);  // more than one written chunk
  // One full repetition as it is written, followed by the start of the next. In text the quotes,
  // tab and newline stay raw, \r becomes a reference and the forbidden characters disappear.
  const std::string piece =
      "&lt;&amp;&gt;\"'\t&#13;\n\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80&lt;&amp;";
  std::size_t count = 0;
  for (std::size_t at = out.find(piece); at != std::string::npos; at = out.find(piece, at + 1)) {
    ++count;
  }
  // The 40th repetition in a paragraph is followed by the digit and doesn't match, which leaves
  // 39. A sequence cut or doubled at a chunk edge would lower the count.
  EXPECT_EQ(count, std::size_t{2000} * 39);
  // Attribute values follow other rules than text: the quote, tab and newline are escaped here.
  EXPECT_NE(out.find("r:id=\"a&quot;b&lt;c&amp;d&#9;e&#10;f\""), std::string::npos);
}

TEST(DomCommit, UndeclaredAttributePrefixFailsAtCommit) {
  auto tree = CLumDomTree::Create(nullptr);
  tree->CreateRoot(E(u"document"), u"w", kW, kRows);
  CDomNode* p = tree->Root()->AddChild(E(u"body"), u"w")->AddChild(E(u"p"), u"w");
  // Neither the rows nor an element above declares x, and setting the attribute raises no error
  // yet; the prefix is resolved at commit.
  p->SetPrefixedAttribute(u"x", u"id", u"1");
  // Starts at 0 so that a commit that doesn't throw fails the check below.
  int code = 0;
  try {
    p->Commit();
  } catch (const flt::error::CError& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 9);
  // The failed paragraph left nothing written; its node is still there.
  CDomNode* body = tree->Root()->firstChild;
  EXPECT_EQ(body->CountChildren(), 1);
  // The paragraph has an attribute but no children, and that counts as empty. Dropping it takes
  // the undeclared prefix out of the tree before Finish.
  EXPECT_EQ(p->DropIfEmpty(), nullptr);
  body->AddChild(E(u"p"), u"w")->Commit();
  tree->Root()->Finish();
  // Exactly one paragraph is found between the body tags, so the dropped one is gone and the later
  // commit worked after the failure. The tabs show that committed content is indented like the
  // rest.
  EXPECT_NE(Save(*tree).find("<w:body>\n\t\t<w:p/>\n\t</w:body>"), std::string::npos);
}

TEST(DomCommit, ReleasedDocumentCannotBeSavedAgain) {
  auto tree = CLumDomTree::Create(nullptr);
  tree->CreateRoot(E(u"document"), u"w", kW, kRows);
  CDomNode* body = tree->Root()->AddChild(E(u"body"), u"w");
  body->AddChild(E(u"p"), u"w")->Commit();
  EXPECT_EQ(body->CountChildren(), 0);  // the committed node is gone
  tree->Root()->Finish();
  // The paragraph appears in the output although the body has no children any more: its written
  // text is kept apart from the nodes until the tree is saved.
  EXPECT_NE(Save(*tree).find("<w:body>\n\t\t<w:p/>\n\t</w:body>"), std::string::npos);
  std::unique_ptr<xml::DomStream> again;
  int code = 0;
  try {
    // The first save gave the committed text away, and there are no nodes to write it from again,
    // so a second save throws instead of producing a document without it.
    tree->SaveToStream(again);
  } catch (const flt::error::CError& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 9);

  // A tree without committed content can be saved as often as wanted.
  auto plain = CLumDomTree::Create(nullptr);
  plain->CreateRoot(E(u"document"), u"w", kW, kRows);
  plain->Root()->AddChild(E(u"body"), u"w");
  plain->Root()->Finish();
  EXPECT_EQ(Save(*plain), Save(*plain));
}

TEST(DomCommit, CommitOnTheRootIsFinish) {
  auto a = CLumDomTree::Create(nullptr);
  a->CreateRoot(E(u"document"), u"w", kW, kRows);
  a->Root()->AddChild(E(u"body"), u"w")->AddChild(E(u"p"), u"w");
  // No Finish follows: on the root, Commit does that work itself and the tree can be saved at
  // once.
  a->Root()->Commit();
  auto b = CLumDomTree::Create(nullptr);
  b->CreateRoot(E(u"document"), u"w", kW, kRows);
  b->Root()->AddChild(E(u"body"), u"w")->AddChild(E(u"p"), u"w");
  b->Root()->Finish();
  EXPECT_EQ(Save(*a), Save(*b));
}

}  // namespace
