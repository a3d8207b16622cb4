// The export filter: one CFExport turns a host document block into a DOCX
// package.  The object holds the call arguments, the package being built,
// the view of the host block and the state of every part writer; nested
// exports (the stories of text frames) share the root's tables.  The records
// the writers use live in the headers of their subjects: page entries in
// export/, styles and fonts in docparts/, the text-frame descriptor in drawing/;
// the members are grouped by the subsystem that owns them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "docparts/export_fonts.h"
#include "docparts/export_numbering.h"
#include "docparts/export_styles.h"
#include "drawing/export_frames.h"
#include "drawing/export_objects.h"
#include "export/export_package.h"
#include "export/page_entries.h"
#include "fields/export_bookmarks.h"
#include "fields/export_fields.h"
#include "fields/sdt_properties.h"
#include "hostdoc/host_block_reader.h"
#include "hostdoc/records.h"
#include "hostdoc/settings.h"
#include "hostdoc/string_list.h"
#include "platform/font_engine.h"
#include "platform/types.h"
#include "runtime/memory.h"
#include "runtime/uri.h"
#include "tables/export_tables.h"
#include "xml/dom.h"

class CFExport {
 public:
  // Flag word.
  enum : DWORD {
    kToFile = 0x8,
    kLookAhead = 0x10,
    kBorderFromText = 0x20,
    kBorderFromPage = 0x40,
    kBorderNoHeader = 0x80,
    kBorderNoFooter = 0x100,
    kPictureTypeWritten = 0x200,
    kTableOpen = 0x400,
    kSuppressResult = 0x800,  // the open field's runs are not written
    kComplexField = 0x1000,   // a begin mark was written and no end mark yet
    kTableCut = 0x2000,
    kObjectFlag = 0x4000,
    kEvenOdd = 0x8000,
    kSdtOpen = 0x10000,
    kSdtAtBlockEnd = 0x20000,
    kSdtContinues = 0x40000,
  };
  enum Mode : WORD { kModeBody = 0, kModeHeaders = 2, kModeFrame = 6, kModeHeaderFrame = 7 };
  static constexpr int kMaxFrameDepth = 16;
  static constexpr WORD kMaxColumns = 45;

  CFExport(HGLOBAL document, HANDLE file, HGLOBAL* out, void* settings, std::uint32_t* size);
  // Nested export of a text frame's story.
  CFExport(CFExport* parent, const FE_TEXTFRAME* frame, int mode);
  ~CFExport();
  CFExport(const CFExport&) = delete;
  CFExport& operator=(const CFExport&) = delete;

  void Run();

  // ====================================================================================
  // Exporter
  // ====================================================================================
  // Opening steps.
  void BeginDocument();
  void OpenHostDocument();
  void ReadFirstTextBlock();
  void SetDefaultTabStops(LONG interval);
  // The interval whose default stops are all the format's stops, 0 none.
  static LONG DefaultTabInterval(const HB_PARA_FORMAT& format);
  // How many of the format's stops are its own: the default stops of the
  // interval that follow them are left to the document's default tab stop.
  static int OwnTabStopCount(const HB_PARA_FORMAT& format, LONG interval);
  void Reset();
  CLumDomTree* CreatePart(std::u16string_view name, std::int32_t contentType,
                          std::int64_t* relationshipNumber = nullptr);

  // Host document.
  void ReadDocumentSettings();
  void ReadHostStyles(const CDocDataView& docData);
  void ReadHostDocument();

  // Stepping through a story's text blocks: the current reader and the
  // look-ahead reader of the block after it.
  // The story whose first block is `first` (inside [first, limit)) is the
  // next to be written, with `blocks` blocks.
  void PointAtStory(const BYTE* first, const BYTE* limit, UINT blocks);
  // Makes the next block current (nothing when no block remains); the
  // options are those of CHostBlockReader::Parse.
  void NextTextBlock(DWORD options);
  // True when the next block begins with a run of field `id` (0: the open
  // field).
  bool ContinuesInNextBlock(WORD id);
  // Moves the end of node `node` (0-based) of the current block to
  // `position`; the page entries of the nodes this removes are consumed.
  void SetBlockNodeEnd(UINT node, WORD position);
  const CHostBlockReader& CurrentBlock() const noexcept { return reader_; }
  UINT BlocksLeft() const noexcept { return blocksLeft_; }
  UINT UnconsumedEntries() const noexcept { return unconsumedEntries_; }

