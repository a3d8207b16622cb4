// Drawing objects on export: the descriptors of the host object records
// (collected before any part is written, with the parts of their pictures
// and custom XML), their drawing order, and the picture writer that the body
// writer calls at object characters and at the starts of paragraphs.
#include "drawing/export_objects.h"

#include <algorithm>
#include <cstring>

#include "drawing/story_objects.h"
#include "export/cfexport.h"
#include "export/writer_nodes.h"
#include "fields/bookmark_names.h"
#include "hostdoc/host_format.h"
#include "platform/mathutil.h"
#include "runtime/error.h"
#include "xml/name_tables.h"

using flt::Export::Dec;
using flt::Export::W;

namespace {

// Turns the object records of the host stories into descriptors and later writes those descriptors
// as drawing markup. The collecting pass runs first: it files each descriptor under main story or
// headers and under inline or floating, stores picture and custom XML parts in the package, and
// reserves relationship numbers. Floating objects are then numbered for stacking without
// disturbing the lists. The writing steps walk the same lists with one cursor per list, so
// collection has to follow the order in which the stories are written. Relationships are added at
// writing time, when the part that holds the story is known.
constexpr std::size_t kInlineHead = sizeof(HB_OBJECT);
constexpr std::size_t kFloatHead = sizeof(HB_FLOAT_OBJECT);
// Fixed bytes of a picture record before its narrow file name.
constexpr std::size_t kPictureHead = 24;
// Base offset of embedded picture bytes; the word at offset 18 of the record is added to it. A
// record no longer than this holds no picture and gets a placeholder.
constexpr std::size_t kPictureData = 26;
// Header of the custom data: version at 0, offset of the XML at 4, its byte count at 8.
constexpr std::size_t kDataHead = 16;

// Bits of the header's wFlags that the picture writer tests. If several alignment bits are set,
// centre wins over left and left over right.
constexpr DWORD kHeadLeft = 0x0002;
constexpr DWORD kHeadRight = 0x0004;
constexpr DWORD kHeadCentre = 0x0008;
constexpr DWORD kHeadBehind = 0x0020;
constexpr DWORD kHeadNoMove = 0x0100;
constexpr DWORD kHeadNoResize = 0x0200;
constexpr DWORD kHeadHidden = 0x4000;

// Ends the export with the general failure. Callers count on it not returning: code after a failed
// size check reads the record without checking again.
[[noreturn]] void BadHostData() { ThrowFilterError(flt::error::kGeneralFailure); }

// Pads to at least four digits: 7 gives 0007, while 12345 keeps its five digits.
std::u16string Number4(DWORD n) {
  std::u16string s = Dec(n);
  while (s.size() < 4) s.insert(s.begin(), u'0');
  return s;
}

const char16_t* Uri(std::int32_t ns) { return NamespaceTable[ns].uri; }

CDomNode* Wp(CDomNode* parent, std::int32_t element) {
  return parent->AddChild(element, u"wp", Uri(ns_idx::kWordprocessingDrawing));
}
CDomNode* A(CDomNode* parent, std::int32_t element) {
  return parent->AddChild(element, u"a", Uri(ns_idx::kDrawingMain));
}
CDomNode* Pic(CDomNode* parent, std::int32_t element) {
  return parent->AddChild(element, u"pic", Uri(ns_idx::kPicture));
}

// Orders (story, block) keys of descriptors: the lists hold them in the
// order the stories are written.
int CompareStory(const FE_OBJECT& o, std::int32_t section, std::int32_t slot, UINT block) {
  // The main story uses section 0, slot -1 and blocks from 1; a header or footer uses its entry
  // number from 1, its slot and block 1. So entry 2 slot 0 sorts before entry 2 slot 1, whatever
  // the blocks.
  if (o.section != section) return o.section < section ? -1 : 1;
  if (o.slot != slot) return o.slot < slot ? -1 : 1;
  if (o.block != block) return o.block < block ? -1 : 1;
  return 0;
}

// Groups of the drawing order: 0 none, 1 in front of the text, 2 behind it.
int OrderGroup(LONG z) { return z == 0 ? 0 : (z > 0 ? 1 : 2); }

// Objects with z-order 0 compare equal to one another, so a stable sort leaves them in reading
// order. Z-orders 5, 0, -3, 2, -7 come out as 0, 2, 5, -7, -3.
bool OrderLess(const FE_OBJECT* a, const FE_OBJECT* b) {
  const int ga = OrderGroup(a->head.lZOrder);
  const int gb = OrderGroup(b->head.lZOrder);
  if (ga != gb) return ga < gb;
  return ga != 0 && a->head.lZOrder < b->head.lZOrder;
}

}  // namespace

