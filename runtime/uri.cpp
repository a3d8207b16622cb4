/*
 * Splits a link target (drive path, UNC path, URI or relative reference) into positions while
 * rewriting it in place to a form with forward slashes, then resolves it against stored bases or
 * makes it relative to one. SplitUri does the parsing; the link functions call it first and read
 * the text through Part, Path and Authority. A path, query or fragment start of 0 means absent,
 * otherwise it is the index just after the delimiter. InitBasePath fills the two bases that
 * ResolveLinkTarget uses, while MakeRelativeLinkPath is given its base.
 */
#include "runtime/uri.h"

#include "runtime/names.h"

namespace {

using U = std::uint32_t;

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsHex(char16_t c) {
  return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
// Expects a character that passed IsHex; others give a meaningless number.
int HexValue(char16_t c) {
  if (IsDigit(c)) return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return c - u'A' + 10;
}
char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }
bool IsSlash(char16_t c) { return c == u'/' || c == u'\\'; }

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

void ReplaceAll(std::u16string& s, std::size_t limit, char16_t from, char16_t to) {
  if (limit > s.size()) limit = s.size();
  for (std::size_t i = 0; i < limit; ++i) {
    if (s[i] == from) s[i] = to;
  }
}

void SlashesToBackslashes(std::u16string& s) { ReplaceAll(s, s.size(), u'/', u'\\'); }

// Sorted, because FindNameN halves the list. "file" has to stay at index 0, which SplitUri tests
// for.
const char16_t* const kSchemes[] = {u"file", u"http", u"https"};

// Keeps the positions behind an edit at `at` (0-based) in step with it.
struct Editor {
  std::u16string& t;
  FR_URI_PARTS& p;

  // Since a start is 1-based, pos - 1 is the index of the '?' or '#' itself. Path and authority
  // fields do not move here and are left to the caller. Inserting two slashes at 5 in
  // "file:/C:/x#y" takes fragmentStart from 11 to 13 and hierLength from 10 to 12.
  void Shift(std::size_t at, long delta) {
    auto moveIf = [&](U& pos) {
      if (pos != 0 && pos - 1 >= at) pos = static_cast<U>(static_cast<long>(pos) + delta);
    };
    moveIf(p.fragmentStart);
    moveIf(p.queryStart);
    p.length = static_cast<U>(static_cast<long>(p.length) + delta);
    // An insertion at the end of the hierarchical part belongs to it.
    if (at < p.hierLength || (delta > 0 && at == p.hierLength)) {
      p.hierLength = static_cast<U>(static_cast<long>(p.hierLength) + delta);
    }
  }
  void Insert(std::size_t at, char16_t c) {
    t.insert(t.begin() + static_cast<long>(at), c);
    Shift(at, 1);
  }
  void Erase(std::size_t at, std::size_t n) {
    t.erase(at, n);
    Shift(at, -static_cast<long>(n));
  }
};

void ScanCharacterFlags(const std::u16string& t, FR_URI_PARTS& p) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    char16_t c = t[i];
    // Space falls in the first group and 0x7F in the second. An escape needs both digits inside
    // the text, so "a%4" sets kUriBadPercent.
    if (c < 0x21) p.flags |= kUriControlOrSpace;
    else if (c > 0x7E) p.flags |= kUriNonAscii;
    else if (c == u'%') {
      if (i + 2 < t.size() && IsHex(t[i + 1]) && IsHex(t[i + 2])) p.flags |= kUriPercentEscape;
      else p.flags |= kUriBadPercent;
    }
  }
}

// Step 8: "file:" followed by exactly three slashes (drive form) or five
// (UNC form), "localhost" and stray ':' or '|' removed.
void NormaliseFileUri(Editor& ed, std::size_t afterColon) {
  std::u16string& t = ed.t;
  for (int guard = 0; guard < 64; ++guard) {
    std::size_t i = afterColon;
    while (i < t.size() && IsSlash(t[i])) ++i;
    const std::size_t slashes = i - afterColon;
    std::size_t j = i;
    while (j < t.size() && IsAsciiLetter(t[j])) ++j;
    const std::size_t letters = j - i;
    const bool sep = j < t.size() && (t[j] == u':' || t[j] == u'|');
    if (letters == 9) {
      std::u16string word;
      for (std::size_t k = i; k < j; ++k) word.push_back(Lower(t[k]));
      if (word == u"localhost") {
        ed.Erase(i, 9 + (sep ? 1 : 0));
        continue;
      }
    }
    if (letters == 0 && sep) {
      ed.Erase(j, 1);
      continue;
    }
    const std::size_t want = (letters == 1 && sep) ? 3 : 5;
    if (slashes < want) {
      for (std::size_t k = slashes; k < want; ++k) ed.Insert(afterColon, u'/');
    } else if (slashes > want) {
      ed.Erase(afterColon, slashes - want);
    }
    return;
  }
}

}  // namespace