  // Body.
  void WriteDocumentPart(CDomNode* parent, WORD mode);
  // Writes the story the reader points at (PointAtStory).  `listIndex`
  // selects the object list (0 main story, 1 headers and footers); the
  // page-entry number and slot select the objects anchored in the story (0
  // and -1 for the main story).
  void WriteBody(CDomNode* parent, UINT listIndex, UINT pageEntry, int slot);
  void SelectParagraphFormat(std::size_t i);
  void SelectCharacterFormat(std::size_t i);
  // The list context of the current paragraph from the run that carries its
  // label.
  void SelectListLabelRun();
  CDomNode* StartRun(CDomNode* parent);
  bool WriteTextRun(CDomNode* parent, std::u16string& pending, CDomNode** run);
  void StartParagraph(CDomNode* parent, CDomNode** paragraph, CDomNode** properties,
                      LONG markHeight);
  void WriteEmptyParagraph(CDomNode* parent);

  // Sections, headers and footers.
  void WriteHeadersFooters();
  bool WriteSectionProperties(CDomNode* parent, UINT pageEntry);

  // Property writers.
  bool WriteParagraphProperties(CDomNode* pPr, const FE_STYLE* base);
  bool WriteRunProperties(CDomNode* rPr, const HB_CHAR_FORMAT_FULL& format,
                          const FE_STYLE* styleWritten, const FE_STYLE* base);
  void WriteShading(CDomNode* node, COLORREF color);
  void WriteParagraphMarkSize(CDomNode* pPr, LONG height);
  bool GetLanguageTag(WORD language, std::u16string& tag);

  // Nested stories.
  void WriteSubDocumentBody(CDomNode* parent, int mode);

 protected:
  // Table tree steps (tables/).
  void ReleaseTables();
  void AllocateTables(std::size_t count, bool release);
  void BuildTableList(const std::vector<HB_RECORD_REF>& list, std::size_t first, DWORD& maxLevel);
  void InitTableCells(flt::Export::FE_TABLE& table, const BYTE* cells, std::size_t count);
  void PlaceTable(flt::Export::FE_TABLE& table);
  void MoveSectionsOutOfTables();
  // Cuts a top-level table before each of the rows (ascending); the last
  // part.
  flt::Export::FE_TABLE* SplitTable(flt::Export::FE_TABLE& table, const std::vector<DWORD>& rows);
  void ComputeCellSpans(flt::Export::FE_TABLE& table);
  void LinkTableCells(flt::Export::FE_TABLE& table);
  void CollectGridColumns(flt::Export::FE_TABLE& table);
  void ComputeOuterBorders(flt::Export::FE_TABLE& table);
  void WriteTableStart();
  void WriteTableGrid(CDomNode* grid);
  void WriteRowStart();
  void WriteCellStart();

 public:

