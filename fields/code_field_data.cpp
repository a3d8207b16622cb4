#include "fields/code_field_data.h"

#include "fields/field_names.h"
#include "fields/field_scan.h"

void AppendFieldNameItem(std::int32_t type, std::u16string& buffer) {
  buffer.append(FieldTypeName(type));
  buffer.push_back(0);
}

namespace {

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
// Control characters other than the tab do not reach an item.
bool Kept(char16_t c) { return c >= u' ' || c == u'\t'; }

constexpr std::size_t kNoMark = static_cast<std::size_t>(-1);

// The scan state: the current switch (0 none) and the cut mark, where the
// buffer goes back to when a \#, \* or \@ switch ends without an argument.
struct ItemWriter {
  std::u16string& buffer;
  char16_t current = 0;
  std::size_t mark = kNoMark;

  void CloseSwitch() {
    if (current != 0) {
      if (mark != kNoMark) buffer.resize(mark);
      else buffer.push_back(0);
    }
    mark = kNoMark;
  }

  void Store(std::u16string& argument) {
    if (current != 0) {
      if (current == u'*') FindFormatKeyword(argument);
      buffer.push_back(u' ');
      buffer.append(argument);
      mark = kNoMark;
    } else {
      buffer.append(argument);
      buffer.push_back(0);
    }
  }
};

}  // namespace

void AppendArgumentItems(std::u16string_view text, std::u16string& buffer) {
  ItemWriter writer{buffer};
  const std::size_t n = text.size();
  std::size_t i = 0;
  std::u16string argument;
  for (;;) {
    while (i < n && text[i] <= u' ') ++i;
    if (i == n) break;
    const char16_t c = text[i];
    if (c == u'"') {
      argument.assign(1, u'"');
      ++i;
      while (i < n && text[i] != u'"') {
        if (Kept(text[i])) argument.push_back(text[i]);
        ++i;
      }
      if (i < n) ++i;
      argument.push_back(u'"');
      writer.Store(argument);
      continue;
    }
    std::size_t wordStart = i;
    if (c == u'\\') {
      if (i + 1 == n) break;
      const char16_t next = text[i + 1];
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
        if (i < n && IsLetter(text[i])) buffer.push_back(text[i++]);
        writer.current = next;
        continue;
      }
      // Another character after the backslash begins a word: at the
      // backslash, except after a switch for characters other than a quote
      // or a backslash.
      if (next != u'"' && next != u'\\' && writer.current != 0) wordStart = i + 1;
    }
    argument.clear();
    i = wordStart;
    while (i < n && text[i] != u' ') {
      const char16_t w = text[i];
      if (w == u'\\') {
        if (i + 1 == n) {
          ++i;
          break;
        }
        const char16_t after = text[i + 1];
        if (after == u'\\' || after == u'"') {
          argument.push_back(w);
          argument.push_back(after);
          i += 2;
          continue;
        }
        if (i != wordStart) break;
        argument.push_back(w);
        ++i;
        continue;
      }
      if (Kept(w)) argument.push_back(w);
      ++i;
    }
    if (!argument.empty()) writer.Store(argument);
  }
  writer.CloseSwitch();
}
