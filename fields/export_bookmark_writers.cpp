// Bookmarks on export: w:bookmarkStart and w:bookmarkEnd for the entries of
// a story's boundary table, and for bookmark fields (kind 4).
#include "export/cfexport.h"
#include "export/writer_nodes.h"
#include "fields/bookmark_names.h"
#include "xml/name_tables.h"

using flt::Export::Dec;
using flt::Export::W;

FE_BOOKMARK_NAMING CFExport::BookmarkNaming() noexcept {
  FE_BOOKMARK_STATE& root = root_->bookmarks_;
  return {&root.names, &root.generated, &root.ids};
}

void CFExport::LoadBookmarkTable() {
  // A nested story's marks are those of its frame's own record.
  CDocDataView frameRecord;
  const CDocDataView* record = &layout_.docData;
  if (frame_ != nullptr) {
    if (frame_->docData != nullptr) frameRecord = ReadDocData(frame_->docData, frame_->docDataSize);
    record = &frameRecord;
  }
  bookmarks_.table.LoadFromDocData(*record, docNames_, BookmarkNaming(), bookmarks_.next);
}

void CFExport::BuildBookmarkTable() {
  if (!bookmarks_.table.Empty()) return;
  const HB_BLOCK_VIEW& view = reader_.View();
  if (view.pMarks == nullptr || view.nMarks == 0) return;
  // The marks name the block's own list, in its order.
  CStringList names;
  for (std::size_t i = 0; i < view.nNames; ++i) names.Append(reader_.NameAt(i));
  bookmarks_.table.Build(view.pMarks, view.nMarks, names, BookmarkNaming(), bookmarks_.next);
}

void CFExport::ClearBookmarkTable() {
  bookmarks_.table.Clear();
  bookmarks_.next = FE_BOOKMARK_ENTRY{};
}

void CFExport::WriteBookmarks(CDomNode* paragraph, std::u16string& pending, bool all) {
  FE_BOOKMARK_ENTRY& next = bookmarks_.next;
  bool flushed = false;
  while (!next.Missing() && (all || next.position < static_cast<LONG>(consumed_))) {
    CDomNode* node = paragraph;
    if (paragraph != nullptr) {
      // The text before the boundary goes first.
      if (!flushed) WriteTextRun(paragraph, pending, &lastRun_);
      flushed = true;
    } else {
      node = bodyParent_;
    }
    // A start keeps the table depth it is written at (0 until the table
    // writers open tables).
    CDomNode* written = AppendBookmarkMark(node, next, 0);
    // What the body writer puts straight into the story's parent is written
    // out at once, in order.
    if (written != nullptr && paragraph == nullptr) written->Commit();
    bookmarks_.table.Next(next);
  }
}

bool CFExport::WriteBookmarkMark(CDomNode* node, const FE_BOOKMARK_ENTRY& entry, LONG value) {
  return AppendBookmarkMark(node, entry, value) != nullptr;
}

CDomNode* CFExport::AppendBookmarkMark(CDomNode* node, const FE_BOOKMARK_ENTRY& entry, LONG value) {
  if (entry.Missing() || node == nullptr) return nullptr;
  if (entry.IsEnd()) return AppendBookmarkEnd(node, entry.bookmarkId);
  if (value != 0) bookmarks_.table.SetValue(entry, value);
  return AppendBookmarkStart(node, entry.bookmarkId, entry.nameId);
}

bool CFExport::WriteBookmarkStart(CDomNode* node, LONG id, DWORD nameId) {
  return AppendBookmarkStart(node, id, nameId) != nullptr;
}

CDomNode* CFExport::AppendBookmarkStart(CDomNode* node, LONG id, DWORD nameId) {
  const CStringList& names = root_->bookmarks_.names;
  if (node == nullptr || !names.IsValidId(nameId)) return nullptr;
  CDomNode* start = W(node, elem_idx::bookmarkStart);
  start->SetAttribute(u"w:id", Dec(id));
  start->SetAttribute(u"w:name", names.Get(nameId));
  return start;
}

void CFExport::WriteBookmarkEnd(CDomNode* node, LONG id) { AppendBookmarkEnd(node, id); }

CDomNode* CFExport::AppendBookmarkEnd(CDomNode* node, LONG id) {
  if (node == nullptr) return nullptr;
  CDomNode* end = W(node, elem_idx::bookmarkEnd);
  end->SetAttribute(u"w:id", Dec(id));
  return end;
}

void CFExport::WriteBookmarksAtLevel(CDomNode* parent, LONG depth, bool lastRow) {
  // The boundaries the text has passed, written where the table writer
  // stands: an end whose start was written deeper waits for that level.
  FE_BOOKMARK_ENTRY& next = bookmarks_.next;
  while (!next.Missing() && next.position <= static_cast<LONG>(consumed_)) {
    if (next.IsEnd() && (next.value + 1 > depth || (lastRow && next.value + 1 == depth))) break;
    if (!WriteBookmarkMark(parent, next, depth - 1)) break;
    if (!bookmarks_.table.Next(next)) break;
  }
}

void CFExport::WriteBookmarkFieldStart(CDomNode* node, const BYTE* data, std::size_t size) {
  bookmarks_.fieldStarted = false;
  if (node == nullptr || data == nullptr) return;
  // The name: the NUL-terminated text at the start of the data.
  const std::size_t units = size / 2;
  std::size_t length = 0;
  while (length < units && hb::LoadU16(data + 2 * length) != 0) ++length;
  if (length == 0 || length >= units) return;
  std::u16string name(length, u'\0');
  for (std::size_t i = 0; i < length; ++i) name[i] = static_cast<char16_t>(hb::LoadU16(data + 2 * i));
  StartRun(node);
  FE_BOOKMARK_STATE& root = root_->bookmarks_;
  const UINT nameId = fld::MakeExportBookmarkName(name, root.names, root.generated, true);
  bookmarks_.fieldStarted = WriteBookmarkStart(node, root.ids, nameId);
}

void CFExport::EndBookmarkField(CDomNode* node) {
  // Only a start written gets its end, so that no end is left without one.
  if (!bookmarks_.fieldStarted) return;
  bookmarks_.fieldStarted = false;
  FE_BOOKMARK_STATE& root = root_->bookmarks_;
  WriteBookmarkEnd(node, root.ids);
  ++root.ids;
}
