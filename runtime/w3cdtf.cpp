/*
 * Turns date text into a checked UTC time and back. Parse reads the text from left to right into
 * calendar fields, converts them to a tick count with SystemTimeToFileTime, takes the zone offset
 * out of that count and gets the UTC fields back through FileTimeToSystemTime. It fills the object
 * only after all these steps succeed. The recorded precision tells how much of the date the text
 * held, and both formatting methods refuse a value whose precision is kNone. Format prefers the
 * stored text, so a parsed date keeps its own zone, while FormatNoZone works from the UTC fields
 * alone.
 */
#include "runtime/w3cdtf.h"

#include <cstdio>

#include "runtime/names.h"

namespace {

constexpr std::uint64_t kTicksPerMillisecond = 10000;
constexpr std::uint64_t kTicksPerSecond = 10000000;
constexpr std::uint64_t kTicksPerMinute = 60 * kTicksPerSecond;
constexpr std::uint64_t kTicksPerDay = 86400 * kTicksPerSecond;
// The end of year 30827, the last year SystemTimeToFileTime takes, still lies below this limit.
constexpr std::uint64_t kFileTimeLimit = 0x8000000000000000ull;

// Year 0, which Reset leaves in the time, counts as a common year, although the 400-year rule
// alone would make it a leap year.
bool IsLeap(std::uint32_t year) {
  return year != 0 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0);
}

// Days from 1 January 1601 to 1 January of the year (year >= 1601).
std::uint64_t DaysBeforeYear(std::uint32_t year) {
  // 1601 opens a 400-year cycle, so plain divisions count the leap days: for 1605, y is 4, giving
  // 1460 days plus one for 1604.
  const std::uint64_t y = year - 1601u;
  return y * 365 + y / 4 - y / 100 + y / 400;
}

// Reads exactly `count` digits at position i.
bool Digits(std::u16string_view t, std::size_t& i, std::size_t count, std::uint32_t& value) {
  // The caller must keep i at or below the size, or this unsigned difference would wrap. On
  // failure neither i nor value changes.
  if (t.size() - i < count) return false;
  std::uint32_t v = 0;
  for (std::size_t j = 0; j < count; ++j) {
    const char16_t c = t[i + j];
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + std::uint32_t(c - u'0');
  }
  i += count;
  value = v;
  return true;
}

bool IsDigitAt(std::u16string_view t, std::size_t i) {
  return i < t.size() && t[i] >= u'0' && t[i] <= u'9';
}

std::u16string Widen(const char* s) {
  std::u16string out;
  for (; *s; ++s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s)));
  return out;
}

}  // namespace

std::uint32_t DaysInMonth(std::uint32_t month, std::uint32_t year) {
  switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
    case 4: case 6: case 9: case 11: return 30;
    case 2: return IsLeap(year) ? 29 : 28;
    default: return 0;
  }
}

bool SystemTimeToFileTime(const SYSTEMTIME& st, FILETIME& ft) {
  if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
      st.wDay > DaysInMonth(st.wMonth, st.wYear) || st.wHour > 23 || st.wMinute > 59 ||
      st.wSecond > 59 || st.wMilliseconds > 999)
    return false;
  std::uint64_t days = DaysBeforeYear(st.wYear);
  // Adds the finished months: for 1 March 2020 that is 31 + 29 days.
  for (std::uint32_t m = 1; m < st.wMonth; ++m) days += DaysInMonth(m, st.wYear);
  days += st.wDay - 1u;
  const std::uint64_t ticks = days * kTicksPerDay + st.wHour * 60 * kTicksPerMinute +
                              st.wMinute * kTicksPerMinute + st.wSecond * kTicksPerSecond +
                              st.wMilliseconds * kTicksPerMillisecond;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return true;
}

