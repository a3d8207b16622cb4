// Hidden and internal bookmark names: the tests, the prefix operations and
// the two name generators.
#include "fields/bookmark_names.h"

#include "hostdoc/string_list.h"

namespace fld {
namespace {

char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool EqualsUpper(std::u16string_view text, std::u16string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (UpperAscii(text[i]) != upper[i]) return false;
  }
  return true;
}

// Length of `prefix`, at least one decimal digit and "_" at the start of
// the name; 0 when they are not there.
std::size_t MatchNumberedPrefix(std::u16string_view name, std::u16string_view prefix) {
  if (name.size() < prefix.size() || name.substr(0, prefix.size()) != prefix) return 0;
  std::size_t i = prefix.size();
  const std::size_t digits = i;
  while (i < name.size() && name[i] >= u'0' && name[i] <= u'9') ++i;
  if (i == digits || i >= name.size() || name[i] != u'_') return 0;
  return i + 1;
}

// Characters of the original name a generated name carries at most.  Many
// marks may repeat one long name, and each copy becomes a name of its own:
// without a bound the names grow with the product of the two.
constexpr std::size_t kMaxGeneratedTail = 255;

// The candidates of a generator: the counter is advanced until the
// prefixed name is new in the list.
UINT AddNumbered(std::u16string_view prefix, std::u16string_view name, CStringList& list,
                 std::uint32_t& counter) {
  if (name.size() > kMaxGeneratedTail) {
    std::size_t keep = kMaxGeneratedTail;
    // Not between the two halves of a surrogate pair.
    if (name[keep - 1] >= 0xD800 && name[keep - 1] <= 0xDBFF) --keep;
    name = name.substr(0, keep);
  }
  for (;;) {
    ++counter;
    const UINT before = list.Count();
    const UINT id = list.FindOrAdd(FormatPrefixedName(prefix, counter, name));
    if (list.Count() != before) return id;
  }
}

}  // namespace

bool IsHiddenBookmarkName(std::u16string_view name) {
  if (name.size() > 4 && name[0] == u'_') {
    const std::u16string_view head = name.substr(0, 4);
    for (const std::u16string_view prefix : {u"_HLK", u"_HLT", u"_REF", u"_TOC"}) {
      if (EqualsUpper(head, prefix)) return true;
    }
  }
  return EqualsUpper(name, u"_GOBACK");
}

bool IsIgnoredBookmarkName(std::u16string_view name) {
  return name.size() >= kIgnorePrefix.size() && name.substr(0, kIgnorePrefix.size()) == kIgnorePrefix;
}

std::size_t MatchIdBookmarkPrefix(std::u16string_view name) {
  return MatchNumberedPrefix(name, kIdPrefix);
}

std::size_t MatchExportBookmarkPrefix(std::u16string_view name) {
  return MatchNumberedPrefix(name, kExportPrefix);
}

bool IsInternalBookmarkName(std::u16string_view name) {
  return IsIgnoredBookmarkName(name) || MatchIdBookmarkPrefix(name) > 0;
}

bool StripIdBookmarkPrefix(std::u16string& name) {
  const std::size_t n = MatchIdBookmarkPrefix(name);
  if (n == 0) return false;
  name.erase(0, n);
  return true;
}

bool StripExportBookmarkPrefix(std::u16string& name) {
  const std::size_t n = MatchExportBookmarkPrefix(name);
  if (n == 0) return false;
  name.erase(0, n);
  return true;
}

void AddIgnoreBookmarkPrefix(std::u16string& name) { name.insert(0, kIgnorePrefix); }

std::u16string FormatPrefixedName(std::u16string_view prefix, std::uint32_t counter,
                                  std::u16string_view name) {
  char16_t digits[10];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char16_t>(u'0' + counter % 10);
    counter /= 10;
  } while (counter != 0);
  std::u16string out;
  out.reserve(prefix.size() + n + 1 + name.size());
  out.append(prefix);
  while (n > 0) out.push_back(digits[--n]);
  out.push_back(u'_');
  out.append(name);
  return out;
}

UINT MakeIdBookmarkName(std::u16string_view name, CStringList& list, std::uint32_t& counter) {
  if (!name.empty() && !IsInternalBookmarkName(name)) {
    const UINT before = list.Count();
    const UINT id = list.FindOrAdd(name);
    if (list.Count() != before) return id;
  }
  return AddNumbered(kIdPrefix, name, list, counter);
}

UINT MakeExportBookmarkName(std::u16string_view name, CStringList& list, std::uint32_t& counter,
                            bool unique) {
  const bool prefixed = name.size() > 4 && MatchExportBookmarkPrefix(name) > 0;
  if (!prefixed && !name.empty()) {
    const UINT before = list.Count();
    const UINT id = list.FindOrAdd(name);
    if (list.Count() != before || !unique) return id;
  }
  return AddNumbered(kExportPrefix, name, list, counter);
}

}  // namespace fld