// Expects a path that starts with '/': step 3 stops when it finds no '/' in front of the segment
// to be removed.
void RemoveDotSegments(std::u16string& t) {
  // 1. "/./" becomes "/".
  for (std::size_t k = t.find(u"/./"); k != std::u16string::npos; k = t.find(u"/./", k)) {
    t.erase(k, 2);
  }
  // 2. A final "/." loses its '.'.
  if (t.size() > 1 && t.compare(t.size() - 2, 2, u"/.") == 0) t.pop_back();
  // 3. "segment/../" goes.
  std::size_t from = 1;
  while (from < t.size()) {
    std::size_t k = t.find(u"/../", from);
    if (k == std::u16string::npos) break;
    std::size_t j = t.rfind(u'/', k - 1);
    if (j == std::u16string::npos || j >= k) break;
    // A ".." that follows another ".." has no segment to cancel, so the search moves on and
    // "/../../x" stays as it is.
    if (t.compare(j + 1, 3, u"../") == 0) {
      from = k + 1;
      continue;
    }
    t.erase(j + 1, k + 4 - (j + 1));
    // A removal can bring an earlier segment next to another "..": "/a/b/../../c" becomes
    // "/a/../c" and then "/c".
    from = 1;
  }
  // 4. A final "segment/.." goes.
  if (t.size() >= 4 && t.compare(t.size() - 3, 3, u"/..") == 0) {
    std::size_t k = t.size() - 3;
    if (k > 0) {
      std::size_t j = t.rfind(u'/', k - 1);
      if (j != std::u16string::npos && t.compare(j + 1, 3, u"../") != 0) t.erase(j + 1);
    }
  }
}

// Writing in place works because o never passes i. Decoded characters are not examined again, so
// "%2541" gives "%41". The text may shrink, after which positions from an earlier SplitUri no
// longer hold.
void PercentDecode(std::u16string& t) {
  std::size_t o = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == u'%' && i + 2 < t.size() && IsHex(t[i + 1]) && IsHex(t[i + 2])) {
      t[o++] = static_cast<char16_t>(HexValue(t[i + 1]) * 16 + HexValue(t[i + 2]));
      i += 2;
    } else {
      t[o++] = t[i];
    }
  }
  t.resize(o);
}

void PercentDecodeIfEscaped(std::u16string& t) {
  FR_URI_PARTS p;
  // The split is wanted for its character flags, which are set even when it returns false. It can
  // also rewrite t, for instance turning the backslashes of a drive path into '/'.
  SplitUri(t, p, 0);
  if (p.flags & kUriPercentEscape) PercentDecode(t);
}