// Maps the record's extension field to a content type and to the extension used in the part name.
// An unknown or empty field returns -1 and leaves `extension` as the caller set it.
std::int32_t ImageTypeFromExtension(const BYTE (&field)[4], std::u16string& extension) {
  struct Row {
    const char16_t* extension;
    const char16_t* replacement;
    std::int32_t contentType;
  };
  // Sorted by extension.
  static const Row kRows[] = {
      {u"bmp", nullptr, ct_idx::kImageXBmp},  {u"emf", nullptr, ct_idx::kImageXEmf},
      {u"gif", nullptr, ct_idx::kImageGif},   {u"jpeg", u"jpg", ct_idx::kImageJpeg},
      {u"jpg", nullptr, ct_idx::kImageJpeg},  {u"jxr", u"wdp", ct_idx::kImageVndMsPhoto},
      {u"pct", nullptr, ct_idx::kImagePict},  {u"pcx", nullptr, ct_idx::kImagePcx},
      {u"png", nullptr, ct_idx::kImagePng},   {u"tif", nullptr, ct_idx::kImageTiff},
      {u"tiff", u"tif", ct_idx::kImageTiff},  {u"wdp", nullptr, ct_idx::kImageVndMsPhoto},
      {u"wmf", nullptr, ct_idx::kImageXWmf},
  };
  // The field may fill all four bytes without a closing zero, so the loop is bound by the array as
  // well as by the zero. Only ASCII capitals are lowered: JPEG becomes jpeg, which the table then
  // replaces by jpg.
  std::u16string key;
  for (BYTE b : field) {
    if (b == 0) break;
    key.push_back(static_cast<char16_t>(b >= 'A' && b <= 'Z' ? b + 32 : b));
  }
  const Row* end = std::end(kRows);
  // The binary search needs the rows in ascending order; a row added out of place could make valid
  // extensions go unfound.
  const Row* row = std::lower_bound(std::begin(kRows), end, key, [](const Row& r, const std::u16string& k) {
    return std::u16string_view(r.extension) < k;
  });
  if (row == end || key != row->extension) return -1;
  extension = row->replacement ? row->replacement : row->extension;
  return row->contentType;
}

