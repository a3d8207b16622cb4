/*
 * Checks the link and base path functions against tables of input, flags and expected text.
 * SplitUri rewrites a string in place and fills FR_URI_PARTS with offsets into the rewritten text,
 * while RemoveDotSegments and PercentDecode edit their string directly. InitBasePath fills the
 * FR_LINK_BASE with which ResolveLinkTarget completes relative links; SetUriBase prepares the
 * FR_URI_BASE for MakeRelativeLinkPath, which goes the other way. Both directions are also tried
 * without a usable base.
 */
#include "runtime/uri.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace {

std::string U8(const std::u16string& s) { return plat::Utf16ToUtf8(s); }

struct SplitCase {
  std::u16string in;
  std::uint32_t flags;
  std::u16string out;  // normalised text
  // 0 means SplitUri returns false. In this table 1 is a drive path, 2 a server path, 3 a text
  // with a scheme and 4 a path with none of these.
  std::uint32_t kind;
  // -1 covers a missing scheme as well as one outside file, http and https: mailto still gets kind
  // 3.
  std::int32_t schemeIndex;
  // 1 for a file URL with a drive, 2 for one that names a server. Form 2 counts the server as
  // path, so //server/share is 14 units and authorityLength is 0.
  std::uint32_t fileForm;
  std::uint32_t pathStart;
  std::uint32_t pathLength;
  std::uint32_t authorityLength;
};

TEST(SplitUri, Table) {
  // Flag 0x01 cuts the text after its last slash, so a/b becomes a/, while 0x03 keeps b and adds a
  // slash if none is there. The relative and mailto rows pass with flags 0 but are rejected under
  // 0x01.
  const SplitCase cases[] = {
      {u"C:\\docs\\a.txt", 0, u"C:/docs/a.txt", 1, -1, 0, 3, 10, 0},
      {u"C:", 0, u"C:\\", 1, -1, 0, 3, 0, 0},
      {u"c:docs", 0, u"c:\\docs", 1, -1, 0, 3, 4, 0},
      {u"\\\\server\\share\\x", 0, u"//server/share/x", 2, -1, 0, 9, 7, 6},
      {u"\\\\server", 0, u"//server", 2, -1, 0, 0, 0, 6},
      {u"\\\\?\\C:\\x", 0, u"\\\\?\\C:\\x", 0, -1, 0, 0, 0, 0},
      {u"\\\\\\x", 0, u"\\\\\\x", 0, -1, 0, 0, 0, 0},
      {u"HTTP://host:8080/a/b?q#f", 0, u"HTTP://host:8080/a/b?q#f", 3, 1, 0, 17, 3, 9},
      {u"HTTP://host:8080/a/b?q#f", 0x01, u"HTTP://host:8080/a/", 3, 1, 0, 17, 2, 9},
      {u"HTTP://host:8080/a/b?q#f", 0x03, u"HTTP://host:8080/a/b/", 3, 1, 0, 17, 4, 9},
      {u"https://h", 0, u"https://h", 3, 2, 0, 0, 0, 1},
      {u"file://localhost/C|/x", 0, u"file:///C:/x", 3, 0, 1, 8, 4, 0},
      {u"file:C:/x", 0, u"file:///C:/x", 3, 0, 1, 8, 4, 0},
      {u"file://server/share", 0, u"file://///server/share", 3, 0, 2, 8, 14, 0},
      {u"file:///C|", 0, u"file:///C:/", 3, 0, 1, 8, 3, 0},
      {u"mailto:someone", 0, u"mailto:someone", 3, -1, 0, 0, 0, 0},
      {u"mailto:someone", 0x01, u"mailto:someone", 0, -1, 0, 0, 0, 0},
      {u"docs\\a.txt", 0, u"docs/a.txt", 4, -1, 0, 0, 10, 0},
      {u"docs\\a.txt", 0x01, u"docs\\a.txt", 0, -1, 0, 0, 0, 0},
      {u"/abs/x", 0, u"/abs/x", 4, -1, 0, 1, 5, 0},
      {u"a#", 0, u"a", 4, -1, 0, 0, 1, 0},
      {u"#", 0, u"", 0, -1, 0, 0, 0, 0},
      {u"", 0, u"", 0, -1, 0, 0, 0, 0},
      {u"http://h/x?", 0, u"http://h/x", 3, 1, 0, 9, 1, 1},
      {u"C:\\docs\\", 0x03, u"C:/docs/", 1, -1, 0, 3, 5, 0},
      {u"C:\\docs\\file.docx", 0x01, u"C:/docs/", 1, -1, 0, 3, 5, 0},
  };
  for (const SplitCase& c : cases) {
    std::u16string t = c.in;
    FR_URI_PARTS p;
    bool ok = SplitUri(t, p, c.flags);
    SCOPED_TRACE(U8(c.in) + " flags " + std::to_string(c.flags));
    EXPECT_EQ(ok, c.kind != 0);
    EXPECT_EQ(p.kind, c.kind);
    // For a rejected row only the return value and the kind count; the text and offsets are not
    // compared.
    if (c.kind == 0) continue;
    EXPECT_EQ(U8(t), U8(c.out));
    EXPECT_EQ(p.length, t.size());
    EXPECT_EQ(p.schemeIndex, c.schemeIndex);
    EXPECT_EQ(p.fileForm, c.fileForm);
    EXPECT_EQ(p.pathStart, c.pathStart);
    EXPECT_EQ(p.pathLength, c.pathLength);
    EXPECT_EQ(p.authorityLength, c.authorityLength);
  }
}

