#include "xml/dom.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "runtime/error.h"
#include "runtime/names.h"
#include "xml/sax_reader.h"

namespace {

constexpr char kDecl[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
constexpr char16_t kW[] = u"http://schemas.openxmlformats.org/wordprocessingml/2006/main";

std::int32_t E(std::u16string_view name) {
  std::int32_t i = FindName(name, ElementNameTable, kElementNameCount);
  EXPECT_GE(i, 0) << "no element name";
  return i;
}

std::string Save(CLumDomTree& tree) {
  std::unique_ptr<xml::DomStream> s;
  tree.SaveToStream(s);
  EXPECT_NE(s, nullptr);
  // Everything saved must read back namespace-aware.
  xml::SaxReader reader;
  EXPECT_EQ(reader.Parse(s->bytes.data(), s->bytes.size()), xml::SaxResult::kOk) << s->bytes;
  return s->bytes;
}

int ErrorCode(auto&& f) {
  try {
    f();
  } catch (const flt::error::CError& e) {
    return e.code;
  }
  return 0;
}

const FR_NAMESPACE kWRow[] = {{kW, u"w"}};

TEST(DomWriter, RootWithoutChildrenIsEmptyElementAfterDeclaration) {
  auto tree = CLumDomTree::Create(nullptr);
  tree->CreateRoot(E(u"document"), u"w", kW, kWRow);
  tree->Root()->Finish();
  EXPECT_EQ(Save(*tree), std::string(kDecl) + "<w:document xmlns:w=\"" +
                             "http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>");
}

TEST(DomWriter, IndentsChildrenByDepthInTheOrderAdded) {
  auto tree = CLumDomTree::Create(nullptr);
  tree->CreateRoot(E(u"document"), u"w", u"urn:w", std::span<const FR_NAMESPACE>{});
  CDomNode* b = tree->Root()->AddChild(E(u"body"), u"w");
  CDomNode* p1 = b->AddChild(E(u"p"), u"w");
  CDomNode* p2 = b->AddChild(E(u"p"), u"w");
  // Filled out of order: the document order is the order of adding.
  p2->AddChild(E(u"r"), u"w")->AddChild(E(u"t"), u"w")->SetText(u" two ");
  p1->SetPrefixedAttribute(u"w", u"rsidR", u"00A1");
  EXPECT_EQ(b->CountChildren(), 2);
  tree->Root()->Finish();
  EXPECT_EQ(tree->Root()->firstChild, nullptr);
  EXPECT_EQ(Save(*tree), std::string(kDecl) +
                             "<w:document xmlns:w=\"urn:w\">\n\t<w:body>\n\t\t<w:p w:rsidR=\"00A1\"/>"
                             "\n\t\t<w:p>\n\t\t\t<w:r>\n\t\t\t\t<w:t> two </w:t>\n\t\t\t</w:r>"
                             "\n\t\t</w:p>\n\t</w:body>\n</w:document>");
}

TEST(DomWriter, DeepTreesIndentAtMost254TabsAndNeedNoRecursion) {
  for (int depth : {300, 200000}) {
    auto tree = CLumDomTree::Create(nullptr);
    tree->CreateRoot(E(u"document"), nullptr, u"urn:d", {});
    CDomNode* n = tree->Root();
    for (int i = 0; i < depth; ++i) n = n->AddChild(E(u"p"));
    std::string out;
    if (depth == 300) {
      tree->Root()->Finish();
      out = Save(*tree);
      std::string deepest = "\n" + std::string(254, '\t') + "<p/>";
      EXPECT_NE(out.find(deepest), std::string::npos);
      EXPECT_EQ(out.find(std::string(255, '\t')), std::string::npos);
    } else {
      tree->Root()->Finish();
      std::unique_ptr<xml::DomStream> s;
      tree->SaveToStream(s);
      EXPECT_GT(s->bytes.size(), static_cast<std::size_t>(depth) * 4);
    }
  }
  // An unfinished deep tree is destroyed flat too.
  auto tree = CLumDomTree::Create(nullptr);
  tree->CreateRoot(E(u"document"), nullptr, nullptr, {});
  CDomNode* n = tree->Root();
  for (int i = 0; i < 200000; ++i) n = n->AddChild(E(u"p"));
}

TEST(DomWriter, NamespaceFixUpDeclaresWhatIsNotInScope) {
  const char16_t* ct = NamespaceTable[53].uri;
  auto tree = CLumDomTree::Create(nullptr);
  tree->CreateRoot(E(u"Types"), nullptr, ct, {});
  CDomNode* d = tree->Root()->AddChild(E(u"Default"));
  d->SetAttribute(u"Extension", u"xml");
  tree->Root()->Finish();
  EXPECT_EQ(Save(*tree), std::string(kDecl) + "<Types xmlns=\"" +
                             "http://schemas.openxmlformats.org/package/2006/content-types\">" +
                             "\n\t<Default Extension=\"xml\"/>\n</Types>");

  // A prefixed child without URI inherits its parent's (no new declaration);
  // an unprefixed child of another namespace and a new prefix get theirs.
  auto t3 = CLumDomTree::Create(nullptr);
  t3->CreateRoot(E(u"document"), u"w", kW, kWRow);
  CDomNode* b3 = t3->Root()->AddChild(E(u"body"), u"w");
  b3->AddChild(E(u"graphic"), nullptr, u"urn:a")->AddChild(E(u"graphicData"));
  b3->AddChild(E(u"inline"), u"wp", u"urn:wp")->AddChild(E(u"extent"), u"wp");
  t3->Root()->Finish();
  std::string o3 = Save(*t3);
  EXPECT_NE(o3.find("<w:body>"), std::string::npos);
  EXPECT_NE(o3.find("<graphic xmlns=\"urn:a\">\n\t\t\t<graphicData/>"), std::string::npos) << o3;
  EXPECT_NE(o3.find("<wp:inline xmlns:wp=\"urn:wp\">\n\t\t\t<wp:extent/>"), std::string::npos) << o3;
}

TEST(DomWriter, UndeclaredAttributePrefixAndConflictingDeclarationFail) {
  auto tree = CLumDomTree::Create(nullptr);
  tree->CreateRoot(E(u"document"), u"w", kW, kWRow);
  tree->Root()->AddChild(E(u"body"), u"w")->SetPrefixedAttribute(u"r", u"id", u"rId1");
  tree->Root()->Finish();
  std::unique_ptr<xml::DomStream> s;
  EXPECT_EQ(ErrorCode([&] { tree->SaveToStream(s); }), 9);

  auto t2 = CLumDomTree::Create(nullptr);
  t2->CreateRoot(E(u"document"), u"w", u"urn:other", kWRow);
  t2->Root()->Finish();
  EXPECT_EQ(ErrorCode([&] { t2->SaveToStream(s); }), 9);
}

TEST(DomWriter, NamespaceDeclarationsAndIgnorableList) {
  const FR_NAMESPACE rows[] = {{kW, u"w"}, {u"urn:none", nullptr}, {u"urn:empty", u""},
                               NamespaceTable[42]};
  auto tree = CLumDomTree::Create(nullptr);
  tree->CreateRoot(E(u"document"), u"w", kW, rows, u"w14 w15");
  tree->Root()->Finish();
  std::string out = Save(*tree);
  EXPECT_NE(out.find(" xmlns:mc=\""), std::string::npos);
  EXPECT_NE(out.find(" mc:Ignorable=\"w14 w15\"/>"), std::string::npos) << out;
  EXPECT_EQ(out.find("urn:none"), std::string::npos);
  EXPECT_EQ(out.find("urn:empty"), std::string::npos);

  auto t2 = CLumDomTree::Create(nullptr);
  t2->CreateRoot(E(u"document"), u"w", kW, kWRow, u"");
  t2->Root()->Finish();
  EXPECT_EQ(Save(*t2).find("Ignorable"), std::string::npos);
}

TEST(DomWriter, AttributeFormsEscapingAndForbiddenCharacters) {
  auto tree = CLumDomTree::Create(nullptr);
  tree->CreateRoot(E(u"document"), nullptr, nullptr, {});
  CDomNode* r = tree->Root();
  DomDocument* d = r->document;
  DomElement* e = r->element;
  SetAttributeBool(d, e, u"b", true);
  SetAttributeInt(d, e, u"i", -5);
  SetAttributeUInt(d, e, u"u", 4000000000u);
  SetAttributeInt64(d, e, u"l", -9000000000ll);
  SetAttributeFloat(d, e, u"f", 1.0f / 3.0f);
  SetEmptyAttribute(d, e, u"empty");
  SetAttribute(d, e, u"s", u"old");
  SetAttribute(d, e, u"s", u"a<&\"'>\t\n\r\u0001\uFFFF\xD800");
  SetAttributeAnsi(d, e, u"ansi", "caf\xE9");
  SetAttributeVariant(d, e, u"v", xml::DomVariant{std::int32_t{7}});
  r->AddChild(E(u"t"))->SetText(std::u16string_view(u"x<&>\"\r\n\t\u0000y\U0001F600\xDC00z", 14));
  CDomNode* o = r->AddChild(E(u"shape"));
  o->SetOpacity(0);
  CDomNode* o2 = r->AddChild(E(u"shape"));
  o2->SetOpacity(128);
  CDomNode* o3 = r->AddChild(E(u"shape"));
  o3->SetOpacity(255);
  r->AddChild(E(u"t"))->SetTextInt(-42);
  r->Finish();
  std::string out = Save(*tree);
  EXPECT_NE(out.find("<document b=\"1\" i=\"-5\" u=\"4000000000\" l=\"-9000000000\" "
                     "f=\"0.3333333\" empty=\"\" s=\"a&lt;&amp;&quot;'>&#9;&#10;&#13;\" "
                     "ansi=\"caf\xC3\xA9\" v=\"7\">"),
            std::string::npos)
      << out;
  // The NUL is dropped along with the other forbidden units.
  EXPECT_NE(out.find("<t>x&lt;&amp;&gt;\"&#13;\n\ty\xF0\x9F\x98\x80z</t>"), std::string::npos)
      << out;
  EXPECT_NE(out.find("<shape/>\n\t<shape opacity=\"0.4980392\"/>\n\t<shape opacity=\"0\"/>"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("<t>-42</t>"), std::string::npos);
}

TEST(DomWriter, DropIfEmpty) {
  auto tree = CLumDomTree::Create(nullptr);
  tree->CreateRoot(E(u"document"), nullptr, nullptr, {});
  CDomNode* r = tree->Root();
  CDomNode* a = r->AddChild(E(u"p"));
  CDomNode* rPr = a->AddChild(E(u"rPr"));
  EXPECT_EQ(rPr->DropIfEmpty(), nullptr);
  EXPECT_EQ(a->CountChildren(), 0);
  CDomNode* textOnly = r->AddChild(E(u"t"));
  textOnly->SetText(u"kept?");
  CDomNode* keep = r->AddChild(E(u"body"));
  keep->AddChild(E(u"p"));
  EXPECT_EQ(textOnly->DropIfEmpty(), nullptr);
  EXPECT_EQ(keep->DropIfEmpty(), keep);
  EXPECT_EQ(r->DropIfEmpty(), r);
  EXPECT_EQ(r->CountChildren(), 2);
  EXPECT_EQ(r->firstChild, a);
  EXPECT_EQ(r->lastChild, keep);
  r->Finish();
  EXPECT_EQ(Save(*tree), std::string(kDecl) +
                             "<document>\n\t<p/>\n\t<body>\n\t\t<p/>\n\t</body>\n</document>");
}

TEST(DomWriter, AppendElementGoesInAtOnceWithoutIndentation) {
  auto tree = CLumDomTree::Create(nullptr);
  tree->CreateRoot(E(u"document"), u"w", kW, kWRow);
  CDomNode* r = tree->Root();
  CDomNode* drawing = r->AddChild(E(u"drawing"), u"w");
  DomElement* g = AppendElement(drawing->document, drawing->element, E(u"graphic"), u"a", u"urn:a");
  AppendElement(drawing->document, g, E(u"graphicData"), u"a", nullptr);
  AppendTextNode(drawing->document, g, u"t");
  AppendChildNode(nullptr, g);
  AppendChildNode(std::make_unique<DomElement>(u"a:ext", u"urn:a"), nullptr);
  AppendChildNode(std::make_unique<DomElement>(u"a:ext", u"urn:a"), g);
  r->Finish();
  EXPECT_NE(Save(*tree).find("<w:drawing><a:graphic xmlns:a=\"urn:a\"><a:graphicData/>t<a:ext/>"
                             "</a:graphic></w:drawing>"),
            std::string::npos);
}

TEST(DomWriter, ElementIndexesOutsideTheTableRaise9) {
  auto tree = CLumDomTree::Create(nullptr);
  EXPECT_EQ(ErrorCode([&] { tree->CreateRoot(522, nullptr, nullptr, {}); }), 9);
  EXPECT_EQ(ErrorCode([&] { tree->CreateRoot(-1, nullptr, nullptr, {}); }), 9);
  tree->CreateRoot(521, nullptr, nullptr, {});
  CDomNode* r = tree->Root();
  EXPECT_EQ(ErrorCode([&] { r->AddChild(-1); }), 9);
  EXPECT_EQ(ErrorCode([&] { r->AddChild(522); }), 9);
  EXPECT_EQ(ErrorCode([&] { AppendElement(r->document, r->element, -7, nullptr, nullptr); }), 9);
  EXPECT_EQ(ErrorCode([&] { AppendElement(r->document, nullptr, 0, nullptr, nullptr); }), 9);
  EXPECT_EQ(r->CountChildren(), 0);
}

TEST(DomWriter, TabsAndIndent) {
  EXPECT_EQ(MakeTabs(0), u"");
  EXPECT_EQ(MakeTabs(-3), u"");
  EXPECT_EQ(MakeTabs(3), u"\t\t\t");
  EXPECT_EQ(MakeTabs(1000).size(), 255u);
  EXPECT_EQ(MakeIndent(0), u"\n");
  EXPECT_EQ(MakeIndent(-1), u"\n");
  EXPECT_EQ(MakeIndent(2), u"\n\t\t");
  EXPECT_EQ(MakeIndent(300).size(), 255u);
}

// Subtrees written out early (CDomNode::Commit) against the same tree
// finished whole.
const FR_NAMESPACE kRows[] = {{kW, u"w"}, {u"urn:r", u"r"}, NamespaceTable[42]};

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
    CDomNode* p = body->AddChild(E(u"p"), u"w", kW);
    fill(p, i);
    if (commit) p->Commit();
  }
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
  EXPECT_TRUE(committed == whole) << committed.substr(0, 600);
}

void Runs(CDomNode* p, int i) {
  CDomNode* pPr = p->AddChild(E(u"pPr"), u"w");
  pPr->AddChild(E(u"jc"), u"w")->SetPrefixedAttribute(u"w", u"val", u"both");
  CDomNode* r = p->AddChild(E(u"r"), u"w");
  r->AddChild(E(u"rPr"), u"w")->AddChild(E(u"b"), u"w");
  CDomNode* t = r->AddChild(E(u"t"), u"w");
  t->SetAttribute(u"xml:space", u"preserve");
  t->SetText(u"paragraph " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)));
}