bool FileTimeToSystemTime(const FILETIME& ft, SYSTEMTIME& st) {
  const std::uint64_t ticks =
      (std::uint64_t(ft.dwHighDateTime) << 32) | std::uint64_t(ft.dwLowDateTime);
  if (ticks >= kFileTimeLimit) return false;
  std::uint64_t days = ticks / kTicksPerDay;
  std::uint64_t rest = ticks % kTicksPerDay;
  SYSTEMTIME out{};
  out.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1 January 1601 was a Monday
  // Whole 400-year cycles, then single years.
  std::uint32_t year = 1601 + static_cast<std::uint32_t>(days / 146097) * 400;
  // The remainder is shorter than one cycle, so the year loop takes at most 399 steps.
  days %= 146097;
  while (true) {
    const std::uint32_t len = IsLeap(year) ? 366 : 365;
    if (days < len) break;
    days -= len;
    ++year;
  }
  std::uint32_t month = 1;
  // days now counts from 0 within the year, so the loop stops by December. In 2020, 59 less 31
  // leaves 28, which is under 29: 29 February.
  while (days >= DaysInMonth(month, year)) {
    days -= DaysInMonth(month, year);
    ++month;
  }
  out.wYear = static_cast<WORD>(year);
  out.wMonth = static_cast<WORD>(month);
  out.wDay = static_cast<WORD>(days + 1);
  out.wHour = static_cast<WORD>(rest / (60 * kTicksPerMinute));
  rest %= 60 * kTicksPerMinute;
  out.wMinute = static_cast<WORD>(rest / kTicksPerMinute);
  rest %= kTicksPerMinute;
  out.wSecond = static_cast<WORD>(rest / kTicksPerSecond);
  rest %= kTicksPerSecond;
  out.wMilliseconds = static_cast<WORD>(rest / kTicksPerMillisecond);
  st = out;
  return true;
}

// With the precision back at kNone, both formatting methods return false even if text is still
// set.
void CW3CDTFDate::Reset() {
  time = SYSTEMTIME{};
  time.wMonth = 1;
  time.wDay = 1;
  fileTime = FILETIME{};
  precision = 0;
  zoneHours = 0;
  zoneMinutes = 0;
  zoneSign = 0;
}

