#include "runtime/metafile.h"

// Filled rectangle: header, SETWINDOWORG(0,0), SETWINDOWEXT(cy,cx),
// SETBKCOLOR(colour), EXTTEXTOUT opaque over (0,0,cx,cy), end of file.
const BYTE kFilledRectMetafile[kFilledRectMetafileSize] = {
    // header: type 1, 9 words, version 0x0300, 38 words, 0 objects, max 11 words, 0
    0x01, 0x00, 0x09, 0x00, 0x00, 0x03, 0x26, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0B, 0x00,
    0x00, 0x00, 0x00, 0x00,
    // 18: SETWINDOWORG y 0, x 0
    0x05, 0x00, 0x00, 0x00, 0x0B, 0x02, 0x00, 0x00, 0x00, 0x00,
    // 28: SETWINDOWEXT y (34) = cy, x (36) = cx
    0x05, 0x00, 0x00, 0x00, 0x0C, 0x02, 0xFF, 0xFF, 0xFF, 0xFF,
    // 38: SETBKCOLOR colour (44)
    0x05, 0x00, 0x00, 0x00, 0x01, 0x02, 0xFF, 0xFF, 0xFF, 0x00,
    // 48: EXTTEXTOUT y 0, x 0, count 0, options 2, rect 0, 0, right (66), bottom (68)
    0x0B, 0x00, 0x00, 0x00, 0x32, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00,
    0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
    // 70: end of file
    0x03, 0x00, 0x00, 0x00, 0x00, 0x00};

// Framed rectangle: header, SETWINDOWORG(0,0), SETWINDOWEXT(cy,cx),
// RECTANGLE(bottom cy, right cx, top 0, left 0), end of file.
const BYTE kFramedRectMetafile[kFramedRectMetafileSize] = {
    // header: type 1, 9 words, version 0x0300, 29 words, 0 objects, max 7 words, 0
    0x01, 0x00, 0x09, 0x00, 0x00, 0x03, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00,
    0x00, 0x00, 0x00, 0x00,
    // 18: SETWINDOWORG y 0, x 0
    0x05, 0x00, 0x00, 0x00, 0x0B, 0x02, 0x00, 0x00, 0x00, 0x00,
    // 28: SETWINDOWEXT y (34) = cy, x (36) = cx
    0x05, 0x00, 0x00, 0x00, 0x0C, 0x02, 0x00, 0x00, 0x00, 0x00,
    // 38: RECTANGLE bottom (44), right (46), top 0, left 0
    0x07, 0x00, 0x00, 0x00, 0x1B, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // 52: end of file
    0x03, 0x00, 0x00, 0x00, 0x00, 0x00};

const char16_t* const BasicColourNameTable[kBasicColourCount] = {
    u"aqua", u"black", u"blue",   u"fuchsia", u"gray",   u"green", u"lime",  u"maroon",
    u"navy", u"olive", u"purple", u"red",     u"silver", u"teal",  u"white", u"yellow"};

const COLORREF BasicColourValueTable[kBasicColourCount] = {
    0xFFFF00, 0x000000, 0xFF0000, 0xFF00FF, 0x808080, 0x008000, 0x00FF00, 0x000080,
    0x800000, 0x008080, 0x800080, 0x0000FF, 0xC0C0C0, 0x808000, 0xFFFFFF, 0x00FFFF};

const FR_ENTITY EntityTable[kEntityCount] = {{u"amp", 38}, {u"apos", 39}, {u"gt", 62},
                                             {u"lt", 60},  {u"nbsp", 160}, {u"quot", 34}};

BOOL DeleteEnhMetaFileIfAny(plat::HENHMETAFILE metafile) {
  return metafile != nullptr ? plat::DeleteEnhMetaFile(metafile) : 0;
}

BOOL DeleteMetaFileIfAny(plat::HMETAFILE metafile) {
  return metafile != nullptr ? plat::DeleteMetaFile(metafile) : 0;
}

BOOL DeleteObjectIfAny(plat::HGDIOBJ object) {
  return object != nullptr ? plat::DeleteObject(object) : 0;
}

void CloseAndDeleteMetaFile(plat::HDC dc) {
  if (dc == nullptr) return;
  DeleteMetaFileIfAny(plat::CloseMetaFile(dc));
}

plat::HMETAFILE DetachMetaFile(plat::HDC* dc) {
  if (dc == nullptr || *dc == nullptr) return nullptr;
  plat::HMETAFILE metafile = plat::CloseMetaFile(*dc);
  *dc = nullptr;
  return metafile;
}