  // ====================================================================================
  // Steps of the body writer that later subsystems fill (export/pending_writers.cpp)
  // ====================================================================================
  // Tables (tables/export_table_tree.cpp, export_table_grid.cpp,
  // export_table_writers.cpp).  The table tree of the current block; at a
  // paragraph holding the next table's start the tables starting there are
  // opened (or the paragraph is cut before one, kTableCut); after a
  // paragraph that reaches the current cell's end the next cell, row or
  // table follows.  True when a table was closed.
  void BuildTables();
  void EnterTables();
  bool AdvanceTableCell(DWORD paragraphEnd);
  // Closes what a block leaves open, and writes out the rows and tables
  // the last paragraph closed.
  void CloseOpenTables();
  void CommitClosedTables();
  // Inside a cell: the width its text has (cell width less its margins).
  LONG CellTextWidth() const;
  const flt::Export::FE_TABLE* TableRoot() const noexcept { return tableRoot_; }
  DWORD TableDepth() const noexcept { return tableDepth_; }
  DWORD NextTableStart() const noexcept { return nextTableStart_; }
  const flt::Export::FE_TABLE* TableStackEntry(DWORD level) const noexcept;
  // Content controls around tables, rows and cells (fields/): the control
  // of `type` that starts at `position` at the current depth opens its
  // w:sdt there and gives the node its content goes into; the control of
  // `type` open at `level` that ends here is closed, giving the node to go
  // on in.
  CDomNode* OpenTableSdt(CDomNode* parent, UINT type, DWORD position);
  CDomNode* CloseTableSdt(CDomNode* parent, UINT type, DWORD level);
  // Content controls (fields/export_content_controls.cpp).  Before each
  // story the state is reset; at a block's start its first control is
  // looked for (a block control continued from the block before is closed
  // when it does not go on); at a paragraph's start, before and after the
  // tables there are entered, a block control opens, and at its end, after
  // its bookmarks and after the cell there is closed, it closes; a run
  // control opens after the paragraph's properties or at a run boundary
  // and closes when the runs leave its field or at the paragraph's end.
  void ResetSdtState();
  bool FindNextSdtField(bool restart);
  bool BeginSdtScan();
  CDomNode* WriteSdtStart(CDomNode* parent);
  void StartBlockSdt();
  void EndStorySdt();
  void OpenParagraphsSdt();
  void CloseParagraphsSdt();
  void OpenParagraphSdt(CDomNode* paragraph);
  void CloseParagraphSdt();
  // At a run boundary after the run's field has started; inside a run
  // (`boundary` false) a control due here is given up.
  void RunBoundarySdt(bool boundary);
  // Where the runs leave a field: the run control that ends there closes.
  void FieldEndSdt();
  CDomNode* CloseSdt();
  const FE_SDT_STATE& SdtState() const noexcept { return sdt_; }
  // Drawing objects (drawing/).
  void WritePageFrame(CDomNode* paragraph);
  // The floating objects of the story whose anchors the paragraph's end
  // reaches; the next inline object at an object character, or stepping
  // over it (drawing/export_objects.cpp).
  void WriteAnchoredObjects(CDomNode* paragraph, UINT pageEntry, int slot);
  void WriteNextObject(CDomNode* paragraph);
  void SkipNextObject();

  // ====================================================================================
  // Drawing objects (drawing/export_objects.cpp)
  // ====================================================================================
  // Descriptors of every host object record, the parts of their pictures
  // and custom XML, and the drawing order; before the headers are written.
  void CollectObjects();
  // With `nested` the records of a frame's text: its inline objects into
  // that list, its floating objects not at all, frames inside it plain.
  void CollectStoryObjects(const CHostBlockReader& reader, UINT list, std::int32_t section,
                           std::int32_t slot, UINT block,
                           std::vector<std::unique_ptr<FE_OBJECT>>* nested = nullptr);
  // The picture part (or link) of a picture record; false for an embedded
  // picture of a type the package has no name for.  Error 9 for lengths or
  // offsets outside the payload.
  bool CollectPicture(FE_PICTURE& picture, DWORD kind, const BYTE* payload, std::size_t payloadSize);
  void OrderObjects();
  // The next descriptor of the current story's list, written; false when the
  // story has none left.  A writer that fails gives error 9.
  bool WriteNextObjectOf(CDomNode* parent, bool floating);
  bool WritePicture(CDomNode* parent, FE_PICTURE& picture);
  // Text frames as VML text boxes (drawing/export_frames.cpp): the frame's
  // descriptor from its record, the shape and its text box (null for a
  // null argument), the insets and the frame's own text by a nested
  // export, and the style of the shape.
  void CollectFrame(FE_FRAME_OBJECT& frame, const BYTE* payload, std::size_t payloadSize);
  void CollectPageFrame();
  CDomNode* WriteTextFrame(CDomNode* parent, FE_FRAME_OBJECT* frame, DWORD border, COLORREF fill);
  void WriteTextboxContent(CDomNode* textbox, FE_FRAME_OBJECT& frame, UINT listIndex);
  std::u16string WriteVmlStyle(const FE_OBJECT& object, std::int64_t width, std::int64_t height,
                               std::int64_t left, std::int64_t top, bool frame, bool pageFrame);
  void WritePrivateExtension(CDomNode* parent, const FE_PICTURE& picture, int uriIndex,
                             bool withId, bool withPicture);
  // The part the current story is written into (a nested export's is its
  // parent's).
  CExportPackage::PartEntry* StoryPart();
  const FE_OBJECT_LISTS& ObjectLists() const noexcept { return objects_; }