// Kinds are 1 drive path, 2 UNC path, 3 URI with a scheme and 4 relative reference; 0 means
// refused, and the text may already have been edited by then. hierLength ends before the fragment
// and, for kinds 3 and 4, before the query.
bool SplitUri(std::u16string& t, FR_URI_PARTS& p, std::uint32_t f) {
  p = FR_URI_PARTS{};
  p.length = p.hierLength = static_cast<U>(t.size());
  Editor ed{t, p};
  auto finish = [&](U kind) {
    p.kind = kind;
    // Runs at each return, so the flags describe the text after its edits.
    ScanCharacterFlags(t, p);
    return kind != 0;
  };
  if (t.empty()) return finish(0);
  if (f & kSplitRecordFlag) p.flags |= kUriCallerFlag;

  // 3. Fragment.
  std::size_t hash = t.find(u'#');
  if (hash != std::u16string::npos) {
    if (hash + 1 == t.size()) {
      t.pop_back();
      p.length = p.hierLength = static_cast<U>(t.size());
      if (t.empty()) return finish(0);
    } else {
      p.hierLength = static_cast<U>(hash);
      p.fragmentStart = static_cast<U>(hash + 1);
      p.fragmentLength = static_cast<U>(t.size() - hash - 1);
    }
  }

  U kind = 0;
  bool skipToCut = false;
  std::size_t keepBackslashAt = std::u16string::npos;
  // 4. Drive path.
  if (p.hierLength >= 2 && t[1] == u':' && IsAsciiLetter(t[0])) {
    // Tested before the scheme search, which would take "C:" for a one-letter scheme.
    kind = 1;
    p.schemeStart = 1;
    p.schemeLength = 1;
    if (p.hierLength == 2 || (t[2] != u'\\' && t[2] != u'/')) {
      // "C:x" becomes "C:\x", so the path starts at 3 with or without a separator in the input.
      ed.Insert(2, u'\\');
      keepBackslashAt = 2;
    }
    p.pathStart = 3;
    p.pathLength = p.hierLength - 3;
    skipToCut = true;
  } else if (t.size() >= 2 && t[0] == u'\\' && t[1] == u'\\') {
    // 5. UNC path.
    if (t.size() < 3 || t[2] == u'\\' || t[2] == u'?') return finish(0);
    // For "\\srv\a" the separator is at 5, giving pathStart 6, pathLength 1 and authorityLength 3.
    // Forward slashes do not lead here: "//srv/a" is a relative reference with an authority.
    kind = 2;
    p.authorityStart = 1;
    std::size_t b = t.find(u'\\', 2);
    if (b != std::u16string::npos && b < p.hierLength) {
      p.pathStart = static_cast<U>(b + 1);
      p.pathLength = p.hierLength - p.pathStart;
      p.authorityLength = static_cast<U>(b - 2);
    } else {
      p.authorityLength = p.hierLength - 2;
    }
    skipToCut = true;
  }
  if (skipToCut) {
    // 6. Separators become '/' (a backslash added after a drive colon stays).
    for (std::size_t i = 0; i < p.hierLength && i < t.size(); ++i) {
      if (t[i] == u'\\' && i != keepBackslashAt) t[i] = u'/';
    }
  } else {
    // 7. Scheme.
    std::size_t colon = std::u16string::npos;
    if (IsAsciiLetter(t[0])) {
      for (std::size_t i = 1; i < p.hierLength; ++i) {
        char16_t c = t[i];
        if (c == u':') {
          colon = i;
          break;
        }
        if (!(IsAsciiLetter(c) || IsDigit(c) || c == u'+' || c == u'-' || c == u'.')) break;
      }
    }
    std::size_t scan = 0;
    if (colon != std::u16string::npos) {
      // kSchemes is in lower case and FindNameN is exact, so "HTTP" has to be folded first; t
      // keeps its own spelling.
      std::u16string lower;
      for (std::size_t i = 0; i < colon; ++i) lower.push_back(Lower(t[i]));
      p.schemeIndex = FindNameN(lower.data(), lower.size(), kSchemes, 3);
      p.schemeStart = 1;
      p.schemeLength = static_cast<U>(colon);
      const bool slashFollows = colon + 1 < t.size() && t[colon + 1] == u'/';
      if (p.schemeIndex == 0) {
        p.flags |= kUriFileScheme;
        kind = 3;
        NormaliseFileUri(ed, colon + 1);  // 8.
      } else if (slashFollows) {
        kind = 3;
      } else {
        // A scheme with no slash after it, as in "mailto:a@b", has no folder structure to build
        // on, so it cannot serve a strict caller.
        if (f & kSplitStrict) return finish(0);
        p.flags |= kUriOpaque;
        kind = 3;
      }
      scan = colon + 1;
    } else {
      // 9. Relative reference.
      if (f & kSplitStrict) return finish(0);
      kind = 4;
      ReplaceAll(t, p.hierLength, u'\\', u'/');
    }

    // 10. Query, authority and path.
    std::size_t q = t.find(u'?', scan);
    if (q != std::u16string::npos && q < p.hierLength) {
      p.queryStart = static_cast<U>(q + 1);
      p.queryLength = static_cast<U>(p.hierLength - q - 1);
      p.hierLength = static_cast<U>(q);
      if (p.queryLength == 0) {
        // Cleared before Erase, because Shift would otherwise keep a non-zero start for a query
        // that is gone.
        p.queryStart = 0;
        ed.Erase(q, 1);
      }
    }
    std::size_t pos = scan;
    if (pos + 1 < p.hierLength && t[pos] == u'/' && t[pos + 1] == u'/') {
      p.authorityStart = static_cast<U>(pos + 1);
      pos += 2;
      std::size_t s = t.find(u'/', pos);
      if (s != std::u16string::npos && s < p.hierLength) p.pathStart = static_cast<U>(s + 1);
    } else if (pos < p.hierLength && t[pos] == u'/') {
      p.pathStart = static_cast<U>(pos + 1);
    }
    if (p.pathStart != 0) {
      p.pathLength = p.hierLength - p.pathStart;
      if (p.authorityStart != 0) p.authorityLength = p.pathStart - p.authorityStart - 2;
    } else if (p.authorityStart != 0) {
      p.authorityLength = p.hierLength - p.authorityStart - 1;
    } else if (kind == 4) {
      p.pathLength = p.hierLength;
    }
    if (p.schemeIndex == 0 && p.pathStart != 0) {
      const std::size_t a = p.pathStart;  // first character after the path's '/'
      if (a + 1 < p.hierLength) {
        if (IsSlash(t[a]) && IsSlash(t[a + 1])) {
          p.fileForm = 2;
        } else if (IsAsciiLetter(t[a]) && (t[a + 1] == u':' || t[a + 1] == u'|')) {
          p.fileForm = 1;
          t[a + 1] = u':';
          if (a + 2 >= t.size() || !IsSlash(t[a + 2])) {
            ed.Insert(a + 2, u'\\');
            p.pathLength += 1;
          }
        }
      }
    }
    ReplaceAll(t, p.hierLength, u'\\', u'/');
    if (p.schemeIndex != 0 && p.authorityStart != 0 && p.authorityLength != 0) {
      std::u16string_view auth(t.data() + p.authorityStart + 1, p.authorityLength);
      std::size_t at = auth.find(u'@');
      // Looking for ':' from hostOffset passes over one inside "user:pw@". For "user@host:80"
      // hostOffset is 5 and portLength is 3, the colon included.
      if (at != std::u16string_view::npos) p.hostOffset = static_cast<U>(at + 1);
      std::size_t c = auth.find(u':', p.hostOffset);
      if (c != std::u16string_view::npos) {
        p.portLength = static_cast<U>(auth.size() - c);
        U port = 0;
        for (std::size_t i = c + 1; i < auth.size() && IsDigit(auth[i]); ++i) {
          // Digits are ignored once port reaches 100000000, which keeps the product within 32
          // bits.
          if (port < 100000000u) port = port * 10 + static_cast<U>(auth[i] - u'0');
        }
        p.port = port;
      }
    }
  }

  // 11. Query and fragment removed on request.
  if ((f & (kSplitStrict | kSplitAppendSlash | kSplitRecordFlag)) &&
      (p.queryStart != 0 || p.fragmentStart != 0)) {
    t.resize(p.hierLength);
    p.length = p.hierLength;
    p.queryStart = p.queryLength = p.fragmentStart = p.fragmentLength = 0;
  }

  // 12. The path made a folder.
  if (f & kSplitStrict) {
    const std::size_t begin = p.pathStart;
    const std::size_t end = begin + p.pathLength;
    if (p.pathLength != 0 && end <= t.size() && t[end - 1] != u'/') {
      if (f & kSplitAppendSlash) {
        ed.Insert(end, u'/');
        p.pathLength += 1;
      } else {
        std::size_t cut = begin;
        for (std::size_t i = end; i-- > begin;) {
          if (t[i] == u'/') {
            cut = i + 1;
            break;
          }
        }
        ed.Erase(cut, end - cut);
        p.pathLength = static_cast<U>(cut - begin);
      }
    }
    if (p.authorityStart != 0 && p.pathStart == 0) p.pathStart = p.authorityStart;
  }
  return finish(kind);
}

