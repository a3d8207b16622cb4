#include "fields/code_field_data.h"

#include "fields/field_names.h"
#include "fields/field_scan.h"

void AppendFieldNameItem(std::int32_t type, std::u16string& buffer) {
  buffer.append(FieldTypeName(type));
  buffer.push_back(0);
}

namespace {

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

constexpr std::size_t kNoMark = static_cast<std::size_t>(-1);

// The scan state: the current switch (0 none) and the cut mark, where the
// buffer goes back to when a \#, \* or \@ switch ends without an argument.
// Arguments are written into the buffer as they are scanned.
struct ItemWriter {
  std::u16string& buffer;
  char16_t current = 0;
  std::size_t mark = kNoMark;
  std::size_t before = 0;  // buffer size before the argument being written
  std::size_t start = 0;   // where its characters begin

  void CloseSwitch() {
    if (current != 0) {
      if (mark != kNoMark) buffer.resize(mark);
      else buffer.push_back(0);
    }
    mark = kNoMark;
  }

  // An argument of the current switch follows a blank; one without a switch
  // is an item of its own.
  void BeginArgument() {
    before = buffer.size();
    if (current != 0) buffer.push_back(u' ');
    start = buffer.size();
  }
  void EndArgument() {
    if (buffer.size() == start) {
      buffer.resize(before);
      return;
    }
    if (current == u'*') {
      std::u16string keyword(buffer, start);
      FindFormatKeyword(keyword);
      buffer.resize(start);
      buffer.append(keyword);
    }
    if (current != 0) mark = kNoMark;
    else buffer.push_back(0);
  }
};

}  // namespace

void AppendArgumentItems(std::u16string_view text, std::u16string& buffer) {
  ItemWriter writer{buffer};
  const std::size_t n = text.size();
  const char16_t* p = text.data();
  std::size_t i = 0;
  // Appends the characters from i up to a blank, a backslash or the end, and
  // the control characters among them other than the tab are dropped.
  const auto plainRun = [&](char16_t stop) {
    for (;;) {
      std::size_t j = i;
      while (j < n && p[j] > u' ' && p[j] != u'\\' && p[j] != stop) ++j;
      buffer.append(p + i, j - i);
      i = j;
      if (i == n || p[i] == u' ' || p[i] == u'\\' || p[i] == stop) return;
      if (p[i] == u'\t') buffer.push_back(u'\t');
      ++i;
    }
  };
  for (;;) {
    while (i < n && p[i] <= u' ') ++i;
    if (i == n) break;
    const char16_t c = p[i];
    if (c == u'"') {
      writer.BeginArgument();
      buffer.push_back(u'"');
      ++i;
      // Inside quotes everything up to the closing quote is kept as it
      // stands, blanks and backslashes too, but for the control characters
      // other than the tab.
      while (i < n && p[i] != u'"') {
        std::size_t j = i;
        while (j < n && p[j] >= u' ' && p[j] != u'"') ++j;
        buffer.append(p + i, j - i);
        i = j;
        if (i < n && p[i] < u' ') {
          if (p[i] == u'\t') buffer.push_back(u'\t');
          ++i;
        }
      }
      if (i < n) ++i;
      buffer.push_back(u'"');
      writer.EndArgument();
      continue;
    }
    std::size_t wordStart = i;
    if (c == u'\\') {
      if (i + 1 == n) break;
      const char16_t next = p[i + 1];
      if (next == u'!' || next == u'#' || next == u'*' || next == u'@') {
        writer.CloseSwitch();
        writer.current = next;
        writer.mark = next == u'!' ? kNoMark : buffer.size();
        buffer.push_back(u'\\');
        buffer.push_back(next);
        i += 2;
        continue;
      }
      if (IsLetter(next)) {
        writer.CloseSwitch();
        buffer.push_back(u'\\');
        buffer.push_back(next);
        i += 2;
        if (i < n && IsLetter(p[i])) buffer.push_back(p[i++]);
        writer.current = next;
        continue;
      }
      // Another character after the backslash begins a word: at the
      // backslash, except after a switch for characters other than a quote
      // or a backslash.
      if (next != u'"' && next != u'\\' && writer.current != 0) wordStart = i + 1;
    } else if (writer.current == 0) {
      // A plain word outside a switch, ended by a blank or the end, is an
      // item as it stands.
      std::size_t j = i;
      while (j < n && p[j] > u' ' && p[j] != u'\\') ++j;
      if (j == n || p[j] == u' ') {
        buffer.append(p + i, j - i);
        buffer.push_back(0);
        i = j;
        continue;
      }
    }
    writer.BeginArgument();
    i = wordStart;
    while (i < n && p[i] != u' ') {
      if (p[i] != u'\\') {
        plainRun(0);
        continue;
      }
      if (i + 1 == n) {
        ++i;
        break;
      }
      const char16_t after = p[i + 1];
      if (after == u'\\' || after == u'"') {
        buffer.push_back(u'\\');
        buffer.push_back(after);
        i += 2;
        continue;
      }
      if (i != wordStart) break;
      buffer.push_back(u'\\');
      ++i;
    }
    writer.EndArgument();
  }
  writer.CloseSwitch();
}