  // ====================================================================================
  // Styles, numbering, fonts, document properties and settings (docparts/)
  // ====================================================================================
  DWORD AddFontByName(std::u16string_view name, BYTE pitchAndFamily, BYTE charset,
                      bool noMerge);
  DWORD AddFont(const HB_CHAR_FORMAT_FULL& description, bool noMerge);
  DWORD AddHostFont(const HB_CHAR_FORMAT& format, const HB_CHAR_FORMAT_EXT* extension);
  // The index a name maps to (exactly, else with ASCII case folded, which
  // sets `folded`); 0 for none.
  DWORD FindFontByName(std::u16string_view name, bool* folded) const;
  // Maps a name to an entry; a name already mapped keeps its entry.
  void MapFontName(std::u16string_view name, DWORD index);
  DWORD CreateFontEntry(const std::u16string& requested, const HB_CHAR_FORMAT_FULL& description);
  // The root export's questions to the font engine.
  plat::FontQueries& FontEngineQueries();
  void AddDocumentFonts();
  void WriteFontTable();
  void WriteSettings();
  // The four words of the filter's own file version into the document
  // information, with the writer-version bit when the major is above 23.
  void GetOwnFileVersion();
  void WriteStyles();
  // Numbering (docparts/export_numbering.cpp, paragraph_lists.cpp).
  void WriteNumbering();
  void WriteNumberingLevel(CDomNode* parent, const FE_LIST_LEVEL& level, const FE_LEVEL_TEXTS& buffer,
                           const FE_LIST_DEF& definition);
  // The numId and level of the list context (ListNumId(), ListLevel()); a
  // paragraph style's entry gets them too.
  void ResolveParagraphList();
  void ResetListCounters();
  // The font of a bullet named by a list format.
  DWORD AddNamedFont(std::u16string_view name);
  FE_LIST_CONTEXT& ListContext() noexcept { return listContext_; }
  std::int32_t ListNumId() const noexcept { return listNumId_; }
  std::int32_t ListLevel() const noexcept { return listLevel_; }
  const FE_NUMBERING& Numbering() const noexcept { return root_->numbering_; }
  void WriteCoreProperties();
  void WriteAppProperties();
  void WriteCustomProperties();