TEST(SplitUri, PortFlagsQueryAndFragment) {
  std::u16string t = u"http://user@host:8080/a%20b?q=1#frag";
  FR_URI_PARTS p;
  ASSERT_TRUE(SplitUri(t, p, 0x10));
  EXPECT_EQ(p.port, 8080u);
  // The colon counts, so :8080 is 5 units. The host offset of 5 skips user@ from the start of the
  // authority.
  EXPECT_EQ(p.portLength, 5u);
  EXPECT_EQ(p.hostOffset, 5u);
  EXPECT_EQ(p.flags & (kUriCallerFlag | kUriPercentEscape), kUriCallerFlag | kUriPercentEscape);
  EXPECT_EQ(U8(t), "http://user@host:8080/a%20b");  // 0x10 drops query and fragment
  EXPECT_EQ(p.queryStart, 0u);

  t = u"http://h/a b?q=1#f";
  ASSERT_TRUE(SplitUri(t, p, 0));
  // Both starts lie past their marker: the ? is at 12 and q at 13, the # at 16 and f at 17.
  // hierLength 12 is the text before the ?.
  EXPECT_EQ(p.queryStart, 13u);
  EXPECT_EQ(p.queryLength, 3u);
  EXPECT_EQ(p.fragmentStart, 17u);
  EXPECT_EQ(p.fragmentLength, 1u);
  EXPECT_EQ(p.hierLength, 12u);
  EXPECT_TRUE(p.flags & kUriControlOrSpace);

  t = u"mailto:x%zz\u00E9";
  ASSERT_TRUE(SplitUri(t, p, 0));
  EXPECT_EQ(p.flags & (kUriOpaque | kUriBadPercent | kUriNonAscii),
            kUriOpaque | kUriBadPercent | kUriNonAscii);
  t = u"file:///C:/x";
  ASSERT_TRUE(SplitUri(t, p, 0));
  EXPECT_TRUE(p.flags & kUriFileScheme);
}

TEST(RemoveDotSegments, Table) {
  // A .. removes the segment before it only if a slash stands in front of that segment: a/b/../c
  // gives a/c, but x/../y stays. A surplus .. is kept, so /a/../../b ends as /../b.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"/a/./b/../c/.", u"/a/c/"}, {u"/a/../../b", u"/../b"}, {u"x/../y", u"x/../y"},
      {u"a/b/../c", u"a/c"},        {u"/a/b/..", u"/a/"},      {u"/../a", u"/../a"},
      {u"/a/././b", u"/a/b"},       {u"/", u"/"},              {u"", u""},
      {u"/a/../b/../c", u"/c"},
  };
  for (const auto& [in, want] : cases) {
    std::u16string t = in;
    RemoveDotSegments(t);
    EXPECT_EQ(U8(t), U8(want)) << U8(in);
  }
}