bool CW3CDTFDate::Parse(std::u16string_view input) {
  text.clear();
  Reset();
  std::u16string t(input);
  TrimSpaces(t);
  auto fail = [this]() {
    text.clear();
    Reset();
    return false;
  };
  if (t.empty()) return fail();

  // Month and day start at 1 so that a year or a year and month alone converts to its first day.
  SYSTEMTIME st{};
  st.wMonth = 1;
  st.wDay = 1;
  std::size_t i = 0;
  std::uint32_t v = 0;
  std::uint32_t prec = 0;
  std::uint32_t zh = 0;
  std::uint32_t zm = 0;
  char16_t sign = 0;

  // Year: a run of exactly four digits.
  std::size_t run = 0;
  while (IsDigitAt(t, run)) ++run;
  if (run != 4 || !Digits(t, i, 4, v) || v < 1601 || v > 30827) return fail();
  st.wYear = static_cast<WORD>(v);
  if (i == t.size()) {
    prec = kYear;
  } else {
    if (t[i++] != u'-') return fail();
    // A month above 12 passes here. With a day it fails because DaysInMonth returns 0; without one
    // SystemTimeToFileTime refuses it.
    if (!Digits(t, i, 2, v) || v == 0) return fail();
    st.wMonth = static_cast<WORD>(v);
    if (i == t.size()) {
      prec = kYearMonth;
    } else {
      if (t[i++] != u'-') return fail();
      if (!Digits(t, i, 2, v) || v == 0 || v > DaysInMonth(st.wMonth, st.wYear)) return fail();
      st.wDay = static_cast<WORD>(v);
      if (i == t.size()) {
        prec = kDate;
      } else {
        if (t[i++] != u'T') return fail();
        if (!Digits(t, i, 2, v) || v > 23) return fail();
        st.wHour = static_cast<WORD>(v);
        // An hour needs its minutes, so "T10Z" fails.
        if (i == t.size() || t[i++] != u':') return fail();
        if (!Digits(t, i, 2, v) || v > 59) return fail();
        st.wMinute = static_cast<WORD>(v);
        std::uint32_t timePrec = kMinutes;
        if (i < t.size() && t[i] == u':') {
          ++i;
          if (!Digits(t, i, 2, v) || v > 59) return fail();
          st.wSecond = static_cast<WORD>(v);
          timePrec = kSeconds;
          if (i < t.size() && t[i] == u'.') {
            ++i;
            if (!IsDigitAt(t, i)) return fail();
            std::uint32_t d = 0;
            std::uint32_t scale = 1;
            std::size_t k = 0;
            while (IsDigitAt(t, i)) {
              // Digits after the sixth are skipped, which keeps d and scale within 32 bits.
              if (k < 6) {
                d = d * 10 + std::uint32_t(t[i] - u'0');
                scale *= 10;
                ++k;
              }
              ++i;
            }
            // Cut, not rounded: ".5" gives 5 * 1000 / 10 = 500, ".1239" gives 123.
            st.wMilliseconds = static_cast<WORD>(std::uint64_t(d) * 1000 / scale);
            timePrec = kFraction;
          }
        }
        // The zone is required after a time.
        if (i == t.size()) return fail();
        sign = t[i++];
        if (sign == u'Z') {
          // Text behind the zone is cut off, not refused; ParseAsUtc relies on this for texts
          // ending in an offset.
          t.erase(i);
        } else if (sign == u'+' || sign == u'-') {
          if (!Digits(t, i, 2, zh) || zh > 23) return fail();
          if (i == t.size() || t[i++] != u':') return fail();
          if (!Digits(t, i, 2, zm) || zm > 59) return fail();
          t.erase(i);
        } else {
          return fail();
        }
        prec = timePrec;
      }
    }
  }

  FILETIME ft{};
  if (!SystemTimeToFileTime(st, ft)) return fail();
  std::uint64_t ticks = (std::uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  const std::uint64_t shift = (std::uint64_t(zh) * 60 + zm) * 600000000ull;
  if (shift != 0) {
    // A plus sign means the local clock is ahead of UTC, so the offset is subtracted:
    // 2020-01-01T01:30+02:00 becomes 23:30 on 31 December 2019.
    if (sign == u'+') {
      if (shift > ticks) return fail();  // before 1601: not representable
      ticks -= shift;
    } else {
      ticks += shift;
    }
  }
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  SYSTEMTIME utc{};
  // Reading the shifted count back carries the offset across day, month and year ends and computes
  // the day of week.
  if (!FileTimeToSystemTime(ft, utc)) return fail();

  text = std::move(t);
  time = utc;
  fileTime = ft;
  precision = prec;
  // The zone is kept as written, but time and fileTime already include it; applying it again would
  // shift twice.
  zoneHours = zh;
  zoneMinutes = zm;
  zoneSign = sign;
  return true;
}

bool CW3CDTFDate::ParseAsUtc(std::u16string_view input) {
  if (input.empty()) return false;
  std::u16string copy(input);
  // Supplies the zone Parse demands after a time. A text ending in "+02:00" gains a 'Z' too, but
  // Parse erases it and the offset still applies.
  if (copy.back() >= u'0' && copy.back() <= u'9') copy.push_back(u'Z');
  return Parse(copy);
}

bool CW3CDTFDate::Format(std::u16string& out) {
  out.clear();
  if (precision == kNone) return false;
  // The text is built once and kept, so code that changes time or precision afterwards must clear
  // text for Format to show it.
  if (text.empty()) {
    char buf[64];
    const unsigned y = time.wYear, mo = time.wMonth, d = time.wDay, h = time.wHour,
                   mi = time.wMinute, s = time.wSecond, ms = time.wMilliseconds;
    switch (precision) {
      case kYear: std::snprintf(buf, sizeof buf, "%04u", y); break;
      case kYearMonth: std::snprintf(buf, sizeof buf, "%04u-%02u", y, mo); break;
      case kDate: std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", y, mo, d); break;
      case kMinutes:
        std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02uZ", y, mo, d, h, mi);
        break;
      case kSeconds:
        std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02uZ", y, mo, d, h, mi, s);
        break;
      default:
        std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", y, mo, d, h, mi, s,
                      ms);
        break;
    }
    text = Widen(buf);
  }
  out = text;
  return true;
}

// Parts the precision lacks print as their defaults: a value parsed from "2020" gives
// 2020-01-01T00:00:00. Milliseconds are dropped.
bool CW3CDTFDate::FormatNoZone(std::u16string& out) const {
  out.clear();
  if (precision == kNone) return false;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02u", unsigned(time.wYear),
                unsigned(time.wMonth), unsigned(time.wDay), unsigned(time.wHour),
                unsigned(time.wMinute), unsigned(time.wSecond));
  out = Widen(buf);
  return !out.empty();
}