  // ====================================================================================
  // Fields, bookmarks and content controls (fields/)
  // ====================================================================================
  // Bookmarks (fields/export_bookmark_writers.cpp).  The story's boundary
  // table from its document record (a nested story's: its frame's), and
  // from its first block's marks when that gave none.
  void LoadBookmarkTable();
  void BuildBookmarkTable();
  void ClearBookmarkTable();
  // The boundaries the consumed count has passed (all that are left with
  // `all`), into the paragraph after its pending text, or without one into
  // the current parent.
  void WriteBookmarks(CDomNode* paragraph, std::u16string& pending, bool all);
  // The next boundary written into `node`; a start written inside a table
  // keeps `value` (its level) in its end entry.  False when nothing was
  // written.
  bool WriteBookmarkMark(CDomNode* node, const FE_BOOKMARK_ENTRY& entry, LONG value);
  bool WriteBookmarkStart(CDomNode* node, LONG id, DWORD nameId);
  void WriteBookmarkEnd(CDomNode* node, LONG id);
  // The same, giving the element written (null when none was).
  CDomNode* AppendBookmarkMark(CDomNode* node, const FE_BOOKMARK_ENTRY& entry, LONG value);
  CDomNode* AppendBookmarkStart(CDomNode* node, LONG id, DWORD nameId);
  CDomNode* AppendBookmarkEnd(CDomNode* node, LONG id);
  // For the table writers at the end of a row (`lastRow`: the table's last)
  // or of a table, `depth` tables open: the boundaries the text has passed,
  // up to an end whose start was written at a deeper level.
  void WriteBookmarksAtLevel(CDomNode* parent, LONG depth, bool lastRow);
  // A bookmark field (kind 4) whose record data is `data`: an empty run and
  // its start; EndBookmarkField writes its end when the start was written.
  void WriteBookmarkFieldStart(CDomNode* node, const BYTE* data, std::size_t size);
  void EndBookmarkField(CDomNode* node);
  // The root's registers the marks take their names and ids from.
  FE_BOOKMARK_NAMING BookmarkNaming() noexcept;
  // The package's bookmark and object names (the root's).
  CStringList& ExportNames() noexcept { return root_->bookmarks_.names; }
  const FE_BOOKMARK_STATE& Bookmarks() const noexcept { return bookmarks_; }
  // The field records of the current block, indexed by id and kind.
  void CollectFields();
  // At a run that begins a field (openField_, of kind openFieldKind_): the
  // marks that open it in the paragraph node.
  void WriteFieldStart(CDomNode* paragraph);
  // Where the field's runs end: the end mark of an open complex field; the
  // open field is cleared.
  void EndField(CDomNode* paragraph);
  void WriteFieldSeparate(CDomNode* node);
  // A run with w:instrText, the instruction given a blank at both ends;
  // false for an empty instruction or no node.
  bool WriteInstrText(CDomNode* node, std::u16string_view instruction);
  void WritePageField(CDomNode* node, const FE_FIELD_RECORD& record);
  void WriteNumPagesField(CDomNode* node, const FE_FIELD_RECORD& record);
  void WriteStoredInstrField(CDomNode* node, const FE_FIELD_RECORD& record);
  void WriteCodeField(CDomNode* node, const FE_FIELD_RECORD& record);
  void WriteHyperlinkField(CDomNode* node, const FE_FIELD_RECORD& record);
  // A form field of the open field type from its items (the whole data).
  bool WriteFormField(CDomNode* node, std::u16string_view data);
  void WriteFormFieldData(CDomNode* beginMark, std::u16string_view data);
  const FE_FIELD_STATE& FieldState() const noexcept { return fields_; }

  // ====================================================================================
  // Read access and shared helpers
  // ====================================================================================
  // Read access for tests and the nested writers.
  CFExport* Root() noexcept { return root_; }
  const std::vector<FE_FONT>& Fonts() const noexcept { return root_->fonts_; }
  const std::vector<FE_PAGE_ENTRY>& PageEntries() const noexcept { return pageEntries_; }
  const std::vector<FE_STYLE>& Styles() const noexcept { return root_->styles_; }
  DWORD FlagWord() const noexcept { return flags_; }
  const FR_URI_BASE& DocumentPath() const noexcept { return documentPath_; }
  const CDocumentInfo& DocumentInfo() const noexcept { return root_->docInfo_; }
  CExportPackage* Package() noexcept { return root_->package_.get(); }
  int FrameDepth() const noexcept { return frameDepth_; }

  // Shared helpers.
  static std::u16string FormatColorHex(COLORREF color, bool hash = false);
  static std::u16string FormatRelationshipId(std::int64_t number);
  // Namespace declarations of the story roots (document, header, footer).
  static const std::vector<FR_NAMESPACE>& StoryNamespaces();
  static constexpr std::u16string_view kStoryIgnorable = u"w14 w15 qz19 qz23";

  // Front-door check of a nested frame: the frame block and its document
  // record must lie inside the root's host block.
  void CheckFrameInsideHost(const FE_TEXTFRAME& frame) const;

