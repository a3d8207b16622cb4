// DrawingML colour arithmetic: the transforms and the RGB/HSL conversions.
#include "drawing/drawing_color.h"

#include <algorithm>

#include "platform/mathutil.h"
#include "xml/name_tables.h"

namespace ooxml {

// ---- transform list ----

CColorTransformList::CColorTransformList(const CColorTransformList& other) {
  // Freezing turns the other list's own items into a shared chunk, so a copy takes over one
  // pointer however long the list is. Both lists then add new items to their own vectors.
  other.Freeze();
  m_shared = other.m_shared;
}

CColorTransformList& CColorTransformList::operator=(const CColorTransformList& other) {
  if (this == &other) return *this;
  other.Freeze();
  // The old chain is moved out and handed to Release; overwriting m_shared directly would destroy
  // a long chain by nested destructor calls.
  std::shared_ptr<const Chunk> old = std::move(m_shared);
  m_shared = other.m_shared;
  m_own.clear();
  Release(std::move(old));
  return *this;
}

CColorTransformList& CColorTransformList::operator=(CColorTransformList&& other) noexcept {
  if (this == &other) return *this;
  std::shared_ptr<const Chunk> old = std::move(m_shared);
  m_shared = std::move(other.m_shared);
  m_own = std::move(other.m_own);
  Release(std::move(old));
  return *this;
}

CColorTransformList::~CColorTransformList() { Release(std::move(m_shared)); }

void CColorTransformList::Release(std::shared_ptr<const Chunk> chunk) noexcept {
  // Only the last owner of a chunk frees it, and with it the reference to
  // the chunk before: take that reference out first, so that each step
  // frees one chunk.
  while (chunk && chunk.use_count() == 1) {
    std::shared_ptr<const Chunk> previous = std::move(chunk->previous);
    chunk = std::move(previous);
  }
}

void CColorTransformList::Freeze() const {
  if (m_own.empty()) return;
  auto chunk = std::make_shared<Chunk>();
  // The size must be taken before the two moves below empty what it counts.
  chunk->total = size();
  chunk->previous = std::move(m_shared);
  chunk->items = std::move(m_own);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly before new items
  // are added.
  m_own.clear();
  m_shared = std::move(chunk);
}

std::vector<CColorTransform> CColorTransformList::ToVector() const {
  std::vector<CColorTransform> out;
  out.reserve(size());
  ForEach([&out](const CColorTransform& t) { out.push_back(t); });
  return out;
}

// ---- conversions ----

double ClampUnit(double value) {
  if (value > 1.0) return 1.0;
  if (value < 0.0) return 0.0;
  return value;
}

// Works on whole bytes until the greys are sorted out, so the test for equal channels is exact and
// d is never 0 afterwards. Pure red gives h 0, s 1 and l 0.5.
void RgbToHsl(COLORREF color, double& h, double& s, double& l) {
  const std::int32_t r = static_cast<std::int32_t>(color & 0xFF);
  const std::int32_t g = static_cast<std::int32_t>((color >> 8) & 0xFF);
  const std::int32_t b = static_cast<std::int32_t>((color >> 16) & 0xFF);
  const std::int32_t max = std::max({r, g, b});
  const std::int32_t min = std::min({r, g, b});
  l = (max + min) / 255.0 / 2.0;
  if (max == min) {
    h = 0.0;
    s = 0.0;
    return;
  }
  const double d = (max - min) / 255.0;
  const double sum = (max + min) / 255.0;
  // Neither divisor can be 0: the channels differ, so the sum lies above 0 and below 2.
  s = l > 0.5 ? d / (2.0 - sum) : d / sum;
  const double R = r / 255.0;
  const double G = g / 255.0;
  const double B = b / 255.0;
  if (r == max) h = ((G - B) / d) / 6.0;
  else if (g == max) h = ((B - R) / d + 2.0) / 6.0;
  else h = ((R - G) / d + 4.0) / 6.0;
  // Red as the largest channel with more blue than green gives a negative hue, which is turned
  // once round the circle: 255, 0, 128 gives about -0.084 and then 0.916.
  if (h < 0.0) h += 1.0;
}

double HueToRgb(double p, double q, double t) {
  // One turn is enough because HslToRgb passes a hue shifted by at most a third. Over the circle
  // the channel rises from p to q, stays at q, falls back and rests at p.
  if (t < 0.0) t += 1.0;
  else if (t > 1.0) t -= 1.0;
  if (t < 1.0 / 6.0) return p + (q - p) * 6.0 * t;
  if (t < 1.0 / 2.0) return q;
  if (t < 2.0 / 3.0) return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
  return p;
}

namespace {

// A channel in 0..1 as a byte, truncated toward zero.
COLORREF ToByte(double v) {
  const double scaled = v * 255.0;
  // The negated test also catches NaN, for which the cast below would be undefined.
  if (!(scaled > 0.0)) return 0;
  if (scaled >= 255.0) return 255;
  return static_cast<COLORREF>(scaled);
}

}  // namespace

COLORREF HslToRgb(double h, double s, double l) {
  if (s == 0.0) {
    const COLORREF v = ToByte(l);
    return v | (v << 8) | (v << 16);
  }
  // q is the largest and p the smallest channel value. For h 0, s 1 and l 0.5 they are 1 and 0, so
  // red becomes 255 and the other two 0.
  const double q = l < 0.5 ? l * (1.0 + s) : l + s - l * s;
  const double p = 2.0 * l - q;
  const COLORREF r = ToByte(HueToRgb(p, q, h + 1.0 / 3.0));
  const COLORREF g = ToByte(HueToRgb(p, q, h));
  const COLORREF b = ToByte(HueToRgb(p, q, h - 1.0 / 3.0));
  return r | (g << 8) | (b << 16);
}

// ---- colour ----

void CDrawingColor::SetRgb(COLORREF value) {
  resolved = value;
  UpdateHslFromRgb();
}

void CDrawingColor::UpdateHslFromRgb() {
  if (!IsSet()) {
    h = s = l = 0.0;
    return;
  }
  RgbToHsl(resolved, h, s, l);
}

void CDrawingColor::UpdateRgbFromHsl() {
  // Only "never set" is no colour: black reached by a transform is black.
  if (!IsSet() && h == 0.0 && s == 0.0 && l == 0.0) return;
  resolved = HslToRgb(h, s, l);
}

namespace {

// The byte of channel 0 (red), 1 (green) or 2 (blue).
std::int32_t Channel(COLORREF c, int channel) {
  return static_cast<std::int32_t>((c >> (8 * channel)) & 0xFF);
}

void SetChannel(COLORREF& c, int channel, std::int32_t value) {
  const COLORREF shift = static_cast<COLORREF>(8 * channel);
  c = (c & ~(0xFFu << shift)) | (static_cast<COLORREF>(value & 0xFF) << shift);
}

// A MulDiv result as a byte: anything above 255 taken as unsigned is 255.
std::int32_t ByteOf(INT v) {
  return static_cast<std::uint32_t>(v) > 255u ? 255 : v;
}

// An alpha taken as unsigned above 100000 (no alpha among them) counts as
// 100000.
std::int32_t AlphaStart(std::int32_t alpha) {
  return static_cast<std::uint32_t>(alpha) > 100000u ? 100000 : alpha;
}

// The channel a red, green or blue transform changes, and how: set to a
// share of 255, scaled, or offset by a share of 255.
enum ChannelOpKind { kSet, kMod, kOff };
struct ChannelOp {
  int channel;
  ChannelOpKind op;
};
ChannelOp ChannelOpOf(std::int32_t kind) {
  switch (kind) {
    case elem_idx::red: return {0, kSet};
    case elem_idx::green: return {1, kSet};
    case elem_idx::blue: return {2, kSet};
    case elem_idx::redMod: return {0, kMod};
    case elem_idx::greenMod: return {1, kMod};
    case elem_idx::blueMod: return {2, kMod};
    case elem_idx::redOff: return {0, kOff};
    case elem_idx::greenOff: return {1, kOff};
    // The default stands for blueOff, so only the nine channel kinds may be passed in.
    default: return {2, kOff};
  }
}

std::int32_t ClampInt(std::int64_t v, std::int32_t lo, std::int32_t hi) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, lo, hi));
}

}  // namespace

