/*
 * Tests parsing and formatting of W3CDTF dates and the calendar functions for SYSTEMTIME and
 * FILETIME. A parse turns the written time into UTC for the time fields and keeps the accepted
 * text and its zone beside them. The precision records how much was given, with 0 for no date, and
 * the formatters depend on it. The last test takes the conversions on their own, at the ends of
 * their range and over whole years.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/w3cdtf.h"
#include "narrow.h"

namespace {

// Precision runs from 1 for a year through month, day, minutes and seconds to 6 for fractional
// seconds. It also serves as the expected outcome, since 0 stands for failure.
struct DateCase {
  const char16_t* text;
  std::uint32_t precision;  // 0: the parse fails
  const char16_t* noZone;   // FormatNoZone of the UTC time
  const char16_t* stored;   // the stored text
  std::uint32_t ms;
};

// An offset is subtracted to reach UTC, with carries across day, month and year: 23:59:59-23:59 on
// 2016-12-31 becomes 23:58:59 on 2017-01-01. A time needs a zone, whereas a bare date must not be
// followed by other characters. What follows a complete zone is ignored and left out of the stored
// text. Milliseconds are cut and not rounded, so .999999 gives 999.
TEST(W3CDTF, ParseTable) {
  const DateCase cases[] = {
      {u"2017-01-23T10:20:30Z", 5, u"2017-01-23T10:20:30", u"2017-01-23T10:20:30Z", 0},
      {u"2017-01-23T10:20:30+02:00", 5, u"2017-01-23T08:20:30", u"2017-01-23T10:20:30+02:00", 0},
      {u"2017-01-23T23:30:00-01:00", 5, u"2017-01-24T00:30:00", u"2017-01-23T23:30:00-01:00", 0},
      {u"2016-12-31T23:59:59-23:59", 5, u"2017-01-01T23:58:59", u"2016-12-31T23:59:59-23:59", 0},
      {u"2017-03-01T00:10:00+01:00", 5, u"2017-02-28T23:10:00", u"2017-03-01T00:10:00+01:00", 0},
      {u"2016-03-01T00:10:00+01:00", 5, u"2016-02-29T23:10:00", u"2016-03-01T00:10:00+01:00", 0},
      {u"  2017  ", 1, u"2017-01-01T00:00:00", u"2017", 0},
      {u"2017-05", 2, u"2017-05-01T00:00:00", u"2017-05", 0},
      {u"2017-05-09", 3, u"2017-05-09T00:00:00", u"2017-05-09", 0},
      {u"2017-01-23T10:20Z", 4, u"2017-01-23T10:20:00", u"2017-01-23T10:20Z", 0},
      {u"2017-01-23T10:20Zabc", 4, u"2017-01-23T10:20:00", u"2017-01-23T10:20Z", 0},
      {u"2017-01-23T10:20+05:30xyz", 4, u"2017-01-23T04:50:00", u"2017-01-23T10:20+05:30", 0},
      {u"2017-01-23T10:20:30.1234567Z", 6, u"2017-01-23T10:20:30", u"2017-01-23T10:20:30.1234567Z",
       123},
      {u"2017-01-23T10:20:30.5Z", 6, u"2017-01-23T10:20:30", u"2017-01-23T10:20:30.5Z", 500},
      {u"2017-01-23T10:20:30.999999Z", 6, u"2017-01-23T10:20:30", u"2017-01-23T10:20:30.999999Z",
       999},
      {u"2016-02-29", 3, u"2016-02-29T00:00:00", u"2016-02-29", 0},
      {u"2000-02-29", 3, u"2000-02-29T00:00:00", u"2000-02-29", 0},
      {u"1601-01-01T00:00:00Z", 5, u"1601-01-01T00:00:00", u"1601-01-01T00:00:00Z", 0},
      {u"30827-12-31", 0, u"", u"", 0},  // five-digit year
      {u"9999-12-31T23:59:59Z", 5, u"9999-12-31T23:59:59", u"9999-12-31T23:59:59Z", 0},
      // Failures.
      {u"2017-1-23", 0, u"", u"", 0},
      {u"1600", 0, u"", u"", 0},
      {u"20170", 0, u"", u"", 0},
      {u"207", 0, u"", u"", 0},
      {u"2017-02-29", 0, u"", u"", 0},
      {u"1900-02-29", 0, u"", u"", 0},
      {u"2017-13", 0, u"", u"", 0},
      {u"2017-13-01", 0, u"", u"", 0},
      {u"2017-00", 0, u"", u"", 0},
      {u"2017-04-31", 0, u"", u"", 0},
      {u"2017-01-00", 0, u"", u"", 0},
      {u"2017-01-23T10:20", 0, u"", u"", 0},
      {u"2017-01-23T24:00Z", 0, u"", u"", 0},
      {u"2017-01-23T10:60Z", 0, u"", u"", 0},
      {u"2017-01-23T10:20:60Z", 0, u"", u"", 0},
      {u"2017-01-23T10:20:30.Z", 0, u"", u"", 0},
      {u"2017-01-23T10:20:30+24:00", 0, u"", u"", 0},
      {u"2017-01-23T10:20:30+02:60", 0, u"", u"", 0},
      {u"2017-01-23T10:20:30+0200", 0, u"", u"", 0},
      {u"2017-01-23T10:20:30 Z", 0, u"", u"", 0},
      {u"2017-01-23 10:20:30Z", 0, u"", u"", 0},
      {u"2017/01/23", 0, u"", u"", 0},
      {u"1601-01-01T00:30+01:00", 0, u"", u"", 0},  // before 1601 in UTC
      {u"", 0, u"", u"", 0},
      {u"   ", 0, u"", u"", 0},
  };
  for (const DateCase& c : cases) {
    CW3CDTFDate d;
    // Preset so that a failed parse is seen to clear the old text.
    d.text = u"stale";
    const bool ok = d.Parse(c.text);
    EXPECT_EQ(ok, c.precision != 0) << Narrow(c.text);
    EXPECT_EQ(d.precision, c.precision) << Narrow(c.text);
    EXPECT_EQ(d.text, c.stored) << Narrow(c.text);
    std::u16string noZone;
    EXPECT_EQ(d.FormatNoZone(noZone), ok);
    EXPECT_EQ(noZone, c.noZone) << Narrow(c.text);
    if (ok) {
      EXPECT_EQ(d.time.wMilliseconds, c.ms) << Narrow(c.text);
      std::u16string formatted;
      // After a parse the text comes back as it was written, with its offset and all fraction
      // digits. The time fields couldn't supply these: ".1234567" survives there only as 123 ms.
      EXPECT_TRUE(d.Format(formatted));
      EXPECT_EQ(formatted, c.stored);
    } else {
      EXPECT_EQ(d.fileTime.dwLowDateTime, 0u);
      EXPECT_EQ(d.fileTime.dwHighDateTime, 0u);
      EXPECT_EQ(d.zoneSign, 0);
      EXPECT_EQ(d.time.wYear, 0);
    }
  }
}

// The zone fields keep the offset as written while `time` is already UTC: 10:20 at -05:45 is
// 16:05.
TEST(W3CDTF, ZoneFieldsAndFileTime) {
  CW3CDTFDate d;
  ASSERT_TRUE(d.Parse(u"2017-01-23T10:20:30-05:45"));
  EXPECT_EQ(d.zoneSign, u'-');
  EXPECT_EQ(d.zoneHours, 5u);
  EXPECT_EQ(d.zoneMinutes, 45u);
  EXPECT_EQ(d.time.wHour, 16);
  EXPECT_EQ(d.time.wMinute, 5);
  // Days of the week count from Sunday as 0.
  EXPECT_EQ(d.time.wDayOfWeek, 1);  // a Monday
  // 2017-01-23T16:05:30Z in 100 ns units since 1601.
  const std::uint64_t ticks =
      (std::uint64_t(d.fileTime.dwHighDateTime) << 32) | d.fileTime.dwLowDateTime;
  // 151963 days and 57930 seconds make 13129661130 seconds, times ten million ticks.
  EXPECT_EQ(ticks, 131296611300000000ull);
  // Reuses the object on purpose: a date without a zone has to clear the zone left by the parse
  // before.
  ASSERT_TRUE(d.Parse(u"2017-01-23"));
  EXPECT_EQ(d.zoneSign, 0);
  EXPECT_EQ(d.zoneHours, 0u);
}

// With no stored text the result is built from `time`, cut to the precision and marked Z once it
// has a time of day.
TEST(W3CDTF, FormatBuildsFromTime) {
  const struct {
    std::uint32_t precision;
    const char16_t* expected;
  } cases[] = {{1, u"2017"},
               {2, u"2017-03"},
               {3, u"2017-03-04"},
               {4, u"2017-03-04T05:06Z"},
               {5, u"2017-03-04T05:06:07Z"},
               {6, u"2017-03-04T05:06:07.008Z"}};
  for (const auto& c : cases) {
    CW3CDTFDate d;
    // SYSTEMTIME has the day of the week between month and day, so 6 is the Saturday and 4 the day
    // of the month.
    d.time = SYSTEMTIME{2017, 3, 6, 4, 5, 6, 7, 8};
    d.precision = c.precision;
    std::u16string out = u"x";
    EXPECT_TRUE(d.Format(out));
    EXPECT_EQ(out, c.expected);
  }
  // A date that was never set has nothing to format: both formatters report failure and empty the
  // output.
  CW3CDTFDate none;
  std::u16string out = u"x";
  EXPECT_FALSE(none.Format(out));
  EXPECT_TRUE(out.empty());
  out = u"x";
  EXPECT_FALSE(none.FormatNoZone(out));
  EXPECT_TRUE(out.empty());
}

// Works by adding a "Z" to the text. That makes a bare year invalid, while a text with its own
// offset still parses, because the added letter falls after a complete zone and is ignored. So
// 10:20:30+01:00 stays 09:20:30 UTC.
TEST(W3CDTF, ParseAsUtc) {
  CW3CDTFDate d;
  EXPECT_TRUE(d.ParseAsUtc(u"2017-01-23T10:20:30"));
  EXPECT_EQ(d.text, u"2017-01-23T10:20:30Z");
  EXPECT_EQ(d.precision, 5u);
  EXPECT_FALSE(d.ParseAsUtc(u"2017"));  // "2017Z"
  EXPECT_FALSE(d.ParseAsUtc(u""));
  EXPECT_TRUE(d.ParseAsUtc(u"2017-01-23T10:20:30+01:00"));
  EXPECT_EQ(d.time.wHour, 9);
}

// A month outside 1 to 12 has 0 days, which callers can use as a validity test. Years divisible by
// 100 are leap years only if 400 divides them too, and year 0 is expected to have a 28-day
// February.
TEST(W3CDTF, CalendarRules) {
  EXPECT_EQ(DaysInMonth(0, 2017), 0u);
  EXPECT_EQ(DaysInMonth(13, 2017), 0u);
  EXPECT_EQ(DaysInMonth(2, 2016), 29u);
  EXPECT_EQ(DaysInMonth(2, 1900), 28u);
  EXPECT_EQ(DaysInMonth(2, 2000), 29u);
  EXPECT_EQ(DaysInMonth(2, 0), 28u);
  EXPECT_EQ(DaysInMonth(4, 2017), 30u);
  EXPECT_EQ(DaysInMonth(12, 2017), 31u);

  FILETIME ft{};
  // Years run from 1601 to 30827, so the first two calls fall just outside at either end; the
  // third has one millisecond too many.
  EXPECT_FALSE(SystemTimeToFileTime(SYSTEMTIME{1600, 12, 0, 31, 0, 0, 0, 0}, ft));
  EXPECT_FALSE(SystemTimeToFileTime(SYSTEMTIME{30828, 1, 0, 1, 0, 0, 0, 0}, ft));
  EXPECT_FALSE(SystemTimeToFileTime(SYSTEMTIME{2017, 1, 0, 1, 0, 0, 0, 1000}, ft));
  ASSERT_TRUE(SystemTimeToFileTime(SYSTEMTIME{30827, 12, 0, 31, 23, 59, 59, 999}, ft));
  SYSTEMTIME back{};
  ASSERT_TRUE(FileTimeToSystemTime(ft, back));
  EXPECT_EQ(back.wYear, 30827);
  EXPECT_EQ(back.wMonth, 12);
  EXPECT_EQ(back.wDay, 31);
  EXPECT_EQ(back.wMilliseconds, 999);
  ASSERT_TRUE(SystemTimeToFileTime(SYSTEMTIME{1601, 1, 0, 1, 0, 0, 0, 0}, ft));
  EXPECT_EQ(ft.dwLowDateTime, 0u);
  EXPECT_EQ(ft.dwHighDateTime, 0u);
  // The top bit is set, which would be negative as a signed 64-bit count, and the conversion
  // refuses it.
  EXPECT_FALSE(FileTimeToSystemTime(FILETIME{0, 0x80000000u}, back));
  // Every day of a few 400-year spans converts both ways.
  for (std::uint32_t year : {1601u, 1899u, 1900u, 2000u, 2024u, 2100u, 30800u}) {
    for (std::uint32_t month = 1; month <= 12; ++month) {
      // The limit comes from DaysInMonth, so 29 February is tried in 2000 and 2024 but not in 1900
      // or 2100.
      for (std::uint32_t day = 1; day <= DaysInMonth(month, year); ++day) {
        // The day of the week is passed as 0 whatever the date; the conversion must not rely on
        // it.
        SYSTEMTIME st{static_cast<WORD>(year), static_cast<WORD>(month), 0,
                      static_cast<WORD>(day), 12, 34, 56, 789};
        // ASSERT stops at the first bad day, where EXPECT would report thousands.
        ASSERT_TRUE(SystemTimeToFileTime(st, ft));
        ASSERT_TRUE(FileTimeToSystemTime(ft, back));
        ASSERT_EQ(back.wYear, year);
        ASSERT_EQ(back.wMonth, month);
        ASSERT_EQ(back.wDay, day);
        ASSERT_EQ(back.wSecond, 56);
      }
    }
  }
}

}  // namespace