 private:
  void InitFromParent(int mode);
  void WriteOutput();
  void WriteParagraph(std::size_t i, bool lastInBlock, UINT pageEntry, int slot);
  void SwitchSection(std::size_t paragraphs);
  void WriteSectionBreak();
  void AdvancePageEntry();
  void WriteCharacters(bool lastInBlock);
  void AppendBreak(CDomNode* p, std::int32_t element, const char16_t* type);
  const FE_STYLE* StyleByNumber(UINT number) const;
  LONG TextWidthOfCurrentEntry() const;
  void WritePageBorders(CDomNode* sectPr, const HB_PAGE_BORDER& border);
  // List resolution steps: a level taken with the current indents, a new
  // definition (with its first instance, whose number is returned), a level
  // of an existing list, and the index entries of defined levels.
  void TakeListLevel(FE_LIST_LEVEL& target, const FE_LIST_LEVEL& level);
  UINT MakeListDefinition(const FE_LIST_LEVEL& level, UINT previous);
  UINT ResolveNumberedLevel(FE_LIST_LEVEL& level, UINT instance, UINT definition);
  void DefineBulletLevel(UINT definition, const FE_LIST_LEVEL& level);
  void DefineOverrideLevel(UINT definition, UINT instance, const FE_LIST_LEVEL& level);
  void WriteColumns(CDomNode* sectPr, const FE_PAGE_ENTRY& entry);
  // A new run holding w:fldChar of the type; the w:fldChar node.
  CDomNode* WriteFieldChar(CDomNode* node, const char16_t* type);
  // The run selected last begins another field: the open one ends and the
  // run's opens.
  void SwitchField();

  // ====================================================================================
  // Exporter
  // ====================================================================================
  // Call arguments and links.
  CGlobalMem host_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HGLOBAL* outCell_ = nullptr;
  void* settingsPtr_ = nullptr;
  std::uint32_t* sizeCell_ = nullptr;
  CFExport* root_ = nullptr;
  CFExport* parent_ = nullptr;
  const FE_TEXTFRAME* frame_ = nullptr;
  int frameDepth_ = 0;
  DWORD flags_ = 0;

  // Package output.
  std::uint32_t packageSize_ = 0;
  std::unique_ptr<CExportPackage> package_;
  CLumDomTree* documentTree_ = nullptr;
  CExportPackage::PartEntry* storyPart_ = nullptr;

  // Drawing objects: the descriptor lists (filled in the root) and the story
  // being written (list, page entry, slot).
  FE_OBJECT_LISTS objects_;
  // The document's page frame, written before the first main paragraph.
  std::unique_ptr<FE_FRAME_OBJECT> pageFrame_;
  UINT objectList_ = 0;
  std::int32_t objectSection_ = 0;
  std::int32_t objectSlot_ = -1;

  // Host header view.
  HB_FILTER_SETTINGS settings_{};
  bool haveSettings_ = false;
  DWORD settingsFlags_ = 0;
  const BYTE* hostBase_ = nullptr;
  std::size_t hostSize_ = 0;
  HB_DOC_HEADER header_{};
  WORD mode_ = 0;
  CHostDocumentLayout layout_;

  // Readers and body position state.
  CHostBlockReader reader_;
  CHostBlockReader lookAhead_;
  const BYTE* nextBlock_ = nullptr;   // the block NextTextBlock makes current
  const BYTE* blockLimit_ = nullptr;  // end of the area the story's blocks lie in
  UINT blocksLeft_ = 0;
  CDomNode* storyParent_ = nullptr;   // the node the story is written into
  CDomNode* bodyParent_ = nullptr;    // the current parent of paragraphs
  std::size_t consumed_ = 0;
  UINT blockNumber_ = 0;
  DWORD position_ = 0;                // of the next character, 1-based
  DWORD skipBreakAt_ = 0;             // a line break here is not written
  std::u16string pendingText_;
  CDomNode* lastRun_ = nullptr;
  WORD openField_ = 0;
  BYTE openFieldKind_ = 0;
  bool runContinuesField_ = false;    // the run is the 1-character continuation
  // Section switches of the current block.
  DWORD switchPosition_ = 0;          // 0: no further switch
  UINT nextNode_ = 0;                 // 0-based
  WORD nodeSection_ = 0;              // section of the node before, 0 none
  DWORD sectionEnd_ = 0;              // paragraph end that ends the section, 0 none
  bool entryTaken_ = false;
  HB_PARAGRAPH paragraph_{};
  HB_PARAGRAPH_EXT paragraphExt_{};
  HB_CHAR_RUN run_{};
  HB_CHAR_RUN_EXT runExt_{};
  HB_CHAR_FORMAT_FULL charFormat_{};
  std::size_t runIndex_ = 0;   // next run to select
  DWORD nextRunStart_ = 0;
  const FE_STYLE* paraStyle_ = nullptr;
  bool writingStyles_ = false;  // the properties written are a style's
  HB_PARA_FORMAT_FULL paraFormat_{};
  COLORREF paraBorderColor_ = hb::kColorAutoImport;
  COLORREF paraShadingColor_ = hb::kColorAutoImport;