// Text with everything that is escaped or dropped, and a character outside
// the BMP, long enough that the written content crosses its chunk edges.
void Escapes(CDomNode* p, int i) {
  std::u16string text;
  for (int k = 0; k < 40; ++k) text += u"<&>\"'\t\r\n\u00E9\u20AC\U0001F600\u0001\uFFFE\xD800";
  text += static_cast<char16_t>(u'0' + i % 10);
  CDomNode* r = p->AddChild(E(u"r"), u"w");
  r->SetPrefixedAttribute(u"r", u"id", u"a\"b<c&d\te\nf");
  r->AddChild(E(u"t"), u"w")->SetText(text);
}

// Elements of namespaces declared nowhere above: the fix-up must declare
// them inside the committed subtree exactly as in the whole tree.
void ForeignNamespaces(CDomNode* p, int) {
  CDomNode* g = p->AddChild(E(u"graphic"), nullptr, u"urn:a");
  g->AddChild(E(u"graphicData"))->AddChild(E(u"inline"), u"wp", u"urn:wp")->AddChild(E(u"extent"),
                                                                                    u"wp");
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

// Random trees built and committed in every order a writer could use:
// nodes are added parent first and siblings in order, any complete subtree
// may be committed at any time (ahead of earlier siblings still open,
// before or after its own parent's other children), empty nodes are dropped
// at any time, and own content may be set late.  The saved bytes must be
// those of the same tree finished whole.
struct PlanNode {
  int parent = -1;
  std::vector<int> children;
  std::int32_t element = 0;
  int ns = 0;  // 0 w, 1 inherited, 2 wp bound on the element, 3 default namespace
  std::u16string attribute;  // value of w:val, none when empty
  std::u16string text;       // own text, none when empty
  bool appended = false;     // an element appended to its own content
  bool drop = false;         // a leaf dropped while empty of children
};

std::vector<PlanNode> RandomPlan(std::mt19937& rng) {
  static const char16_t* const kNames[] = {u"p", u"r", u"t", u"tbl", u"tr", u"tc", u"sectPr",
                                           u"pgSz", u"rPr", u"b", u"graphic", u"inline"};
  static const char16_t* const kTexts[] = {u"a", u"<&>\"'", u" two words ", u"\u00E9\U0001F600",
                                           u"x\ty"};
  std::vector<PlanNode> plan(1);
  plan[0].element = E(u"body");
  std::vector<std::pair<int, int>> open = {{0, 0}};  // node, depth
  const int size = 2 + static_cast<int>(rng() % 60);
  while (static_cast<int>(plan.size()) < size && !open.empty()) {
    const std::size_t at = rng() % open.size();
    const auto [parent, depth] = open[at];
    if (depth >= 6 || rng() % 5 == 0) {
      open.erase(open.begin() + static_cast<std::ptrdiff_t>(at));
      continue;
    }
    PlanNode n;
    n.parent = parent;
    n.element = E(kNames[rng() % std::size(kNames)]);
    n.ns = static_cast<int>(rng() % 7) < 4 ? 0 : static_cast<int>(rng() % 4);
    if (rng() % 3 == 0) n.attribute = kTexts[rng() % std::size(kTexts)];
    if (rng() % 4 == 0) n.text = kTexts[rng() % std::size(kTexts)];
    else if (rng() % 8 == 0) n.appended = true;
    const int index = static_cast<int>(plan.size());
    plan[static_cast<std::size_t>(parent)].children.push_back(index);
    plan.push_back(n);
    open.push_back({index, depth + 1});
  }
  for (PlanNode& n : plan)
    if (n.parent >= 0 && n.children.empty() && rng() % 6 == 0) n.drop = true;
  return plan;
}

void FillNode(CDomNode* node, const PlanNode& n, bool late) {
  if (!n.attribute.empty()) node->SetPrefixedAttribute(u"w", u"val", n.attribute);
  if (n.appended && !late) AppendElement(node->document, node->element, E(u"b"), u"w", nullptr);
  if (!n.text.empty() && late) node->SetText(n.text);
}

CDomNode* AddPlanned(CDomNode* parent, const PlanNode& n) {
  switch (n.ns) {
    case 0: return parent->AddChild(n.element, u"w", kW);
    case 1: return parent->AddChild(n.element, u"w");
    case 2: return parent->AddChild(n.element, u"wp", u"urn:wp");
    default: return parent->AddChild(n.element, nullptr, u"urn:d");
  }
}

// With `rng` null the tree is built in document order and finished whole;
// otherwise in a random order a writer could use, committing as it goes.
std::string BuildPlanned(const std::vector<PlanNode>& plan, std::mt19937* rng) {
  auto tree = CLumDomTree::Create(nullptr);
  tree->CreateRoot(E(u"document"), u"w", kW, kRows, u"r");
  CDomNode* root = tree->Root();
  root->AddChild(E(u"background"), u"w")->SetPrefixedAttribute(u"w", u"color", u"FF0000");
  const std::size_t count = plan.size();
  std::vector<CDomNode*> nodes(count, nullptr);
  std::vector<bool> created(count, false), gone(count, false), late(count, false);
  nodes[0] = root->AddChild(plan[0].element, u"w");
  created[0] = true;
  auto create = [&](std::size_t i) {
    const PlanNode& n = plan[i];
    nodes[i] = AddPlanned(nodes[static_cast<std::size_t>(n.parent)], n);
    created[i] = true;
    FillNode(nodes[i], n, false);
    if (rng == nullptr) {
      FillNode(nodes[i], n, true);
      if (n.drop) {
        EXPECT_EQ(nodes[i]->DropIfEmpty(), nullptr);
        gone[i] = true;
      }
    } else {
      late[i] = !n.text.empty();
    }
  };
  if (rng == nullptr) {
    for (std::size_t i = 1; i < count; ++i) create(i);  // plan order is document order
  } else {
    // The subtree of i is complete when every descendant exists and those
    // to be dropped are gone.
    std::function<bool(std::size_t)> complete = [&](std::size_t i) {
      if (!created[i] || late[i]) return false;
      for (int c : plan[i].children) {
        const std::size_t k = static_cast<std::size_t>(c);
        if (!gone[k] && (plan[k].drop || !complete(k))) return false;
      }
      return true;
    };
    std::function<void(std::size_t)> markGone = [&](std::size_t i) {
      gone[i] = true;
      for (int c : plan[i].children) markGone(static_cast<std::size_t>(c));
    };
    for (;;) {
      std::vector<std::size_t> creatable, committable, droppable, fillable;
      for (std::size_t i = 1; i < count; ++i) {
        const std::size_t parent = static_cast<std::size_t>(plan[i].parent);
        if (!created[i]) {
          const std::vector<int>& siblings = plan[parent].children;
          const auto me = std::find(siblings.begin(), siblings.end(), static_cast<int>(i));
          const bool previousMade =
              me == siblings.begin() || created[static_cast<std::size_t>(*(me - 1))];
          if (created[parent] && !gone[parent] && previousMade) creatable.push_back(i);
          continue;
        }
        if (gone[i]) continue;
        if (late[i]) fillable.push_back(i);
        if (plan[i].drop) droppable.push_back(i);
        else if (complete(i)) committable.push_back(i);
      }
      if (creatable.empty() && committable.empty() && droppable.empty() && fillable.empty()) break;
      const std::size_t pick = (*rng)() % 4;
      if (pick == 0 && !creatable.empty()) {
        create(creatable[(*rng)() % creatable.size()]);
      } else if (pick == 1 && !committable.empty() && (*rng)() % 3 != 0) {
        const std::size_t i = committable[(*rng)() % committable.size()];
        nodes[i]->Commit();
        markGone(i);
      } else if (pick == 2 && !droppable.empty()) {
        const std::size_t i = droppable[(*rng)() % droppable.size()];
        EXPECT_EQ(nodes[i]->DropIfEmpty(), nullptr);
        gone[i] = true;
      } else if (pick == 3 && !fillable.empty()) {
        const std::size_t i = fillable[(*rng)() % fillable.size()];
        FillNode(nodes[i], plan[i], true);
        late[i] = false;
      } else if (!creatable.empty()) {
        create(creatable.front());
      } else if (!fillable.empty()) {
        FillNode(nodes[fillable.front()], plan[fillable.front()], true);
        late[fillable.front()] = false;
      } else if (!droppable.empty()) {
        EXPECT_EQ(nodes[droppable.front()]->DropIfEmpty(), nullptr);
        gone[droppable.front()] = true;
      } else {
        break;  // only commits are left, and leaving them to Finish is allowed
      }
    }
  }
  root->AddChild(E(u"sectPr"), u"w");
  root->Finish();
  return Save(*tree);
}

TEST(DomCommit, RandomTreesInEveryCommitOrderSaveAsTheWholeTree) {
  for (std::uint32_t seed = 1; seed <= 400; ++seed) {
    std::mt19937 rng(seed);
    const std::vector<PlanNode> plan = RandomPlan(rng);
    const std::string whole = BuildPlanned(plan, nullptr);
    for (int order = 0; order < 6; ++order) {
      std::mt19937 orderRng(seed * 7919u + static_cast<std::uint32_t>(order));
      const std::string committed = BuildPlanned(plan, &orderRng);
      ASSERT_EQ(committed, whole) << "seed " << seed << " order " << order;
    }
  }
}

// A table left open ahead of a committed paragraph, rows committed out of
// order inside it, then the table committed: the body keeps document order.
TEST(DomCommit, OpenTableAheadOfCommittedParagraphsKeepsDocumentOrder) {
  auto build = [](bool commit) {
    auto tree = CLumDomTree::Create(nullptr);
    tree->CreateRoot(E(u"document"), u"w", kW, kRows);
    CDomNode* body = tree->Root()->AddChild(E(u"body"), u"w");
    body->AddChild(E(u"p"), u"w")->SetPrefixedAttribute(u"w", u"rsidR", u"1");
    CDomNode* tbl = body->AddChild(E(u"tbl"), u"w");
    CDomNode* after = body->AddChild(E(u"p"), u"w");
    after->SetPrefixedAttribute(u"w", u"rsidR", u"2");
    if (commit) after->Commit();
    CDomNode* row1 = tbl->AddChild(E(u"tr"), u"w");
    CDomNode* row2 = tbl->AddChild(E(u"tr"), u"w");
    row2->AddChild(E(u"tc"), u"w")->AddChild(E(u"p"), u"w");
    if (commit) row2->Commit();
    row1->AddChild(E(u"tc"), u"w")->AddChild(E(u"p"), u"w")->SetText(u"first");
    if (commit) row1->Commit();
    if (commit) tbl->Commit();
    body->AddChild(E(u"sectPr"), u"w");
    tree->Root()->Finish();
    return Save(*tree);
  };
  const std::string whole = build(false);
  EXPECT_EQ(build(true), whole);
  EXPECT_LT(whole.find("w:rsidR=\"1\""), whole.find("<w:tbl>"));
  EXPECT_LT(whole.find("first"), whole.find("w:rsidR=\"2\""));
}

// A node whose children were all committed is not empty: it keeps them.
TEST(DomCommit, NodeWithCommittedChildrenIsNotDropped) {
  auto tree = CLumDomTree::Create(nullptr);
  tree->CreateRoot(E(u"document"), u"w", kW, kRows);
  CDomNode* body = tree->Root()->AddChild(E(u"body"), u"w");
  CDomNode* tc = body->AddChild(E(u"tc"), u"w");
  tc->AddChild(E(u"p"), u"w")->Commit();
  EXPECT_EQ(tc->CountChildren(), 0);
  EXPECT_EQ(tc->DropIfEmpty(), tc);
  tree->Root()->Finish();
  EXPECT_NE(Save(*tree).find("<w:tc>\n\t\t\t<w:p/>\n\t\t</w:tc>"), std::string::npos);
}

TEST(DomCommit, EscapesCrossTheChunkEdgeIntact) {
  const std::string out = Build(true, 2000, Escapes);
  ASSERT_GT(out.size(), std::size_t{2} << 20);  // more than one written chunk
  const std::string piece =
      "&lt;&amp;&gt;\"'\t&#13;\n\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80&lt;&amp;";
  std::size_t count = 0;
  for (std::size_t at = out.find(piece); at != std::string::npos; at = out.find(piece, at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, std::size_t{2000} * 39);
  EXPECT_NE(out.find("r:id=\"a&quot;b&lt;c&amp;d&#9;e&#10;f\""), std::string::npos);
}

TEST(DomCommit, UndeclaredAttributePrefixFailsAtCommit) {
  auto tree = CLumDomTree::Create(nullptr);
  tree->CreateRoot(E(u"document"), u"w", kW, kRows);
  CDomNode* p = tree->Root()->AddChild(E(u"body"), u"w")->AddChild(E(u"p"), u"w");
  p->SetPrefixedAttribute(u"x", u"id", u"1");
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
  EXPECT_EQ(p->DropIfEmpty(), nullptr);
  body->AddChild(E(u"p"), u"w")->Commit();
  tree->Root()->Finish();
  EXPECT_NE(Save(*tree).find("<w:body>\n\t\t<w:p/>\n\t</w:body>"), std::string::npos);
}

TEST(DomCommit, ReleasedDocumentCannotBeSavedAgain) {
  auto tree = CLumDomTree::Create(nullptr);
  tree->CreateRoot(E(u"document"), u"w", kW, kRows);
  CDomNode* body = tree->Root()->AddChild(E(u"body"), u"w");
  body->AddChild(E(u"p"), u"w")->Commit();
  EXPECT_EQ(body->CountChildren(), 0);  // the committed node is gone
  tree->Root()->Finish();
  EXPECT_NE(Save(*tree).find("<w:body>\n\t\t<w:p/>\n\t</w:body>"), std::string::npos);
  std::unique_ptr<xml::DomStream> again;
  int code = 0;
  try {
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
  a->Root()->Commit();
  auto b = CLumDomTree::Create(nullptr);
  b->CreateRoot(E(u"document"), u"w", kW, kRows);
  b->Root()->AddChild(E(u"body"), u"w")->AddChild(E(u"p"), u"w");
  b->Root()->Finish();
  EXPECT_EQ(Save(*a), Save(*b));
}

}  // namespace
