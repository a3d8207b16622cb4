// The properties of a content control on export.  The stored XML of the
// control's host field (content_control_data.h) is loaded, and what passes
// the property whitelist is kept as a flat token stream, which is replayed
// once as the control's w:sdt element when the control is written.
//
// Token stream: every token is an int32.
//   stream    := element, -1
//   element   := -2, ElementIndex, NamespaceIndex, attribute*, element*, -1
//   attribute := -3, AttributeIndex, NamespaceIndex, [value], -1
//   value     := n + 1, the n code units, 0          (the empty value: 1, 0)
// Values are stepped over by their length, never scanned; the tokens never
// leave the exporter, so 32 bits keep values of any length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

class CDomNode;

namespace fld {

inline constexpr std::int32_t kSdtTokenEnd = -1;
inline constexpr std::int32_t kSdtTokenElement = -2;
inline constexpr std::int32_t kSdtTokenAttribute = -3;

// An attribute of the loaded XML with a known local name.
struct FE_SDT_ATTRIBUTE {
  std::int32_t attributeIndex = -1;  // AttributeNameTable; -1 unknown
  std::int32_t namespaceIndex = -1;  // NamespaceTable; -2 none, -1 unknown URI
  std::int32_t noValue = 0;          // 1: the attribute reported no value
  std::u16string value;
};

class SdtTokenStream {
 public:
  void Clear() noexcept {
    tokens_.clear();
    cursor_ = kNotReady;
  }
  bool Empty() const noexcept { return tokens_.empty(); }
  const std::vector<std::int32_t>& Tokens() const noexcept { return tokens_; }

  void PushSdtToken(std::int32_t token) { tokens_.push_back(token); }
  void PushSdtEmptyElement(std::int32_t element, std::int32_t ns);
  void PushSdtString(std::u16string_view value);
  void PushSdtAttribute(const FE_SDT_ATTRIBUTE& attribute, std::int32_t ns);

  // The replay cursor: set at the stream's start once a load succeeded.
  void MakeReady() noexcept { cursor_ = tokens_.empty() ? kNotReady : 0; }
  bool Ready() const noexcept { return cursor_ != kNotReady; }
  // Creates the elements and attributes of the stream under `parent`; the
  // first top-level element goes into `slot` when one is given.  Every
  // index is checked against its table and every length against the
  // stream's end: a stream that breaks the grammar stops the replay with
  // false (what was created stays).  The cursor is spent afterwards.
  bool ReplaySdtTokens(CDomNode* parent, CDomNode** slot);

 private:
  static constexpr std::size_t kNotReady = static_cast<std::size_t>(-1);
  std::vector<std::int32_t> tokens_;
  std::size_t cursor_ = kNotReady;
};

// Loads the XML of a content control (`xml` from anywhere before its first
// '<') into the stream: a w:sdt with the whitelisted properties of its
// w:sdtPr and w:sdtEndPr, written in the Transitional namespace.  False, and
// the stream not ready, when the XML is refused (a DOCTYPE, more than
// kSdtMaxAttributesPerTag attributes in a tag, not well-formed), when its
// root is not a WordprocessingML w:sdt, or when the w:sdt has neither
// w:sdtPr nor w:sdtEndPr.  `controlKind` gives the ElementIndex of the kind
// element kept (-1 none).
inline constexpr std::size_t kSdtMaxAttributesPerTag = 10000;
bool LoadSdtXml(std::u16string_view xml, SdtTokenStream& stream, std::int32_t& controlKind);
// The same from a kind-7 field record's data (UTF-16 at any alignment);
// false when the data is not a content control's.
bool LoadSdtFieldData(const BYTE* data, std::size_t bytes, SdtTokenStream& stream,
                      std::int32_t& controlKind);

// Whether no tag of the text has more than `limit` attributes (counted by
// their '=' outside quoted values; comments, CDATA sections and processing
// instructions are stepped over).  Linear in the text.
bool TagsWithinAttributeLimit(std::u16string_view text, std::size_t limit);

}  // namespace fld

// The content control the body writer is placing: found in the current
// block's field list, its properties loaded, where it begins and ends and
// at which level it is written.  One control is handled at a time.
struct FE_SDT_STATE {
  fld::SdtTokenStream stream;
  std::int32_t controlKind = -1;
  CDomNode* sdt = nullptr;      // its w:sdt once written
  CDomNode* content = nullptr;  // its w:sdtContent
  CDomNode* paragraph = nullptr;  // the w:p a run control stands in
  // 0 none; 98 cell, 99 run, 100 block, 101 row: the level it is written at.
  std::int32_t type = 0;
  WORD openField = 0;           // its host field id, 0 none
  std::size_t nextField = 0;    // where the next search of the field list starts
  std::size_t nextRun = 0;      // where the search of the block's runs starts
  DWORD tableLevel = 0;         // tables that enclose it
  DWORD start = 0;              // position it opens at; 0 not to be opened
  DWORD end = 0;                // its last position; kContinues while it goes on
  // Closed w:sdt elements among the story's paragraphs, to be written out.
  std::vector<CDomNode*> closed;
  static constexpr DWORD kContinues = 0xFFFFFFFF;
};