  // Sections and page entries.
  std::vector<CHostSectionEntry> sections_;
  std::vector<FE_PAGE_ENTRY> pageEntries_;
  UINT currentEntry_ = 0;  // 1-based
  UINT unconsumedEntries_ = 0;

  // Document path: the settings record's or the document record's base
  // path, split.
  FR_URI_BASE documentPath_;

  // Document record.
  HB_DOCDATA_HEAD docHead_{};
  LONG pageWidth_ = 0, pageHeight_ = 0;
  LONG marginLeft_ = -1, marginTop_ = -1, marginRight_ = -1, marginBottom_ = -1;
  COLORREF pageColor_ = hb::kColorNone;
  CStringList docNames_;

  // Default tab interval.
  LONG tabInterval_ = 1134;

  // Language (root).
  std::vector<std::pair<std::u16string, WORD>> languageTags_;
  std::size_t lastLanguageHit_ = 0;
  LCID userLcid_ = 0x0409;

  // ====================================================================================
  // Styles, numbering, fonts, document properties and settings (docparts/)
  // ====================================================================================
  CStringList numberingTexts_;
  CDocumentInfo docInfo_;

  // Lists (root), and per story the list context, the counters and the
  // result of the last resolution.
  FE_NUMBERING numbering_;
  FE_LIST_CONTEXT listContext_;
  FE_LIST_COUNTERS listCounters_[2];
  std::int32_t listNumId_ = 0;
  std::int32_t listLevel_ = 0;

  // Styles (root).
  std::vector<FE_STYLE> styles_;

  // Fonts (root).
  std::vector<FE_FONT> fonts_;
  std::map<std::u16string, DWORD> fontNames_;
  // By each name folded to lower case: the first such name of the map and
  // its index.
  std::unordered_map<std::u16string, std::pair<std::u16string, DWORD>> fontFoldedNames_;
  std::unique_ptr<plat::FontQueries> fontQueries_;
  std::vector<DWORD> blockFonts_;  // font index per character format of the block
  DWORD symbolFont_ = 0;

  // ====================================================================================
  // Fields, bookmarks and content controls (fields/)
  // ====================================================================================
  FE_BOOKMARK_STATE bookmarks_;
  FE_FIELD_STATE fields_;

  // ====================================================================================
  // Tables (tables/)
  // ====================================================================================
  // The pool of tree nodes (element 0 the root), kept across blocks and
  // stories; the entries the current block uses.
  std::vector<std::shared_ptr<flt::Export::FE_TABLE>> tablePool_;
  std::size_t liveTables_ = 0;
  flt::Export::FE_TABLE* tableRoot_ = nullptr;
  flt::Export::FE_TABLE* lastPlacedTable_ = nullptr;
  // At each level the table open there or opening next (element 0 unused).
  std::vector<flt::Export::FE_TABLE*> tableStack_;
  DWORD tableDepth_ = 0;
  flt::Export::FE_TABLE* currentTable_ = nullptr;
  DWORD nextTableStart_ = 0;  // 0: none at this level
  DWORD currentCellEnd_ = 0;
  // Host cell-format index to the table's own, 0 not yet added.
  std::vector<DWORD> cellFormatMap_;
  std::vector<WORD> cellFormatsMapped_;  // the entries the last table set
  CDomNode* outerTableNode_ = nullptr;  // the open top-level w:tbl
  // Rows and tables closed while the current paragraph is still open.
  std::vector<CDomNode*> closedTableNodes_;

  // Content controls (fields/export_content_controls.cpp).
  FE_SDT_STATE sdt_;
  // Where runs are written: the w:p, or a run control's w:sdtContent.
  CDomNode* runParent_ = nullptr;
};
