// Dates in the W3CDTF profile of ISO 8601 (the form of the core-properties
// part), with the platform's calendar rules: years 1601-30827, FILETIME in
// 100-nanosecond units since 1 January 1601 UTC.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/types.h"

// Days of the month (1-12) in the year; 0 for a month outside 1-12.
std::uint32_t DaysInMonth(std::uint32_t month, std::uint32_t year);

// SYSTEMTIME <-> FILETIME with the platform's checks: the SYSTEMTIME fields
// must be in range (year 1601-30827); a FILETIME of 2^63 or more is refused.
// The day of week is ignored on input and computed on output.
bool SystemTimeToFileTime(const SYSTEMTIME& time, FILETIME& fileTime);
bool FileTimeToSystemTime(const FILETIME& fileTime, SYSTEMTIME& time);

class CW3CDTFDate {
 public:
  enum Precision : std::uint32_t {
    kNone = 0,
    kYear = 1,
    kYearMonth = 2,
    kDate = 3,
    kMinutes = 4,
    kSeconds = 5,
    kFraction = 6
  };

  CW3CDTFDate() { Reset(); }

  // Time becomes 1 January of year 0, midnight; file time, precision and
  // zone become 0.  The text is kept.
  void Reset();
  // True when the text is a valid date; on failure the text is cleared and
  // the value reset.
  bool Parse(std::u16string_view text);
  // Appends 'Z' when the text ends in a digit, then parses; empty fails.
  bool ParseAsUtc(std::u16string_view text);
  // The stored text, or the UTC form built from the time by the precision.
  bool Format(std::u16string& out);
  // "YYYY-MM-DDThh:mm:ss" of the UTC time, whatever the precision.
  bool FormatNoZone(std::u16string& out) const;

  std::u16string text;
  SYSTEMTIME time{};
  FILETIME fileTime{};
  std::uint32_t precision = 0;
  std::uint32_t zoneHours = 0;
  std::uint32_t zoneMinutes = 0;
  char16_t zoneSign = 0;
};