bool SetUriBase(FR_URI_BASE& base, std::u16string text, std::uint32_t flags) {
  base.text = std::move(text);
  if (!SplitUri(base.text, base.parts, flags)) {
    // A refused text may be half edited, so both fields are reset and no partial base remains.
    base.text.clear();
    base.parts = FR_URI_PARTS{};
    return false;
  }
  return true;
}

namespace {

bool IsFileDriveOrUnc(const FR_URI_PARTS& p) {
  return p.kind == 3 && (p.flags & kUriFileScheme) && (p.fileForm == 1 || p.fileForm == 2);
}

// "file:///C:/x" -> "C:\x", "file://///server/share" -> "\\server\share".
void FileUriToPath(std::u16string& t) {
  t.erase(0, t.size() < 8 ? t.size() : 8);
  PercentDecode(t);
  SlashesToBackslashes(t);
}

std::u16string_view Part(const std::u16string& t, U start, U length) {
  // Keeps substr from throwing on a start beyond the end; a length that runs past the end is
  // clipped by substr.
  if (start >= t.size()) return {};
  return std::u16string_view(t).substr(start, length);
}

std::u16string_view Path(const std::u16string& t, const FR_URI_PARTS& p) {
  return Part(t, p.pathStart, p.pathLength);
}
std::u16string_view Authority(const std::u16string& t, const FR_URI_PARTS& p) {
  return p.authorityStart ? Part(t, p.authorityStart + 1, p.authorityLength)
                          : std::u16string_view{};
}

}  // namespace