// Alpha transforms change only alpha and return. Channel, comp, inv and gray transforms change
// resolved and derive h, s and l from it; the others change h, s or l and break to the conversion
// at the end. A new case must leave by the right way, or the two forms of the colour drift apart.
void CDrawingColor::ApplyTransform(const CColorTransform& t) {
  const std::int32_t v = t.value;
  switch (t.kind) {
    case elem_idx::alpha:
      alpha = static_cast<std::uint32_t>(v) > 100000u ? 100000 : v;
      return;
    case elem_idx::alphaMod: {
      // AlphaStart turns a missing alpha into full opacity first, so alphaMod 40000 on a colour
      // without alpha gives 40000.
      const INT m = plat::MulDiv(AlphaStart(alpha), v, 100000);
      alpha = static_cast<std::uint32_t>(m) > 100000u ? 100000 : m;
      return;
    }
    case elem_idx::alphaOff:
      // The sum is taken in 64 bits because the offset may be any 32-bit number in a transform not
      // made by the reader.
      alpha = ClampInt(std::int64_t{AlphaStart(alpha)} + v, 0, 100000);
      return;

    case elem_idx::red:
    case elem_idx::green:
    case elem_idx::blue:
    case elem_idx::redMod:
    case elem_idx::greenMod:
    case elem_idx::blueMod:
    case elem_idx::redOff:
    case elem_idx::greenOff:
    case elem_idx::blueOff: {
      const ChannelOp op = ChannelOpOf(t.kind);
      const std::int32_t old = Channel(resolved, op.channel);
      std::int32_t value = 0;
      switch (op.op) {
        case kSet: value = ByteOf(plat::MulDiv(255, v, 100000)); break;
        case kMod: value = ByteOf(plat::MulDiv(old, v, 100000)); break;
        // An offset is a share of 255, not of the old value: 200 with redOff 40000 is 200 + 102,
        // held at 255.
        default: value = ClampInt(std::int64_t{old} + plat::MulDiv(255, v, 100000), 0, 255); break;
      }
      SetChannel(resolved, op.channel, value);
      resolved &= 0x00FFFFFFu;
      UpdateHslFromRgb();
      return;
    }

    case elem_idx::comp: {
      if (!IsSet()) return;
      const std::int32_t r = Channel(resolved, 0), g = Channel(resolved, 1), b = Channel(resolved, 2);
      // Greys are left as they are; subtracting equal channels from their maximum would turn each
      // into black. Otherwise 200, 50, 0 becomes 0, 150, 200.
      if (r == g && g == b) return;
      const std::int32_t m = std::max({r, g, b});
      resolved = static_cast<COLORREF>(m - r) | static_cast<COLORREF>(m - g) << 8 |
                 static_cast<COLORREF>(m - b) << 16;
      UpdateHslFromRgb();
      return;
    }
    case elem_idx::inv:
      if (!IsSet()) return;
      // The mask clears the top byte, which the complement would otherwise fill.
      resolved = (~resolved) & 0x00FFFFFFu;
      UpdateHslFromRgb();
      return;
    case elem_idx::gray: {
      if (!IsSet()) return;
      const std::int32_t r = Channel(resolved, 0), g = Channel(resolved, 1), b = Channel(resolved, 2);
      if (r == g && g == b) return;
      // The plain average is rounded down: 200, 50, 0 gives 83 for all three channels.
      const COLORREF avg = static_cast<COLORREF>((r + g + b) / 3);
      resolved = avg | (avg << 8) | (avg << 16);
      UpdateHslFromRgb();
      return;
    }

    case elem_idx::hue: h = ClampUnit(v / 21600000.0); break;
    case elem_idx::hueMod: h = ClampUnit(h * v / 100000.0); break;
    // The hue is held at the ends of 0 to 1 and does not wrap: 0.9 plus 5400000, a quarter circle,
    // gives 1.0.
    case elem_idx::hueOff: h = ClampUnit(h + v / 21600000.0); break;
    case elem_idx::sat: s = ClampUnit(v / 100000.0); break;
    case elem_idx::satMod: s = ClampUnit(s * v / 100000.0); break;
    case elem_idx::satOff: s = ClampUnit(s + v / 100000.0); break;
    case elem_idx::lum: l = ClampUnit(v / 100000.0); break;
    case elem_idx::lumMod: l = ClampUnit(l * v / 100000.0); break;
    case elem_idx::lumOff: l = ClampUnit(l + v / 100000.0); break;
    case elem_idx::shade: l = ClampUnit(l * v / 100000.0); break;
    case elem_idx::tint: {
      const double tt = v / 100000.0;
      // Mixes the luminance with white: 0.4 at tint 75000 gives 0.3 + 0.25 = 0.55. At 100000
      // nothing changes, and at 0 the result is white.
      l = ClampUnit(l * tt + (1.0 - tt));
      break;
    }
    default:
      // An unknown kind returns before the conversion, so the RGB value is not rounded for
      // nothing.
      return;
  }
  UpdateRgbFromHsl();
}

}  // namespace ooxml
