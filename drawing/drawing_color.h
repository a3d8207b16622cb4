// DrawingML colours: one colour choice with its transforms and the colour
// they resolve to, and the RGB/HSL arithmetic under them.
//
// A colour is created unset (kind -1, resolved colour 0xFF000000).  Its
// colour-choice element sets the kind and the values as read; every
// transform child changes the resolved colour at once and is appended to the
// transform list, so transforms act in document order.  The resolved colour
// is a COLORREF (red in the low byte) whose top byte is 0xFF only while no
// colour has been set; H, S and L (0..1) are kept in step with it.
//
// The arithmetic is done in doubles with truncation toward zero where a byte
// is formed, so results are exact to the byte (4F81BD through HSL and back
// gives 4F80BD): the code must not be built with fast-math.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/types.h"

namespace ooxml {

inline constexpr COLORREF kNoColor = 0xFF000000u;

// One transform: the element index of its kind (alpha .. gray) and its value
// as read (0 for comp, inv and gray).
struct CColorTransform {
  std::int32_t kind = -1;
  std::int32_t value = 0;
};

// The transforms of a colour in document order.  Colours are copied freely
// (a scheme colour copies its theme slot, styles copy theme fills), so a copy
// shares what the source holds and keeps only what is appended to it
// afterwards: copying costs the same however long the list is.
class CColorTransformList {
 public:
  CColorTransformList() = default;
  CColorTransformList(const CColorTransformList& other);
  CColorTransformList& operator=(const CColorTransformList& other);
  CColorTransformList(CColorTransformList&&) noexcept = default;
  CColorTransformList& operator=(CColorTransformList&& other) noexcept;
  ~CColorTransformList();

  std::size_t size() const { return (m_shared ? m_shared->total : 0) + m_own.size(); }
  bool empty() const { return size() == 0; }
  void push_back(const CColorTransform& transform) { m_own.push_back(transform); }
  void clear() {
    Release(std::move(m_shared));
    m_own.clear();
  }
  // Calls f for every transform in document order.
  template <class F>
  void ForEach(F&& f) const {
    std::vector<const Chunk*> chunks;
    for (const Chunk* c = m_shared.get(); c != nullptr; c = c->previous.get()) chunks.push_back(c);
    for (auto it = chunks.rbegin(); it != chunks.rend(); ++it) {
      for (const CColorTransform& t : (*it)->items) f(t);
    }
    for (const CColorTransform& t : m_own) f(t);
  }
  std::vector<CColorTransform> ToVector() const;

 private:
  // A frozen run of transforms after those of `previous`.
  struct Chunk {
    mutable std::shared_ptr<const Chunk> previous;
    std::vector<CColorTransform> items;
    std::size_t total = 0;  // transforms up to and including this chunk
  };
  // Drops a reference to a chain of chunks one chunk at a time: a chain
  // grown by many copies made between appends is freed without recursion.
  static void Release(std::shared_ptr<const Chunk> chunk) noexcept;
  // Moves the own transforms into a shared chunk, so that copies can share
  // them; the list's contents do not change.
  void Freeze() const;

  mutable std::shared_ptr<const Chunk> m_shared;
  mutable std::vector<CColorTransform> m_own;
};

// One colour (CSolidColorFillProperties is this record).
class CDrawingColor {
 public:
  std::int32_t kind = -1;  // element index of srgbClr .. prstClr; -1 none
  std::int32_t scRed = 0;  // scrgbClr r, g, b as read (0..100000)
  std::int32_t scGreen = 0;
  std::int32_t scBlue = 0;
  COLORREF srgb = kNoColor;  // srgbClr val
  std::int32_t hue = 0;      // hslClr values as read
  std::int32_t sat = 0;
  std::int32_t lum = 0;
  COLORREF system = kNoColor;  // sysClr val through the system colours
  std::int32_t schemeSlot = -1;  // theme slot of a schemeClr, 0..16
  COLORREF preset = kNoColor;    // prstClr val through the preset table
  CColorTransformList transforms;
  double h = 0.0;  // of the resolved colour, each 0..1
  double s = 0.0;
  double l = 0.0;
  COLORREF resolved = kNoColor;
  std::int32_t alpha = -1;  // thousandths of a percent; -1 opaque

  // True once any channel or value has been set.
  bool IsSet() const { return (resolved & 0xFF000000u) == 0; }
  // Copies every field, the transform list included.
  void Assign(const CDrawingColor& other) { *this = other; }
  // Resolved colour := the value; H, S, L follow it.
  void SetRgb(COLORREF value);
  // H, S, L := RgbToHsl of the resolved colour (0, 0, 0 while unset).
  void UpdateHslFromRgb();
  // The resolved colour := HslToRgb(H, S, L).  A colour never set stays
  // unset while H, S and L are all 0; a set colour whose H, S and L reach 0
  // is black.
  void UpdateRgbFromHsl();
  // Changes the resolved colour by one transform (not appended).
  void ApplyTransform(const CColorTransform& transform);
};

using CSolidColorFillProperties = CDrawingColor;

// Limits a double to 0..1.
double ClampUnit(double value);
// Hue, saturation and luminance (each 0..1) of a COLORREF's bytes.
void RgbToHsl(COLORREF color, double& h, double& s, double& l);
// The COLORREF (top byte 0) of H, S, L; each byte truncated toward zero.
COLORREF HslToRgb(double h, double s, double l);
double HueToRgb(double p, double q, double t);

}  // namespace ooxml