std::u16string InitBasePath(FR_LINK_BASE& state, std::u16string linkFolder,
                            std::u16string basePath, std::u16string_view hyperlinkBase,
                            std::u16string_view documentPath) {
  SetUriBase(state.linkFolder, std::move(linkFolder), kSplitStrict | kSplitAppendSlash);
  // basePath and then hyperlinkBase are tried as folders. documentPath comes last, and without
  // kSplitAppendSlash it loses its file name: "C:\docs\a.docx" makes HostPathOf return "C:\docs\".
  // kSplitStrict refuses relative texts as bases.
  if (!SetUriBase(state.basePath, std::move(basePath), kSplitStrict | kSplitAppendSlash) &&
      !SetUriBase(state.basePath, std::u16string(hyperlinkBase),
                  kSplitStrict | kSplitAppendSlash)) {
    SetUriBase(state.basePath, std::u16string(documentPath), kSplitStrict);
  }
  return HostPathOf(state.basePath);
}

std::u16string HostPathOf(const FR_URI_BASE& base) {
  if (!base.present()) return {};
  std::u16string out = base.text;
  const FR_URI_PARTS& p = base.parts;
  if (IsFileDriveOrUnc(p)) {
    FileUriToPath(out);
  } else if (p.kind == 1 || p.kind == 2) {
    SlashesToBackslashes(out);
  }
  return out;
}