// Keeps what follows the last backslash: C:\pics\a.png gives a.png. A path without a backslash is
// returned whole, and one ending in a backslash gives an empty name.
std::u16string LinkFileName(std::u16string_view path) {
  const std::size_t slash = path.rfind(u'\\');
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

// Sorts the callers' pointer vectors and stores the resulting stacking number in each object with
// a nonzero z-order. Objects with z-order 0 get no number here.
void OrderFloatingObjects(std::vector<FE_OBJECT*>& headers, std::vector<FE_OBJECT*>& main) {
  // Main story: none first, then in front of the text, then behind it, each
  // ascending and stable.
  std::stable_sort(main.begin(), main.end(), OrderLess);
  // Headers and footers: none first; then each run of one story's objects
  // sorted among themselves.
  std::stable_partition(headers.begin(), headers.end(),
                        [](const FE_OBJECT* o) { return o->head.lZOrder == 0; });
  // The partition is stable, so from here on the objects of one story still stand together, as
  // they were collected.
  auto run = std::find_if(headers.begin(), headers.end(),
                          [](const FE_OBJECT* o) { return o->head.lZOrder != 0; });
  while (run != headers.end()) {
    // Block is not compared, since header and footer objects are all collected with block 1.
    auto next = std::find_if(run, headers.end(), [&](const FE_OBJECT* o) {
      return o->section != (*run)->section || o->slot != (*run)->slot;
    });
    std::stable_sort(run, next, OrderLess);
    run = next;
  }
  // Headers count 0x0F000400, 0x0F000800 and so on, the main story 0x0F0003FF, 0x0F0007FF and so
  // on. Both step by 1024 from starts one apart, so a header number never equals a main story
  // number, and the nth main object lies just below the nth header object.
  DWORD number = 0x0F000400;
  for (FE_OBJECT* o : headers) {
    if (o->head.lZOrder == 0) continue;
    o->order = number;
    number += 1024;
  }
  number = 0x0F0003FF;
  for (FE_OBJECT* o : main) {
    if (o->head.lZOrder == 0) continue;
    o->order = number;
    number += 1024;
  }
}

// ---- collection ----

void CFExport::CollectObjects() {
  CollectPageFrame();
  CHostBlockReader reader;
  // Headers and footers, in the order their parts are written.
  for (std::size_t e = 0; e < pageEntries_.size(); ++e) {
    // Entries outside and slots inside must match the writing order, because the cursors move only
    // forward and pass over objects of earlier stories.
    for (int k = 0; k < hb::kSlotCount; ++k) {
      const FE_PAGE_SLOT& slot = pageEntries_[e].slots[k];
      if (slot.kind != FE_PAGE_SLOT::kStory || slot.story == nullptr) continue;
      DWORD options = 0;
      reader.Parse(slot.story, layout_.end, options, flt::error::kGeneralFailure);
      // The section is the entry index plus one, which keeps 0 free for the main story: slot 0 of
      // the second entry is filed as section 2, slot 0, block 1.
      CollectStoryObjects(reader, 1, static_cast<std::int32_t>(e + 1), k, 1);
    }
  }
  // The main story, block by block.
  for (std::size_t b = 0; b < layout_.blocks.size(); ++b) {
    DWORD options = 0;
    reader.Parse(layout_.blocks[b], layout_.end, options);
    // Blocks are numbered from 1 to match the block number the writing steps compare with.
    CollectStoryObjects(reader, 0, 0, -1, static_cast<UINT>(b + 1));
  }
  // Has to come last: collecting sets the flag that turns ordering on, and the sort needs all
  // floating objects at hand.
  OrderObjects();
}

void CFExport::OrderObjects() {
  // Without a single nonzero z-order there is nothing to sort; the picture writer then draws its
  // numbers from a running counter.
  if (!(flags_ & kObjectFlag)) return;
  std::vector<FE_OBJECT*> headers;
  std::vector<FE_OBJECT*> main;
  // Sorting works on copies of the pointers. The lists themselves must stay in reading order,
  // since the cursors and the anchor test depend on it.
  for (auto& o : objects_.lists[1][1]) headers.push_back(o.get());
  for (auto& o : objects_.lists[0][1]) main.push_back(o.get());
  // A floating page frame is stacked together with the main story's objects although it is in none
  // of the lists.
  if (pageFrame_ && pageFrame_->floating) main.push_back(pageFrame_.get());
  OrderFloatingObjects(headers, main);
}

// Builds one descriptor per usable record, inline records in the first pass and floating ones in
// the second. With `nested` set, only the inline pass runs and the descriptors go to that vector
// instead of the lists, so `list` has no effect.
void CFExport::CollectStoryObjects(const CHostBlockReader& reader, UINT list, std::int32_t section,
                                   std::int32_t slot, UINT block,
                                   std::vector<std::unique_ptr<FE_OBJECT>>* nested) {
  const bool hasExt = (reader.Flags() & hb::kSecObjectExt) != 0;
  for (int pass = 0; pass < (nested ? 1 : 2); ++pass) {
    const bool floating = pass == 1;
    const std::vector<HB_RECORD_REF>& records = floating ? reader.Floats() : reader.Objects();
    for (std::size_t i = 0; i < records.size(); ++i) {
      const HB_RECORD_REF& ref = records[i];
      const std::size_t headSize = floating ? kFloatHead : kInlineHead;
      // The header is copied out of the record next, so a missing or short record must stop the
      // export here.
      if (ref.p == nullptr || ref.size < headSize) BadHostData();
      HB_FLOAT_OBJECT head;
      DWORD kind = 0;
      if (floating) {
        head = hb::LoadRecord<HB_FLOAT_OBJECT>(ref.p);
        kind = head.wKind;
        // One nonzero z-order in any story switches the whole export to explicit ordering.
        if (head.lZOrder != 0) flags_ |= kObjectFlag;
      } else {
        const HB_OBJECT inlineHead = hb::LoadRecord<HB_OBJECT>(ref.p);
        const HB_OBJECT_EXT ext = reader.ObjectExt(i);
        // Inline headers are converted to the floating layout so that the later steps read a
        // single header type. The extension is passed only if the section's flags say it has one.
        MakeFloatHeaderFromInlineObject(head, inlineHead, hasExt ? &ext : nullptr);
        kind = inlineHead.dwKind & 0xFFFF;
      }
      const BYTE* payload = ref.p + headSize;
      const std::size_t payloadSize = ref.size - headSize;
      std::u16string name;
      // Name ids count from 1. An id of 0 or beyond the name table leaves the name empty instead
      // of failing.
      if (head.wNameId != 0 && head.wNameId <= reader.View().nNames) name = reader.NameAt(head.wNameId - 1);

      std::unique_ptr<FE_OBJECT> object;
      // Kinds 0 and 0x8000 are plain pictures; the others also carry custom data in front of the
      // picture.
      if (kind == 0 || kind == 0x8000 || kind == 0x8009 || kind == 0x8010 || kind == 0x8011) {
        auto picture = std::make_unique<FE_PICTURE>();
        picture->customKind = kind == 0x8010   ? FE_OBJECT::kBarcode
                              : kind == 0x8009 ? FE_OBJECT::kChart
                              : kind == 0x8011 ? FE_OBJECT::kDrawing
                                               : FE_OBJECT::kNoCustom;
        // The header must be set before the picture is collected, because a placeholder takes its
        // size from it.
        picture->head = head;
        if (!CollectPicture(*picture, kind, payload, payloadSize)) {
          // An embedded picture of a type the package has no name for is
          // left out; inline, its place in the list stays, writing nothing.
          if (floating) continue;
          object = std::make_unique<FE_OBJECT>();
        } else {
          object = std::move(picture);
        }
      } else if (kind == hb::HO_FRAME && nested == nullptr && frame_ == nullptr) {
        auto frame = std::make_unique<FE_FRAME_OBJECT>();
        CollectFrame(*frame, payload, payloadSize);
        object = std::move(frame);
      } else {
        // OLE objects write nothing yet; frames inside frames and unknown
        // kinds never.
        object = std::make_unique<FE_OBJECT>();
      }
      // Set for every kind, including descriptors that write nothing: their story key still lets
      // the cursor take them in turn, so later object characters keep their own records.
      object->head = head;
      object->floating = floating;
      object->section = section;
      object->slot = slot;
      object->block = block;
      // Comes after the point where an unusable floating picture is dropped, so such a picture
      // asks for no name id.
      object->nameId = fld::MakeIdBookmarkName(name, ExportNames(), root_->bookmarks_.generated);
      if (nested != nullptr) nested->push_back(std::move(object));
      else objects_.lists[list][floating ? 1 : 0].push_back(std::move(object));
    }
  }
}

// Stores the picture, and for charts and barcodes the custom XML, as package parts and reserves
// their relationship numbers: index 0 for the picture, 1 for the XML. Returns false only for an
// unknown extension; inconsistent sizes or a part that cannot be stored end the export.
bool CFExport::CollectPicture(FE_PICTURE& picture, DWORD kind, const BYTE* payload,
                              std::size_t payloadSize) {
  // The counters live in the root export, so nested exports draw from the same sequence and do not
  // repeat its part numbers.
  FE_OBJECT_LISTS& counters = root_->objects_;
  const BYTE* p = payload;
  std::size_t available = payloadSize;
  std::u16string stem = u"image";
  DWORD number = 0;
  if (picture.customKind != FE_OBJECT::kNoCustom) {
    if (payloadSize < kDataHead) BadHostData();
    const DWORD offset = hb::LoadU32(payload + 4);
    const DWORD count = hb::LoadU32(payload + 8);
    // Added in 64 bits because a 32-bit sum could wrap: 0xFFFFFFF0 plus 0x20 would become 0x10 and
    // pass the test.
    if (std::uint64_t{offset} + count > payloadSize) BadHostData();
    if (count != 0) {
      // Points into the host block and is not a copy, so the block must stay in memory until the
      // picture has been written. With a byte count of 0 it is not set.
      picture.customData = payload;
      // Kind 0x8011 keeps its custom data pointer but gets no XML part.
      if (kind == 0x8009 || kind == 0x8010) {
        // Charts and barcodes share one counter, so a chart followed by a barcode gives chart0001
        // and barcode0002. The picture part below reuses the stem and number, pairing
        // chart0001.xml with, say, chart0001.png.
        number = ++counters.customXml;
        stem = kind == 0x8009 ? u"chart" : u"barcode";
        picture.customPart = u"/customXML/" + stem + Number4(number) + u".xml";
        auto part = Package()->Package().CreatePart(CPackageUri(picture.customPart, 0), ct_idx::kTextXml);
        if (!part || !part->SetData(payload + offset, count)) BadHostData();
        picture.ids.SetNumber(1, NextRelationshipNumber());
      }
    }
    // The picture record starts right behind the XML. If no bytes are left there, the null pointer
    // leads to the placeholder.
    const std::size_t at = std::size_t{offset} + count;
    p = at < payloadSize ? payload + at : nullptr;
    available = at < payloadSize ? payloadSize - at : 0;
  }
  if (p != nullptr && available < kPictureHead) p = nullptr;
  // The length is read as signed; zero or a negative value means the picture is not linked.
  const auto nameLength = p ? static_cast<std::int16_t>(hb::LoadU16(p + 16)) : 0;
  const DWORD size = p ? hb::LoadU32(p + 4) : 0;
  std::int32_t contentType = ct_idx::kImageXWmf;
  std::u16string extension = u"wmf";
  const BYTE* data = nullptr;
  std::size_t dataSize = 0;
  if (nameLength > 0) {
    // A linked picture: the path from the record's UTF-16 copy, which
    // follows the narrow name, two zero bytes and two words.
    const std::size_t n = static_cast<std::size_t>(nameLength);
    if (kPictureHead + n > available) BadHostData();
    std::u16string path;
    // For a name of 5 bytes, the byte count of the copy is read at 24 + 5 + 6 = 35 and the copy
    // itself starts at 24 + 5 + 14 = 43.
    const std::size_t copy = kPictureHead + n + 14;
    if (copy <= available) {
      const DWORD bytes = hb::LoadU32(p + kPictureHead + n + 6);
      if (bytes >= 2 && bytes % 2 == 0 && copy + bytes <= available) {
        // The loop stops before the last unit, which is taken as the terminator: 8 bytes give
        // three characters.
        for (std::size_t i = 0; i + 2 < bytes; i += 2) path.push_back(static_cast<char16_t>(hb::LoadU16(p + copy + i)));
      }
    }
    // A missing copy, or one whose length is odd or runs past the record, is no error; the narrow
    // name is decoded as code page 1252 instead.
    if (path.empty()) {
      for (std::size_t i = 0; i < n; ++i) path.push_back(Cp1252ToUnicode(p[kPictureHead + i]));
    }
    // A link creates no part: the path itself becomes the target of an external relationship, and
    // a nonempty linkPath is what marks the picture as linked later.
    picture.partName = path;
    picture.linkPath = path;
    picture.ids.SetNumber(0, NextRelationshipNumber());
    return true;
  }
  if (p != nullptr && size > kPictureData) {
    if (size > available) BadHostData();
    BYTE field[4];
    std::memcpy(field, p + 20, 4);
    contentType = ImageTypeFromExtension(field, extension);
    if (contentType < 0) return false;
    // With 4 in the word and a record size of 100, the data starts at 30 and is 70 bytes long. At
    // least one byte has to remain.
    const std::size_t skip = kPictureData + hb::LoadU16(p + 18);
    if (skip >= size) BadHostData();
    data = p + skip;
    dataSize = size - skip;
  } else {
    // A record without picture bytes still gets an image, a framed rectangle. The size goes from
    // twentieths of a point to hundredths of a millimetre: 1440 becomes 2540, one inch.
    MakeFramedRectWmf(picture.placeholder, plat::MulDiv(picture.head.lWidth, 254, 144),
                      plat::MulDiv(picture.head.lHeight, 254, 144));
  }
  // The number is still 0 if no custom XML part was made; the image counter then supplies it.
  if (number == 0) number = ++counters.images;
  picture.partName = u"/word/media/" + stem + Number4(number) + u"." + extension;
  auto part = Package()->Package().CreatePart(CPackageUri(picture.partName, 0), contentType);
  const bool stored = part && (data != nullptr ? part->SetData(data, static_cast<std::uint32_t>(dataSize))
                                              : part->SetDataFromBuffer(picture.placeholder));
  if (!stored) BadHostData();
  // Only the number is fixed here. The relationship belongs to the part that shows the picture, so
  // it is added when the picture is written.
  picture.ids.SetNumber(0, NextRelationshipNumber());
  return true;
}

// ---- the body writer's steps ----

bool CFExport::WriteNextObjectOf(CDomNode* parent, bool floating) {
  if (parent == nullptr) return false;
  // A frame's text takes its objects from the frame's inline children; it
  // has no floating ones.
  static std::vector<std::unique_ptr<FE_OBJECT>> kNone;
  const bool children = frame_ != nullptr && frame_->inlineChildren != nullptr;
  // A nested text export reads from the frame's children, but its position is kept in this
  // export's own cursors.
  auto& list = children ? (floating ? kNone : *frame_->inlineChildren) : objects_.lists[objectList_][floating ? 1 : 0];
  std::size_t& cursor = objects_.cursors[objectList_][floating ? 1 : 0];
  // Objects of stories already written (more records than their text
  // asked for) are passed over.
  while (cursor < list.size() && CompareStory(*list[cursor], objectSection_, objectSlot_, blockNumber_) < 0)
    ++cursor;
  // If the next object belongs to a later story, the cursor stays on it and false tells the caller
  // that nothing was taken.
  if (cursor >= list.size() || CompareStory(*list[cursor], objectSection_, objectSlot_, blockNumber_) > 0)
    return false;
  // The cursor moves before the kind is looked at, so a descriptor that is neither picture nor
  // frame is used up, writes nothing and still returns true.
  FE_OBJECT& object = *list[cursor++];
  if (object.kind == FE_OBJECT::kPicture) {
    if (!WritePicture(parent, static_cast<FE_PICTURE&>(object))) ThrowFilterError(flt::error::kGeneralFailure);
  } else if (object.kind == FE_OBJECT::kTextFrame) {
    auto& frame = static_cast<FE_FRAME_OBJECT&>(object);
    const BYTE* record = frame.frame.docData;
    // A frame without its record is written with no border and no fill.
    const DWORD border = record != nullptr ? hb::LoadU16(record + 34) : 0;
    const COLORREF fill = record != nullptr ? hb::LoadU32(record + 20) : hb::kColorNone;
    CDomNode* textbox = WriteTextFrame(parent, &frame, border, fill);
    if (textbox == nullptr) ThrowFilterError(flt::error::kGeneralFailure);
    WriteTextboxContent(textbox, frame, objectList_);
  }
  return true;
}

void CFExport::WriteAnchoredObjects(CDomNode* paragraph, UINT, int) {
  auto& list = objects_.lists[objectList_][1];
  std::size_t& cursor = objects_.cursors[objectList_][1];
  // A floating object is written at the first paragraph whose end reaches
  // its anchor.
  while (cursor < list.size()) {
    const FE_OBJECT& next = *list[cursor];
    const int story = CompareStory(next, objectSection_, objectSlot_, blockNumber_);
    // With an anchor at 120, a paragraph ending at 100 leaves the object for later and one ending
    // at 130 takes it. The loop stops at the first object not yet due, so those behind it wait
    // too.
    if (story > 0 || (story == 0 && next.head.wAnchor > paragraph_.wEnd)) break;
    if (story < 0) {
      ++cursor;
      continue;
    }
    WriteNextObjectOf(paragraph, true);
  }
}

void CFExport::WriteNextObject(CDomNode* paragraph) { WriteNextObjectOf(paragraph, false); }

// Takes the entry of one object character without writing it. Without this step the next character
// would receive the skipped object.
void CFExport::SkipNextObject() {
  const bool children = frame_ != nullptr && frame_->inlineChildren != nullptr;
  auto& list = children ? *frame_->inlineChildren : objects_.lists[objectList_][0];
  std::size_t& cursor = objects_.cursors[objectList_][0];
  while (cursor < list.size() && CompareStory(*list[cursor], objectSection_, objectSlot_, blockNumber_) < 0)
    ++cursor;
  // Moves on only within the current story; an object of a later story stays for its own text.
  if (cursor < list.size() && CompareStory(*list[cursor], objectSection_, objectSlot_, blockNumber_) == 0)
    ++cursor;
}

// ---- the picture writer ----

bool CFExport::WritePicture(CDomNode* parent, FE_PICTURE& picture) {
  CExportPackage::PartEntry* part = StoryPart();
  if (parent == nullptr || part == nullptr) return false;
  const HB_FLOAT_OBJECT& h = picture.head;
  // Applies the percentage and converts twentieths of a point to EMU, 635 each: 1440 at 50 percent
  // gives 720 and then 457200. A scale of 0 counts as unscaled, like 100.
  auto scaled = [](LONG v, WORD scale) -> std::int64_t {
    if (scale != 100 && scale != 0) v = plat::MulDiv(v, scale, 100);
    return std::int64_t{v} * 635;
  };
  const std::int64_t cx = scaled(h.lWidth, h.wScaleX);
  const std::int64_t cy = scaled(h.lHeight, h.wScaleY);
  // The distances are stored in unsigned words but hold signed values: 0xFFF6 counts as -10. The
  // offset includes the left distance, as the vertical one includes the top distance.
  const std::int64_t x = (std::int64_t{static_cast<std::int16_t>(h.wDistLeft)} + h.lX) * 635;
  const std::int64_t y = (std::int64_t{static_cast<std::int16_t>(h.wDistTop)} + h.lY) * 635;

  // Relationships of the part being written: the custom XML, then the
  // picture.
  CLumPackagePart& source = *part->part;
  const std::int64_t customId = picture.ids.Number(1);
  // The check for an existing id keeps a picture written twice into the same part from adding its
  // relationship twice. Number 0 means there is no custom XML part.
  if (customId != 0 && !source.HasRelationshipId(customId) &&
      !source.AddRelationship(CPackageUri(picture.customPart, 0), kTargetModeInternal, rt_idx::kCustomXml,
                              customId)) {
    return false;
  }
  const bool linked = !picture.linkPath.empty();
  const std::int64_t pictureId = picture.ids.Number(0);
  if (!source.HasRelationshipId(pictureId) &&
      !source.AddRelationship(CPackageUri(picture.partName, linked ? 1 : 0),
                              linked ? kTargetModeExternal : kTargetModeInternal, rt_idx::kImage,
                              pictureId)) {
    return false;
  }

  const bool floating = picture.floating;
  // A floating picture gets a run of its own directly under the parent, while an inline one goes
  // through the writer's normal run start.
  CDomNode* run = floating ? W(parent, elem_idx::r) : StartRun(parent);
  if (run == nullptr) return false;
  CDomNode* drawing = W(run, elem_idx::drawing);
  CDomNode* box = Wp(drawing, floating ? elem_idx::anchor : elem_idx::inline_);
  auto distance = [](WORD d) { return Dec(std::int64_t{static_cast<std::int16_t>(d)} * 635); };
  box->SetAttribute(u"distT", distance(h.wDistTop));
  box->SetAttribute(u"distB", distance(h.wDistBottom));
  box->SetAttribute(u"distL", distance(h.wDistLeft));
  box->SetAttribute(u"distR", distance(h.wDistRight));
  const DWORD flags = h.wFlags;
  if (floating) {
    box->SetAttribute(u"simplePos", u"0");
    DWORD order = 0;
    bool behind = false;
    // The flag and the counter are read from the root, so nested exports follow the same ordering
    // mode and one sequence. With the flag set, the sign of the z-order decides whether the
    // picture lies behind the text; otherwise the header bit does.
    if (root_->flags_ & kObjectFlag) {
      order = picture.order;
      behind = h.lZOrder < 0;
    } else {
      order = root_->objects_.orderCounter++;
      behind = (flags & kHeadBehind) != 0;
    }
    box->SetAttribute(u"relativeHeight", Dec(order));
    box->SetAttribute(u"behindDoc", behind ? u"1" : u"0");
    box->SetAttribute(u"locked", (flags & kHeadNoMove) ? u"1" : u"0");
    box->SetAttribute(u"layoutInCell", u"1");
    box->SetAttribute(u"allowOverlap", u"1");
    box->SetAttribute(u"hidden", (flags & kHeadHidden) ? u"true" : u"false");
    // The schema fixes the order of the children: simplePos, positionH, positionV, extent, the
    // wrap element, docPr, graphic. It must be kept when elements are added.
    CDomNode* simple = Wp(box, elem_idx::simplePos);
    simple->SetAttribute(u"x", u"0");
    simple->SetAttribute(u"y", u"0");
    CDomNode* positionH = Wp(box, elem_idx::positionH);
    positionH->SetAttribute(u"relativeFrom", u"column");
    // An alignment bit replaces the horizontal offset, so x is then not written.
    if (flags & (kHeadCentre | kHeadLeft | kHeadRight)) {
      Wp(positionH, elem_idx::align)
          ->SetText((flags & kHeadCentre) ? u"center" : (flags & kHeadLeft) ? u"left" : u"right");
    } else {
      Wp(positionH, elem_idx::posOffset)->SetText(Dec(x));
    }
    CDomNode* positionV = Wp(box, elem_idx::positionV);
    positionV->SetAttribute(u"relativeFrom", u"paragraph");
    Wp(positionV, elem_idx::posOffset)->SetText(Dec(y));
  }
  CDomNode* extent = Wp(box, elem_idx::extent);
  extent->SetAttribute(u"cx", Dec(cx));
  extent->SetAttribute(u"cy", Dec(cy));
  if (floating) {
    // Only values 2 and 3 have a wrapping of their own; any other value is written as no wrapping.
    // Inline pictures have no wrap element.
    if (h.wWrap == 2) {
      Wp(box, elem_idx::wrapTopAndBottom);
    } else if (h.wWrap == 3) {
      Wp(box, elem_idx::wrapSquare)->SetAttribute(u"wrapText", u"bothSides");
    } else {
      Wp(box, elem_idx::wrapNone);
    }
  }
  const CStringList& names = ExportNames();
  CDomNode* docPr = Wp(box, elem_idx::docPr);
  docPr->SetAttribute(u"id", Dec(picture.nameId));
  // The name id is checked against the list first; 0 or an id past the end gives an empty name.
  docPr->SetAttribute(u"name", picture.nameId != 0 && picture.nameId <= names.Count()
                                   ? names.Get(picture.nameId)
                                   : std::u16string_view());
  if (linked) docPr->SetAttribute(u"descr", picture.linkPath);

  CDomNode* graphic = A(box, elem_idx::graphic);
  CDomNode* graphicData = A(graphic, elem_idx::graphicData);
  graphicData->SetAttribute(u"uri", Uri(ns_idx::kPicture));
  CDomNode* pic = Pic(graphicData, elem_idx::pic);
  CDomNode* nvPicPr = Pic(pic, elem_idx::nvPicPr);
  CDomNode* cNvPr = Pic(nvPicPr, elem_idx::cNvPr);
  cNvPr->SetAttribute(u"id", u"0");
  cNvPr->SetAttribute(u"name", linked ? LinkFileName(picture.linkPath) : u"Image " + Dec(picture.nameId));
  CDomNode* cNvPicPr = Pic(nvPicPr, elem_idx::cNvPicPr);
  // The locks element is created only if it will carry an attribute, and before the extension
  // list, which the schema places last.
  if (flags & (kHeadNoMove | kHeadNoResize)) {
    CDomNode* locks = A(cNvPicPr, elem_idx::picLocks);
    if (flags & kHeadNoMove) locks->SetAttribute(u"noMove", u"1");
    if (flags & kHeadNoResize) locks->SetAttribute(u"noResize", u"1");
  }
  if (picture.customData != nullptr) WritePrivateExtension(cNvPicPr, picture, 0, true, false);
  CDomNode* blipFill = Pic(pic, elem_idx::blipFill);
  CDomNode* blip = A(blipFill, elem_idx::blip);
  // The attribute must agree with the target mode chosen above: link for an external file, embed
  // for a stored part.
  blip->SetAttribute(linked ? u"r:link" : u"r:embed", picture.ids.GetRId(0));
  A(A(blipFill, elem_idx::stretch), elem_idx::fillRect);
  CDomNode* spPr = Pic(pic, elem_idx::spPr);
  CDomNode* xfrm = A(spPr, elem_idx::xfrm);
  CDomNode* off = A(xfrm, elem_idx::off);
  off->SetAttribute(u"x", u"0");
  off->SetAttribute(u"y", u"0");
  CDomNode* ext = A(xfrm, elem_idx::ext);
  // Repeats the extent given on the outer box, so both have to change together.
  ext->SetAttribute(u"cx", Dec(cx));
  ext->SetAttribute(u"cy", Dec(cy));
  CDomNode* geometry = A(spPr, elem_idx::prstGeom);
  geometry->SetAttribute(u"prst", u"rect");
  A(geometry, elem_idx::avLst);
  return true;
}

// Adds an extension that marks the picture as a barcode, chart or drawing of the host. `withId`
// and `withPicture` choose which relationship ids it carries, and an id whose number is 0 is left
// out. The picture writer asks for the custom XML id only.
void CFExport::WritePrivateExtension(CDomNode* parent, const FE_PICTURE& picture, int uriIndex,
                                     bool withId, bool withPicture) {
  static const char16_t* const kUris[] = {u"{85D670A6-A591-439A-A43B-84359350AC5E}",
                                          u"{A2A0BA46-8DB7-4952-BFCE-B747086F0524}"};
  CDomNode* list = A(parent, elem_idx::extLst);
  CDomNode* ext = A(list, elem_idx::ext);
  if (list == nullptr || ext == nullptr) ThrowFilterError(flt::error::kWriteError);
  // Index 1 picks the second identifier; any other value falls back to the first.
  ext->SetAttribute(u"uri", kUris[uriIndex == 1 ? 1 : 0]);
  CDomNode* widget = ext->AddChild(elem_idx::HostWidget, u"qz19", Uri(ns_idx::kQz19));
  if (widget == nullptr) ThrowFilterError(flt::error::kWriteError);
  switch (picture.customKind) {
    case FE_OBJECT::kBarcode: widget->SetAttribute(u"qz19:val", u"barcode"); break;
    case FE_OBJECT::kChart: widget->SetAttribute(u"qz19:val", u"chart"); break;
    case FE_OBJECT::kDrawing: widget->SetAttribute(u"qz23:val", u"drawing"); break;
    default: break;
  }
  if (picture.customData != nullptr) {
    // The version is the first double word of the custom data. It is written only if it differs
    // from 100.
    const DWORD version = hb::LoadU32(picture.customData);
    if (version != 100) widget->SetAttribute(u"qz19:version", Dec(version));
  }
  if (withId && picture.ids.Number(1) != 0) widget->SetAttribute(u"r:id", picture.ids.GetRId(1));
  if (withPicture && picture.ids.Number(0) != 0) widget->SetAttribute(u"qz23:pict", picture.ids.GetRId(0));
}

// Finds the part that receives relationships: the nearest export up the parent chain that has a
// story part, so a nested export without one uses its ancestor's. Returns null if none has one.
CExportPackage::PartEntry* CFExport::StoryPart() {
  // An export may be its own parent; the comparison ends the walk there instead of looping
  // forever.
  for (CFExport* e = this; e != nullptr; e = e->parent_ != e ? e->parent_ : nullptr) {
    if (e->storyPart_ != nullptr) return e->storyPart_;
  }
  return nullptr;
}