TEST(PercentDecode, Table) {
  // A % without two hex digits after it stays, and the scan goes on at the next character: in %%41
  // the first % is kept and %41 gives A.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"a%20b%2", u"a b%2"}, {u"%zz", u"%zz"}, {u"%41%4a%4A", u"AJJ"}, {u"%%41", u"%A"},
      {u"x%2", u"x%2"},       {u"%", u"%"},
  };
  for (const auto& [in, want] : cases) {
    std::u16string t = in;
    PercentDecode(t);
    EXPECT_EQ(U8(t), U8(want)) << U8(in);
  }
  std::u16string t = u"docs\\a%20b";
  PercentDecodeIfEscaped(t);
  EXPECT_EQ(U8(t), "docs/a b");
}

TEST(ResolveLinkTarget, AgainstBasePathAndLinkFolder) {
  FR_LINK_BASE state;
  EXPECT_EQ(U8(InitBasePath(state, u"", u"C:\\docs", u"", u"")), "C:\\docs\\");
  // Flag 0x40 decodes escapes in relative and http links; a file URL is decoded without it. A
  // rooted link takes only the drive from the base. A rejected link becomes empty text with length
  // 0.
  struct Case {
    std::u16string in;
    std::uint32_t flags;
    std::u16string out;
  } cases[] = {
      {u"img/a.png", 0, u"C:\\docs\\img\\a.png"},
      {u"../a.png", 0, u"C:\\a.png"},
      {u"/root/a.png", 0, u"C:\\root\\a.png"},
      {u"a%20b.png", 0x40, u"C:\\docs\\a b.png"},
      {u"a%20b.png", 0, u"C:\\docs\\a%20b.png"},
      {u"http://h/x%20y", 0x40, u"http://h/x y"},
      {u"http://h/x%20y", 0, u"http://h/x%20y"},
      {u"file:///D:/x%20y.png", 0, u"D:\\x y.png"},
      {u"file://server/share/x", 0, u"\\\\server\\share\\x"},
      {u"D:\\pics\\a.png", 0, u"D:\\pics\\a.png"},
      {u"\\\\?\\bad", 0, u""},
  };
  for (const Case& c : cases) {
    std::u16string t = c.in;
    std::uint32_t n = ResolveLinkTarget(state, t, c.flags);
    EXPECT_EQ(U8(t), U8(c.out)) << U8(c.in);
    EXPECT_EQ(n, t.size());
  }

  FR_LINK_BASE none;
  EXPECT_EQ(InitBasePath(none, u"", u"", u"", u""), u"");
  std::u16string rel = u"img/a.png";
  EXPECT_EQ(ResolveLinkTarget(none, rel, 0), 9u);
  EXPECT_EQ(U8(rel), "img\\a.png");

  FR_LINK_BASE linked;
  // The link folder wins over the base path, and only the last segment of the link is kept. A link
  // ending in a slash therefore gives the folder itself, while mailto text is left alone.
  InitBasePath(linked, u"E:\\links", u"C:\\docs\\", u"", u"");
  std::u16string abs = u"C:\\pictures\\a.png";
  ResolveLinkTarget(linked, abs, 0);
  EXPECT_EQ(U8(abs), "E:\\links\\a.png");
  std::u16string folder = u"http://h/dir/";
  ResolveLinkTarget(linked, folder, 0);
  EXPECT_EQ(U8(folder), "E:\\links\\");
  std::u16string mail = u"mailto:x@y";
  ResolveLinkTarget(linked, mail, 0);
  EXPECT_EQ(U8(mail), "mailto:x@y");
}