// Relative targets are joined to basePath; others, unless opaque, have their folder replaced by
// linkFolder when one is present. t receives the result and its length is returned, 0 if the split
// fails.
std::uint32_t ResolveLinkTarget(const FR_LINK_BASE& state, std::u16string& t,
                                std::uint32_t f) {
  FR_URI_PARTS p;
  if (!SplitUri(t, p, f)) {
    t.clear();
    return 0;
  }
  std::uint32_t kind = p.kind;
  if (p.kind == 4) {
    const FR_URI_BASE& b = state.basePath;
    if (b.present()) {
      const FR_URI_PARTS& bp = b.parts;
      std::u16string n;
      if (bp.schemeStart) {
        n.append(Part(b.text, 0, bp.schemeLength));
        n.push_back(u':');
      }
      if (p.authorityStart) {
        n.append(u"//");
        n.append(Authority(t, p));
        if (p.pathStart) {
          n.push_back(u'/');
          n.append(Path(t, p));
        }
      } else {
        if (bp.authorityStart) {
          n.append(u"//");
          n.append(Authority(b.text, bp));
        }
        if (p.pathStart) {
          n.push_back(u'/');
          n.append(Path(t, p));
        } else {
          // The leading '/' is what RemoveDotSegments needs. Base path "docs/" and target
          // "../img/a.png" give "/docs/../img/a.png", then "/img/a.png".
          std::u16string path(u"/");
          path.append(Path(b.text, bp));
          path.append(Path(t, p));
          RemoveDotSegments(path);
          n.append(path);
        }
      }
      if (p.queryStart) {
        n.push_back(u'?');
        n.append(Part(t, p.queryStart, p.queryLength));
      }
      if (p.fragmentStart) {
        n.push_back(u'#');
        n.append(Part(t, p.fragmentStart, p.fragmentLength));
      }
      t = std::move(n);
      // The joined text has the shape of the base, so the base's kind decides about the slashes at
      // the end.
      kind = bp.kind;
    }
  } else {
    const FR_URI_BASE& lf = state.linkFolder;
    if (lf.present() && !(p.flags & kUriOpaque)) {
      std::u16string_view folder = Part(lf.text, 0, lf.parts.hierLength);
      if (p.pathStart == 0 || p.pathLength == 0 || (!t.empty() && t.back() == u'/')) {
        t.assign(folder);
      } else {
        std::size_t last = t.rfind(u'/', p.hierLength ? p.hierLength - 1 : 0);
        std::u16string rest = last == std::u16string::npos ? t : t.substr(last + 1);
        t.assign(folder);
        t.append(rest);
      }
      // The new text can be of another kind than the target was. Splitting a copy leaves t and p
      // untouched if it is refused.
      std::u16string copy = t;
      FR_URI_PARTS np;
      if (SplitUri(copy, np, 0)) {
        t = std::move(copy);
        p = np;
        kind = p.kind;
      }
    }
    if (IsFileDriveOrUnc(p)) {
      // Returns at once because the text is now decoded; a second pass would turn "%41", itself
      // decoded from "%2541", into "A".
      FileUriToPath(t);
      return static_cast<std::uint32_t>(t.size());
    }
  }
  // Has to precede the slash conversion, since the SplitUri call inside it turns backslashes into
  // '/' again.
  if (f & kResolvePercentDecode) PercentDecodeIfEscaped(t);
  if (kind == 1 || kind == 2 || kind == 4) SlashesToBackslashes(t);
  return static_cast<std::uint32_t>(t.size());
}

namespace {

// The drive letter or server of a drive or UNC path, or of a "file" URI in
// that form (percent-decoded); empty when there is none.
std::u16string RootName(const std::u16string& t, const FR_URI_PARTS& p) {
  if (p.kind == 1) return std::u16string(1, t[0]);
  if (p.kind == 2) return std::u16string(Authority(t, p));
  if (IsFileDriveOrUnc(p)) {
    std::u16string_view path = Path(t, p);
    if (p.fileForm == 1) return path.empty() ? std::u16string() : std::u16string(1, path[0]);
    // The path of the UNC form starts with "//", so the server runs from 2 to the next '/'. It is
    // decoded to match the plain spelling in a UNC path.
    std::u16string_view rest = path.substr(2 <= path.size() ? 2 : path.size());
    std::u16string server(rest.substr(0, rest.find(u'/')));
    PercentDecode(server);
    return server;
  }
  return {};
}

// The path from the '/' that opens it; a "file" URI paired with a drive or
// UNC path is taken from the '/' after its drive letter or server.
std::u16string PathForCompare(const std::u16string& t, const FR_URI_PARTS& p, bool afterRoot) {
  std::u16string_view path = Path(t, p);
  if (p.kind == 2) {
    return p.pathStart ? u"/" + std::u16string(path) : std::u16string(u"/");
  }
  if (afterRoot && IsFileDriveOrUnc(p)) {
    // For "C:/x" skipping 2 leaves "/x"; for "//server/share" the '/' at 8 leaves "/share". Both
    // then line up with the path of a drive or UNC text, which is why the rest is decoded too.
    std::size_t skip = 0;
    if (p.fileForm == 1) {
      skip = 2;  // "C:"
    } else {
      std::size_t s = path.find(u'/', 2 <= path.size() ? 2 : path.size());
      skip = s == std::u16string_view::npos ? path.size() : s;
    }
    std::u16string r(path.substr(skip <= path.size() ? skip : path.size()));
    PercentDecode(r);
    if (r.empty() || r[0] != u'/') r.insert(r.begin(), u'/');
    return r;
  }
  return u"/" + std::u16string(path);
}

}  // namespace

// Rewrites t relative to base when both share a root, and otherwise leaves it absolute. False,
// with t cleared, means that SplitUri refused the text; true does not tell whether a relative form
// was found.
bool MakeRelativeLinkPath(const FR_URI_BASE& base, std::u16string& t, std::uint32_t f) {
  FR_URI_PARTS p;
  if (!SplitUri(t, p, f)) {
    t.clear();
    return false;
  }
  std::u16string s = t.substr(0, p.hierLength);
  // Set aside so that comparison and slash changes leave the query and fragment alone.
  const std::u16string tail = t.substr(p.hierLength);
  const bool hasBase = base.present();
  const FR_URI_PARTS& bp = base.parts;
  const bool baseIsPath = hasBase && (bp.kind == 1 || bp.kind == 2);

  auto absolute = [&] {
    if (IsFileDriveOrUnc(p)) FileUriToPath(s);
    else if (p.kind == 1 || p.kind == 2) SlashesToBackslashes(s);
  };

  if (p.kind == 4) {
    if (!hasBase || baseIsPath) SlashesToBackslashes(s);
  } else if ((p.flags & kUriOpaque) || p.pathLength == 0 || !hasBase) {
    absolute();
  } else {
    bool shared = false;
    bool afterRoot = false;  // a "file" URI is paired with a drive or UNC path
    const bool tFile = p.kind == 3 && (p.flags & kUriFileScheme);
    const bool bFile = bp.kind == 3 && (bp.flags & kUriFileScheme);
    if (bp.kind == 1 || bp.kind == 2) {
      const std::uint32_t form = bp.kind;  // drive 1, UNC 2: the file forms match
      if ((p.kind == bp.kind || (tFile && p.fileForm == form)) &&
          EqualNoCase(RootName(t, p), RootName(base.text, bp))) {
        shared = true;
        afterRoot = tFile;
      }
    } else if (bFile) {
      if ((p.kind == 1 || p.kind == 2) && IsFileDriveOrUnc(bp) && p.kind == bp.fileForm &&
          EqualNoCase(RootName(t, p), RootName(base.text, bp))) {
        shared = true;
        afterRoot = true;
      } else if (tFile) {
        // Two "file" URIs keep the drive or server inside the compared path, so no separate root
        // check is made.
        shared = true;
      }
    } else if (bp.kind == 3 && p.kind == 3 && !tFile) {
      shared = EqualNoCase(Part(t, 0, p.schemeLength), Part(base.text, 0, bp.schemeLength)) &&
               EqualNoCase(Authority(t, p), Authority(base.text, bp)) &&
               (p.authorityStart != 0) == (bp.authorityStart != 0);
    }
    if (!shared) {
      absolute();
    } else {
      const std::u16string bpath = PathForCompare(base.text, bp, afterRoot);
      const std::u16string tpath = PathForCompare(t, p, afterRoot);
      // Case is ignored between two plain paths; a URI on either side makes the path comparison
      // exact.
      const bool noCase = (p.kind == 1 || p.kind == 2) && baseIsPath;
      // Both paths start with '/', so comparison begins at 1 and lastSlash tracks the last shared
      // separator. Base "/docs/a/" and target "/docs/b/x.docx" part at 6 with lastSlash 5; one '/'
      // remains in the base, giving "../" and then "b/x.docx".
      std::size_t i = 1;
      std::size_t lastSlash = 0;
      while (i < bpath.size() && i < tpath.size()) {
        char16_t a = bpath[i], b = tpath[i];
        if (noCase ? Lower(a) != Lower(b) : a != b) break;
        if (a == u'/') lastSlash = i;
        ++i;
      }
      if (i == bpath.size() && i == tpath.size()) {
        absolute();  // the same path: no relative form
      } else {
        std::u16string rel;
        for (std::size_t k = i; k < bpath.size(); ++k) {
          if (bpath[k] == u'/') rel.append(u"../");
        }
        rel.append(tpath.substr(lastSlash + 1));
        // Happens when the base does not end in '/': base path "/docs/x" and target "/docs/" part
        // at 6 with nothing left to write.
        if (rel.empty()) {
          absolute();
        } else {
          if (bp.kind != 3) SlashesToBackslashes(rel);
          s = std::move(rel);
        }
      }
    }
  }
  if (!(f & kSplitRecordFlag)) s.append(tail);
  t = std::move(s);
  return true;
}