TEST(InitBasePath, Fallbacks) {
  FR_LINK_BASE s;
  // An unusable base path falls back to HyperlinkBase, then to the document
  // path without its file name.
  EXPECT_EQ(U8(InitBasePath(s, u"", u"\\\\?x", u"http://site/base", u"")), "http://site/base/");
  EXPECT_EQ(U8(InitBasePath(s, u"", u"", u"rel/only", u"C:\\work\\doc.docx")), "C:\\work\\");
  EXPECT_EQ(U8(InitBasePath(s, u"", u"file:///C:/my%20docs/", u"", u"")), "C:\\my docs\\");
  // The state keeps the base path as it was given; only the returned text is decoded and in drive
  // form.
  EXPECT_EQ(U8(s.basePath.text), "file:///C:/my%20docs/");
  EXPECT_EQ(U8(InitBasePath(s, u"", u"", u"", u"\\\\srv\\share\\d.docx")), "\\\\srv\\share\\");
  EXPECT_EQ(InitBasePath(s, u"junk", u"", u"", u"just-a-name"), u"");
  EXPECT_FALSE(s.linkFolder.present());
}

TEST(MakeRelativeLinkPath, AgainstExportBase) {
  FR_URI_BASE base;
  ASSERT_TRUE(SetUriBase(base, u"C:\\docs\\", 0x03));
  // Names match without regard to case. Another drive or a web link stays absolute, and so does a
  // link equal to the base itself. Flag 0x10 drops the fragment.
  struct Case {
    std::u16string in;
    std::uint32_t flags;
    bool ok;
    std::u16string out;
  } cases[] = {
      {u"C:\\docs\\sub\\a.png", 0, true, u"sub\\a.png"},
      {u"c:\\Other\\a.png", 0, true, u"..\\Other\\a.png"},
      {u"C:\\DOCS\\a.png", 0, true, u"a.png"},
      {u"D:\\a.png", 0, true, u"D:\\a.png"},
      {u"http://host/x?q#f", 0, true, u"http://host/x?q#f"},
      {u"file:///C:/docs/my%20pic.png", 0, true, u"my pic.png"},
      {u"rel/a.png", 0, true, u"rel\\a.png"},
      {u"C:\\docs\\", 0, true, u"C:\\docs\\"},
      {u"C:\\docs\\a.png#x", 0, true, u"a.png#x"},
      {u"C:\\docs\\a.png#x", 0x10, true, u"a.png"},
      {u"\\\\?\\x", 0, false, u""},
  };
  for (const Case& c : cases) {
    std::u16string t = c.in;
    EXPECT_EQ(MakeRelativeLinkPath(base, t, c.flags), c.ok) << U8(c.in);
    EXPECT_EQ(U8(t), U8(c.out)) << U8(c.in);
  }

  FR_URI_BASE unc;
  // 0x03 adds a slash after dir, so dir counts as a folder and one .. is needed to leave it.
  ASSERT_TRUE(SetUriBase(unc, u"\\\\Server\\share\\dir", 0x03));
  std::u16string t = u"\\\\server\\share\\other\\x.png";
  EXPECT_TRUE(MakeRelativeLinkPath(unc, t, 0));
  EXPECT_EQ(U8(t), "..\\other\\x.png");

  FR_URI_BASE web;
  ASSERT_TRUE(SetUriBase(web, u"http://Host/a/b/", 0x03));
  t = u"http://host/a/c/d.html";
  EXPECT_TRUE(MakeRelativeLinkPath(web, t, 0));
  EXPECT_EQ(U8(t), "../c/d.html");
  t = u"https://host/a/c";
  EXPECT_TRUE(MakeRelativeLinkPath(web, t, 0));
  EXPECT_EQ(U8(t), "https://host/a/c");

  FR_URI_BASE fileBase;
  // A file URL base matches a drive path, and the result takes the slashes of the base, not those
  // of the link.
  ASSERT_TRUE(SetUriBase(fileBase, u"file:///C:/docs/", 0x03));
  t = u"C:\\docs\\x\\y.png";
  EXPECT_TRUE(MakeRelativeLinkPath(fileBase, t, 0));
  EXPECT_EQ(U8(t), "x/y.png");

  FR_URI_BASE absent;
  t = u"C:/x/y";
  EXPECT_TRUE(MakeRelativeLinkPath(absent, t, 0));
  EXPECT_EQ(U8(t), "C:\\x\\y");
}

}  // namespace
