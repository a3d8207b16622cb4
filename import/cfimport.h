// The import filter object: SAX content and error handler of every part, owner
// of the state of one import, and the context every import handler works on.
//
// Handlers are plain member functions of CFImport, installed on the handler
// stack by member pointer and compared by member pointer where the protocol
// needs it.  The handlers of the styles, numbering, fonts, tables, fields and
// drawing import are declared in this class and defined in their own folders;
// their records live in those folders' headers, and their state in the member
// groups named after them.  The importer's own records are in the headers of
// import/ by subject.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "docparts/doc_info.h"
#include "docparts/import_fonts.h"
#include "docparts/import_numbering.h"
#include "docparts/import_styles.h"
#include "drawing/import_objects.h"
#include "drawing/story_objects.h"
#include "drawing/theme.h"
#include "fields/import_fields.h"
#include "hostdoc/docdata.h"
#include "hostdoc/output_block.h"
#include "hostdoc/records.h"
#include "hostdoc/section_records.h"
#include "hostdoc/subdoc.h"
#include "import/attribute_cursor.h"
#include "import/borders_shading.h"
#include "import/element_frames.h"
#include "import/formats.h"
#include "import/name_memo.h"
#include "import/package_index.h"
#include "import/page_background.h"
#include "import/prescan.h"
#include "import/sections.h"
#include "package/zip.h"
#include "platform/font_engine.h"
#include "platform/types.h"
#include "runtime/memory.h"
#include "runtime/uri.h"
#include "tables/import_tables.h"
#include "xml/name_tables.h"
#include "xml/sax_reader.h"
#include "xml/xml_writer.h"

class CFImport : public xml::ISaxContentHandler,
                 public xml::ISaxErrorHandler,
                 public CSubDocOwner {
 public:
  // Part states: which part (and pass) is being read.
  enum : std::int32_t {
    kStateIdle = 0,
    kStateContentTypes = 1,
    kStatePackageRelationships = 2,
    kStatePartRelationships = 3,
    kStatePreScan = 4,
    kStateContentPass = 5,
    kStateStyles = 6,
    kStateTheme = 7,
    kStateSettings = 8,
    kStateFontTable = 9,
    kStateCoreProperties = 10,
    kStateExtendedProperties = 11,
    kStateCustomProperties = 12,
    kStateNumbering = 13
  };
  // Per-parse flags, cleared at the start of every parse.
  static constexpr std::uint32_t kParseRootSeen = 0x1;
  static constexpr std::uint32_t kParseBodySeen = 0x2;
  static constexpr std::uint32_t kParseFatal = 0x4;
  static constexpr std::uint32_t kParseCaptureRequest = 0x8;
  static constexpr std::uint32_t kParseHandled = 0x10;
  static constexpr std::uint32_t kParseNotRecognised = 0x20;
  // Importer state flags used by this layer.
  static constexpr std::uint32_t kFlagWriterVersionKnown = 0x800;
  static constexpr std::uint32_t kFlagCaptureAvailable = 0x4000;
  static constexpr std::uint32_t kFlagCaptureOpen = 0x8000;
  static constexpr std::uint32_t kFlagRequiresMode = 0x200000;
  static constexpr std::uint32_t kFlagTableCellCompat = 0x800000;
  static constexpr std::uint32_t kFlagSdtClosedEarly = 0x10000000;
  // Story kinds.
  static constexpr std::int32_t kStoryMain = 0;
  static constexpr std::int32_t kStoryHeaderFooter = 2;
  static constexpr std::int32_t kStoryMainTextBox = 6;
  static constexpr std::int32_t kStoryHeaderTextBox = 7;
  // Well-known parts.
  enum : std::int32_t {
    kPartMainDocument = 0,
    kPartStyles = 1,
    kPartTheme = 2,
    kPartSettings = 3,
    kPartFontTable = 4,
    kPartCoreProperties = 5,
    kPartExtendedProperties = 6,
    kPartCustomProperties = 7,
    kPartNumbering = 8,
    kPartKindCount = 9
  };
  static constexpr std::int32_t kInitialFrames = 20;
  static constexpr std::int32_t kFrameGrowth = 10;
  static constexpr std::int32_t kHostVersion = 1800;

  CFImport(HGLOBAL input, HANDLE file, const void* memory, std::uint64_t* io, void* settings,
           void* reserved);
  ~CFImport() override;
  CFImport(const CFImport&) = delete;
  CFImport& operator=(const CFImport&) = delete;

  // The whole import.
  void Run();

  // ====================================================================================
  // Importer: driver, parsing, body, paragraphs, runs, properties, sections
  // ====================================================================================

  // ---- driver -------------------------------------------------------------
  void Init();
  void LoadInputFromGlobal();
  void LoadInputFromFile();
  void LoadInputFromMemory();
  void OpenPackage(const BYTE* bytes, std::size_t size);
  void ReadHostSettings();
  void EndExtensionList();

  // ---- package --------------------------------------------------------------
  void ReadContentTypes();
  void ReadPackageRelationships();
  void ResolveParts();
  void ReadDocumentRelationships(const std::u16string& partName);
  bool OpenPart(std::u16string_view name, Part& part);
  void ResolveTargetPath(std::u16string& target) const;
  bool FindOverride(std::u16string_view name, std::size_t& position) const;
  bool FindDefault(std::u16string_view extension, std::size_t& position) const;
  bool FindPackageRelationship(std::int32_t type, std::size_t& position) const;
  bool FindRelationshipById(std::u16string_view id, std::size_t& position) const;
  std::int32_t GetPartContentType(std::u16string_view name) const;
  void StartContentTypesRoot();
  void StartContentTypesChild();
  void StartRelationshipsRoot();
  void StartRelationship();

  // ---- parsing ----------------------------------------------------------------
  void CreateSaxHelpers();
  // `firstLook` reads the part with the lean scanner (the pre-scan of a
  // large part), falling back to the full reader for what it does not read.
  // `tagsChecked` says an earlier parse of the same part returned true: its
  // start tags were already held to the attribute limit, so a large part is
  // not scanned again for it.  True when this parse checked them.
  bool ParsePart(const Part& part, bool firstLook = false, bool tagsChecked = false,
                 bool bytesChecked = false);
  void ParseXml(std::span<const std::uint8_t> bytes);
  void ParseXml(std::u16string_view text);

  // ---- element and handler stacks ------------------------------------------------
  // Sizes both stacks and fixes the reader (the parsing part of Init).
  void InitParsing();
  void InstallRootHandler(ElementHandler root);
  void PushHandler(ElementHandler start);
  void PushHandlerPair(ElementHandler start, ElementHandler end);
  void SkipElement(ElementHandler end);
  void PassThroughElement();
  void RestoreHandler();
  void CaptureElementText(std::u16string* target, ElementHandler end);
  void CollectText(const char16_t* text, std::uint32_t length);
  void MarkHandled() { m_parseFlags |= kParseHandled; }
  // Asks that the current element be captured as XML text (one capture at a
  // time; the request is dropped while one is open).
  void RequestCapture() { m_parseFlags |= kParseCaptureRequest; }
  // The object context in force inside the current element.
  void* ObjectContext() const { return m_objectContext; }
  void SetObjectContext(void* context) {
    m_objectContext = context;
    CurrentFrame().objectContext = context;
  }

  FI_ELEMENT_FRAME& CurrentFrame() { return m_elements[static_cast<std::size_t>(m_depth)]; }
  const FI_ELEMENT_FRAME& CurrentFrame() const {
    return m_elements[static_cast<std::size_t>(m_depth)];
  }
  std::int32_t ElementIndex() const { return CurrentFrame().elementIndex; }
  std::int32_t NamespaceIndex() const { return CurrentFrame().namespaceIndex; }
  // ElementToken of the current element.
  std::int32_t ElementTokenOf() const;
  // True when the current element is `element` of the Strict or Transitional
  // WordprocessingML namespace.
  bool IsWordElement(std::int32_t element) const;

  // ---- attribute cursor -----------------------------------------------------------
  bool NextAttribute();
  bool FindAttribute(std::int32_t attributeIndex);
  bool ReadIntVal(std::int32_t defaultValue);
  bool ReadOnOffVal();
  bool ReadColorVal(COLORREF& color);
  std::uint32_t ReadTblLook();
  std::uint32_t ReadCnfStyle();
  void CollectPrefixMappings(std::map<std::u16string, std::u16string>& map) const;
  // Records the prefixes the current element declares in its frame, whether
  // or not its handler walks its attributes, so that a capture below it
  // declares them too.
  void RecordPrefixDeclarations(FI_ELEMENT_FRAME& frame, const xml::ISaxAttributes& attributes);
  std::int32_t ResolveQNamePrefix(std::size_t& position);
  // True when the current attribute is `attribute` of the Strict or
  // Transitional WordprocessingML namespace.
  bool IsWordAttribute(std::int32_t attribute) const;
  const std::u16string& AttributeValue() const { return m_cursor.value; }
  std::int32_t AttributeTokenOf() const { return m_cursor.Token(); }

  // ---- markup compatibility ---------------------------------------------------------
  void StartMarkupCompatibility();
  void EvaluateChoiceRequires(const std::u16string& value);
  void EndAlternateContent();
  std::int32_t FindParentElement(bool direct) const;

  // ---- capture ------------------------------------------------------------------------
  void BeginCapture(std::u16string_view uri, std::u16string_view local, std::u16string_view qname,
                    const xml::ISaxAttributes* attributes);
  void EmitNamespaceDeclarations(bool mapStrict, const FI_ELEMENT_FRAME& frame);
  void EndCapture();
  void AbandonCapture() noexcept;
  // The text of the last capture that had no consumer.
  const std::u16string& CaptureOutput() const { return m_captureOutput; }
  void ResetSdtCaptureState() noexcept;

  // ---- document, body and story ------------------------------------------------------
  void ReadMainDocument(std::int32_t pass);
  void ReadHeadersFooters();
  // Reads the header or footer part of slot `slot` of section `index`, both
  // passes, and flushes its story to the section.
  void ReadHeaderFooterPart(std::size_t index, std::int32_t slot);
  // Reads a text box's stored content as a story: the pre-scan, then the
  // content pass.
  void ReadStoredTextBox(const std::u16string& xml);
  void StartDocumentRoot();
  void StartHeaderFooterRoot();
  void StartTextBoxRoot();
  void StartDocumentChild();
  void StartBackgroundChild();
  void StartBodyChild();
  void StartStoryChild();
  void StartCellLevelContent();
  void StartCellCustomXmlChild();
  void StartTableCellChild();
  void StartSym();

  void ReadBackgroundColor();
  COLORREF BackgroundColor() const { return m_backgroundColor; }
  const FI_PAGE_BACKGROUND& PageBackground() const { return m_background; }

  // ---- paragraph and run content -------------------------------------------------
  static constexpr std::uint32_t kFlagStoryClosed = 0x10;
  static constexpr std::uint32_t kFlagNumberingResolved = 0x20;
  static constexpr std::uint32_t kFlagListState = 0xE0;
  static constexpr std::uint32_t kFlagSectionParagraph = 0x1000;
  static constexpr std::uint32_t kFlagMarkProperties = 0x2000;
  static constexpr std::uint32_t kFlagStyleApplied = 0x40000;
  static constexpr std::uint32_t kFlagParagraphSetup = 0x80000;
  static constexpr std::uint32_t kFlagNumberingApplied = 0x100000;
  static constexpr std::uint32_t kFlagEvenAndOddHeaders = 0x1000000;
  static constexpr std::uint32_t kFlagInRun = 0x4000000;
  static constexpr std::uint32_t kFlagCarryBookmark = 0x8000000;
  static constexpr std::uint32_t kParagraphFlagsMask = 0xF3E3DFFFu;
  void StartRowLevelContent();
  void StartParagraph();
  void StartParagraphChild();
  void StartParagraphContent();
  void StartRunLevelContent();
  void StartRun();
  void StartRunChild();
  void StartSmartTagChild();
  void StartCustomXmlRunChild();
  void StartCustomXmlBlockChild();
  void StartCustomXmlRowChild();
  void EndParagraph();
  void EndDirectionalRun();
  void EndText();
  void EndRunProperties();
  bool CanInsertText();
  void InsertText(const char16_t* text, std::uint32_t length);
  void InsertChar(char16_t c) { InsertText(&c, 1); }
  void InsertSpecialChar(char16_t c);
  void WriteParagraphMark(bool last);
  void CloseParagraph();
  void BeginParagraphFormatting();
  void EnsureParagraphSetup();
  void ResetParagraphFormatExtension();
  // Text lies in a cell of a modelled table.
  bool InTable() const { return CurrentTable() != nullptr; }
  void StartBlockLevelContent();
  void EndBody();
  void HandleOtherElement();

  // ---- paragraph and run properties --------------------------------------------------
  static constexpr std::uint32_t kFlagReadingStyles = 0x1;    // formats only looked up
  static constexpr std::uint32_t kFlagStylesDiscarded = 0x4;  // style references ignored
  static constexpr std::uint32_t kFlagRecordingStyle = 0x8;   // a style's w:rPr is recorded
  void StartParagraphPropertiesChild();
  void StartRunPropertiesChild();
  void EndParagraphMarkRunProperties();
  void ReadTabStop();
  void ReadFrameProperties();
  void ReadNumberingReference();
  void EnsureParagraphNumbering();
  // The paragraph is the empty carrier of a section break of the main story.
  bool IsEmptySectionCarrier() const;
  void ReadParagraphStyle();
  void ApplyParagraphStyle();
  // FindOrAddFont for a run's font names, remembering the last few.
  std::int32_t FindOrAddRunFont(std::u16string_view name);
  // The identifier a w:lang attribute's text reads as (0 for none),
  // remembering the last few texts.
  LCID LanguageIdOf(std::u16string_view text);
  const FI_PARAFORMAT& CurrentParagraphFormat() const { return m_paraFormat; }
  const FI_CHARFORMAT& CurrentCharFormat() const { return m_charFormat; }

  // ---- borders and shading -----------------------------------------------------------
  void StartParagraphBorders();
  void EndParagraphBorders();
  void ReadBorderSide();
  void ReadBorder(FI_BORDER& border);
  void ReadShading(FI_SHADING& shading);
  COLORREF ResolveShadingColor(const FI_SHADING& shading, COLORREF defaultColor) const;

  // ---- recorded property lists -------------------------------------------------------
  void BeginPropertyRecording(ElementHandler start, ElementHandler end);
  void RecordToken(std::int32_t token) { m_record.push_back(token); }
  void RecordTokenValue(std::int32_t token, std::int32_t value) {
    m_record.push_back(token);
    m_record.push_back(value);
  }
  void EndRecordedElement() { m_record.push_back(-1); }
  void StartRecordParagraphProperties();
  void StartRecordRunProperties();
  void RecordBorderSide();
  void RecordTabStop();
  void RecordNumberingReference();
  // One w:rPr child into the recording; while a style's run properties are
  // recorded, the groups it sets are marked in the style's two words.
  void RecordRunProperty();
  void MarkStyleRunProperty(std::size_t from);
  std::uint32_t (&StyleDefinedRunProperties())[2] { return m_styleDefinedRun; }
  // Table, row and cell recorders.
  void StartRecordTableProperties();
  void StartRecordTableRowProperties();
  void StartRecordTableCellProperties();
  // Records a container's token and its children by `child`, closed by -1.
  void RecordNested(ElementHandler child);
  void RecordMarginSide();
  // The w:w and w:type pairs of a width element whose token is recorded.
  void RecordWidth();
  bool RecordShading();
  const std::vector<std::int32_t>& RecordedList() const { return m_record; }

  // ---- host formats ------------------------------------------------------------------
  static constexpr std::uint32_t kFlagFrameAlignment = 0x80;     // page-number field asks for it
  static constexpr std::uint32_t kFlagTopLevelToc = 0x400;       // cleared when a top-level TOC ends
  static constexpr std::uint32_t kFlagKeepAutoSpacing = 0x400000;  // spacing kept under auto spacing
  void ApplyRunFormat(bool force);
  void ApplyParagraphFormat();
  // The host paragraph format before any paragraph: its initial values.
  void ResetHostParagraphFormat();
  // A style's formats become the current ones, then its whole-table lists
  // are replayed.
  void ApplyStyleFormats(const FI_STYLE& style);
  // Replays, in their order of precedence, the style's conditional lists
  // that the current cell's conditional-format mask selects.
  void ApplyTableStyleConditions(const FI_STYLE& style);
  void SetCellConditionMask(std::uint32_t mask) { m_cellConditionMask = mask; }
  void WriteTabStops(HB_PARA_FORMAT& format, std::int32_t firstLine);

  // ---- sections ----------------------------------------------------------------------
  void NewSection();
  void StartSectPr();
  void StartSectPrChild();
  void EndSectPr();
  void ReadColumn();
  void StartPageBorders();
  void EndPageBorders();
  void AdvanceSection(bool last);
  void UpdateTextWidth();
  void BuildSectionRecords(std::vector<FI_SECTION_RECORD>& records);
  const std::vector<FI_SECTION>& Sections() const { return m_sections; }
  std::vector<FI_SECTION_STORIES>& SectionStories() { return m_sectionStories; }
  // End of a story's pre-scan; in the main story its sections are settled.
  void EndScanBody();

  // ---- paragraph flush ---------------------------------------------------------------
  // Writes the story read; true when a story was written.
  bool FlushPendingParagraphs();
  void ResetParagraphState();
  void FlushParagraphs();
  void ResetParagraphBuffer();
  const BlockList& MainBlocks() const { return m_mainBlocks; }

  // ---- output block ------------------------------------------------------------------
  void BuildOutputBlock();
  void HandDocumentInfoToHost();

  // ---- pre-scan ----------------------------------------------------------------------
  void ScanBodyChild();
  void ScanStoryChild();
  void ScanBlockLevel();
  void ScanSdtChild();
  void ScanParagraphSdtChild();
  void ScanCustomXmlBlockChild();
  void StartScanParagraph();
  void EndScanParagraph();
  void ScanParagraphChild();
  void ScanParagraphProperties();
  void ScanRunChild();
  void ScanCarrierText(const char16_t* text, std::uint32_t length);
  void EndScanText();
  void StartScanTable();
  void EndScanTable();
  void ScanTableChild();
  void ScanRowLevel();
  void ScanRowSdtChild();
  void ScanRowCustomXmlChild();
  void StartScanRow();
  void EndScanRow();
  void ScanRowChild();
  void ScanCellLevel();
  void ScanCellSdtChild();
  void ScanCellCustomXmlChild();
  void StartScanCell();
  void EndScanCell();
  void ScanCellChild();
  void MarkCarrierText();
  const std::vector<FI_TABLELEVEL>& TableLevels() const { return m_tableLevels; }

  // ====================================================================================
  // Styles, numbering, fonts, document properties and settings (docparts/)
  // ====================================================================================
  void ReadDocumentProperties();
  void InitBasePath();
  void ReadFontTable();
  void ReadSettings();
  void ReadNumbering();
  void ReadStyles();
  // Document properties.
  void StartCoreProperties();
  void StartCorePropertiesChild();
  void EndCoreProperties();
  void EndTitle();
  void StartAppProperties();
  void StartAppPropertiesChild();
  void EndApplication();
  void StartCustomProperties();
  void StartCustomPropertiesChild();
  void StartCustomPropertyValue();
  void EndCustomPropertyText();
  void EndCustomPropertyValue();
  // True when the current element has an xsi:type of dcterms:W3CDTF.
  bool HasW3cdtfType();
  // Collects the current element's text into `target` (emptied first) until
  // its end handler, EndCapturedText by default, takes the collector away.
  void CaptureText(std::u16string& target, ElementHandler end = &CFImport::EndCapturedText);
  void EndCapturedText();
  // The writer version from the Application text or, `fromSettings`, the
  // settings' qzVer; the first source that makes it known wins.
  void ParseWriterVersion(std::u16string_view text, bool fromSettings);
  const FI_DOC_INFO& DocumentInfo() const { return m_documentInfo; }
  const CUserPropertyList& UserProperties() const { return m_userProperties; }
  const FR_LINK_BASE& LinkBase() const { return m_linkBase; }
  // Settings.
  void StartSettings();
  void StartSettingsChild();
  void StartCompatChild();
  void ReadColorSchemeMapping();
  // Styles: 1-based style positions, 0 none.
  static constexpr std::uint32_t kFlagCharacterStyleConversion = 0x2;
  // More host styles than this do not fit the records' signed numbers.
  static constexpr std::uint32_t kMaxHostStyles = 32767;
  // Style names longer than this are cut when they reach the host.
  static constexpr std::size_t kMaxStyleNameUnits = 255;
  // A style whose basedOn chain would be deeper than this loses its parent.
  static constexpr std::uint32_t kMaxStyleDepth = kMaxStyleChainDepth;
  // The first style of that id (an index, not a walk).
  std::int32_t FindStyleById(std::u16string_view id) const;
  // The first style of that host name (w:name, or the id without one).
  std::int32_t FindStyleByName(std::u16string_view name);
  // The formats of a paragraph or table style become the current ones.
  bool LoadStyleFormatting(std::int32_t style);
  // A style's recorded lists, its ancestors' first, replayed over the current
  // paragraph or run properties.
  void ReplayStyleParagraphProperties(std::int32_t style);
  void ReplayStyleRunProperties(std::int32_t style, std::uint32_t mode);
  void StartStyles();
  void StartStylesChild();
  void StartDocDefaultsChild();
  void StartParagraphPropertiesDefault();
  void StartRunPropertiesDefault();
  void EndParagraphPropertiesDefault();
  void EndRunPropertiesDefault();
  void AddStyle();
  void StartStyleChild();
  void SetBasedOn(std::u16string_view value);
  void StartTableStylePropertiesChild();
  void EndStylePropertyList();
  void EndConditionPropertyList();
  void EndStyle();
  void EndStyles();
  // False when the chain of the style's parent returns to a style being
  // resolved (a cycle); merges along the chain otherwise.
  bool ResolveBasedOnChain(std::uint32_t style);
  void MergeParentStyle(FI_STYLE& child, const FI_STYLE& parent);
  void ResetStyles();
  void HandStylesToHost();
  // The list text ids of the converted list format, from the main name
  // list into the style name list.
  void TranslateListTextIds();
  std::int32_t CreateDefaultParagraphStyle();
  // Host style number of the current paragraph's style and of the current
  // run (its character style, else its paragraph's), 0 none.
  WORD ParagraphHostStyle() const;
  WORD RunHostStyle() const;
  const std::vector<FI_STYLE>& Styles() const { return m_styles; }
  const FI_STYLE* StyleAt(std::int32_t position) const {
    return position >= 1 && static_cast<std::size_t>(position) <= m_styles.size()
               ? &m_styles[static_cast<std::size_t>(position) - 1]
               : nullptr;
  }
  std::int32_t DefaultParagraphStyle() const { return m_defaultParagraphStyle; }
  std::int32_t DefaultCharacterStyle() const { return m_defaultCharacterStyle; }
  std::int32_t NormalStyle() const { return m_normalStyle; }
  std::int32_t DefaultParagraphFontStyle() const { return m_defaultParagraphFontStyle; }
  const FI_PARAFORMAT& DefaultParagraphFormat() const { return m_defaultParaFormat; }
  const FI_CHARFORMAT& DefaultCharFormat() const { return m_defaultCharFormat; }
  // Numbering (docparts/import_numbering.cpp, paragraph_numbering.cpp).
  void StartNumbering();
  void StartNumberingChild();
  void StartAbstractNum();
  void EndAbstractNum();
  void StartAbstractNumChild();
  void StartNum();
  void EndNum();
  void StartNumChild();
  void StartLvlOverrideChild();
  void EndLvlOverride();
  void StartLvl();
  void StartLvlChild();
  void EndLevelPropertyList();
  void EndLvl();
  // The placeholder scan of a level's text: deeper placeholders removed,
  // the own placeholder, prefix and suffix found.
  void ScanLevelText(FI_NUM_LEVEL& level);
  void EndNumbering();
  void CompleteAbstractNum(FI_ABSTRACT_NUM& definition);
  // Id of a list text in the main name list; 0 for a text whose id would
  // not fit a list format's 16 bits.
  UINT ListTextId(std::u16string_view text);
  const FI_NUMBERING& Numbering() const { return m_numbering; }
  void ApplyParagraphNumbering();
  void InitParagraphNumbering();
  // The instance of a numId, which becomes the current one.
  FI_NUM* FindNumberingInstance(std::int32_t numId);
  // The prefix of a level that shows higher-level numbers, against the
  // level above it numbered last.
  void ReworkListPrefix(const FI_NUM_LEVEL& used, std::int32_t ilvl, std::int32_t identity,
                        FI_NUM_LEVEL* parentInUse, FI_NUM_LEVEL* overrideLevel,
                        FI_ABSTRACT_NUM* definition, bool& parentNotNumbered);
  void SetBulletFormat(char16_t c);
  void ApplyListFormatToParagraph();
  void ResetNumberingState();
  // Fonts (docparts/import_fonts.cpp): the imported font list.
  void StartFonts();
  void StartFont();
  void StartFontChild();
  void EndFont();
  // Normalises the current record, fills its signature when it has none
  // (unless the engine is not to be asked) and appends it.
  void AppendFontRecord(bool askEngine = true);
  // The font list of an importer that has read no font table yet.
  void InitDefaultFont();
  // The default font: its position, given to the default run properties and
  // the theme-font slots.
  void SetDefaultFont(std::int32_t position);
  // 0-based position of the entry of that face (its first 31 units, ASCII
  // case ignored), appended when missing; an empty name gives the default
  // font.
  std::int32_t FindOrAddFont(std::u16string_view name);
  // Position of the first entry equal in face and charset to the current
  // font record, which is appended when there is none.
  std::int32_t FindOrAddCurrentFont();
  FI_FONT& CurrentFont() { return m_currentFont; }
  std::size_t FontCount() const { return m_fonts.size(); }
  std::u16string_view FontFace(std::size_t position) const { return m_fonts[position].face; }
  const FI_FONT& FontRecord(std::size_t position) const { return m_fonts[position]; }
  // The entry at a font position; a position outside the list is code 9.
  const FI_FONT& CheckedFont(std::int32_t position) const {
    if (position < 0 || static_cast<std::size_t>(position) >= m_fonts.size()) ThrowBadFontPosition();
    return m_fonts[static_cast<std::size_t>(position)];
  }
  [[noreturn]] static void ThrowBadFontPosition();
  std::int32_t DefaultFont() const { return m_defaultFont; }
  // 1-based position of the font of a symbol character, appended when
  // missing.
  std::int32_t FindOrAddSymbolFont(const char16_t* name, std::size_t length);
  // One symbol character as a run of its own in the 1-based font (0 keeps
  // the run's fonts), at the size in half-points (0 keeps it).
  void InsertSymbolChar(char16_t code, std::int32_t font, std::int32_t size);
  // Font selection (docparts/font_selection.cpp).
  void InitCharsetMasks();
  // Chooses the font, language and charset of `c`, closing the current run
  // when they change; returns `c`.
  char16_t SelectFontForChar(char16_t c);
  // The selection of `c` in `next`; true when the current run must close
  // before `c` goes in.  The caller then stores `next` as the selection.
  bool PrepareFontSelection(char16_t c, FI_FONT_SELECTION& next);
  // The same for the characters of one text, whose run properties do not
  // change: the memo of the character before lets a character of the same
  // slot and right-to-left charset skip what would give the same selection.
  enum TextSelection : std::int32_t { kSelectionSame, kSelectionStore, kSelectionClose };
  TextSelection PrepareTextSelection(char16_t c, FI_TEXT_SELECTION& memo, FI_FONT_SELECTION& next);
  bool KeepsTextSelection(char16_t c, const FI_TEXT_SELECTION& memo) const;
  // The font slot and language slot of `c` under the current run
  // properties, and its right-to-left charset.
  void ClassifyChar(char16_t c, std::int32_t& fontSlot, std::int32_t& languageSlot,
                    BYTE& rtlCharset) const;
  void CodePageForCharset(FI_FONT_SELECTION& selection, BYTE charset);
  bool CharsetFromSignature(FI_FONT_SELECTION& selection, char16_t c, std::uint32_t allowed);
  // The font position of a slot (0 ascii, 1 eastAsia, 2 hAnsi, 3 cs), its
  // theme font when it has one.
  std::int32_t SlotFont(const FI_CHARFORMAT& format, std::int32_t slot) const;
  FI_FONT_SELECTION& FontSelection() { return m_fontSelection; }
  // All fields 0 but the run charset, which becomes 0xFF.
  void ResetFontSelection();

  // ====================================================================================
  // Tables (tables/): the table model and the property readers it shares
  // ====================================================================================
  void StartTable();
  void StartTableChild();
  void ReadGridColumn();
  void StartTablePropertiesChild();
  void StartTablePropertyExceptionsChild();
  void StartTableRowPropertiesChild();
  void ReadTableWidth(FI_WIDTH& width);
  std::int32_t ReadDxaWidth();
  void ReadCellMarginSide();
  void EndTableBorders();
  void EndExceptionBorders();
  void EndCellBorders();
  void EndTableCellMargins();
  void EndExceptionCellMargins();
  void EndCellMargins();
  std::int32_t ReadJustification();
  void StoreExceptionWidth(const FI_WIDTH& width);
  void StoreCellWidth(const FI_WIDTH& width);
  void ReadTableJustification();
  void ReadRowJustification();
  void ReadTableLayout();
  void ReadTableLayoutException();
  void ReadHorizontalMerge();
  void ReadVerticalMerge();
  void ReadCellVerticalAlignment();
  // Marks where a story's pre-scan records begin (pre-scan) or starts the
  // content pass at them.
  void BeginStoryTables();
  // The pre-scan record of the w:tbl being started, null when there is none.
  // The records are taken in document order through a cursor.
  const FI_TABLELEVEL* TakeTableLevel();
  // True when the current w:p is the last paragraph of the current cell.
  bool IsLastParagraphOfCell() const;
  // Under a table style, the current cell's starting formats become the
  // current ones; false, with nothing changed, outside a styled table.
  bool ApplyStyleParagraphDefaults();
  // The innermost open table of the story, null outside tables.
  CTbl* CurrentTable() const { return m_story != nullptr ? m_story->Tables().Current() : nullptr; }
  // True when the innermost open w:tbl is in the table model (a table the
  // model refuses is read as the paragraphs of its cells).
  bool InModelledTable() const { return !m_tableModelled.empty() && m_tableModelled.back() != 0; }
  void EndTable();
  void StartTableRow();
  void StartTableRowChild();
  void EndTableRow();
  void EndTableCell();
  void StartTableCell();
  void StartTableCellPropertiesChild();
  void ReadRowHeight();

 protected:
  // Called with each table row before it is resolved; the importer does
  // nothing here (tests look at the model through it).
  virtual void InspectTableRow(const CTbl&) {}

 public:

  // ====================================================================================
  // Fields, bookmarks and content controls (fields/)
  // ====================================================================================
  static constexpr std::int32_t kSdtLevelCell = 0;
  static constexpr std::int32_t kSdtLevelRun = 1;
  static constexpr std::int32_t kSdtLevelBlock = 2;
  static constexpr std::int32_t kSdtLevelRow = 3;
  void StartSdt(std::int32_t level);
  void StartSdtChildCell();
  void EndSdt();
  void StartSdtChildBlock();
  void StartSdtChildRun();
  void StartSdtChildRow();
  // Children of the recorded control's w:sdtPr: w:lock sets its lock.
  void ReadSdtLock();
  // The end of a w:sdt capture: the captured properties become the data of
  // the control's host field, which is opened.
  void StoreSdtField();
  void StartHyperlink();
  // Complex fields (w:fldChar begin, instruction, separate, result, end)
  // and simple ones (w:fldSimple); fields/import_fields.cpp.
  void StartFldSimple();
  void StartFldSimpleChild();
  void StartFldChar();
  void StartFldCharChild();
  // w:instrText: the open field's instruction while it is read, else text.
  void StartRunText();
  void TextFieldInstruction(const char16_t* text, std::uint32_t length);
  // Pops the current field frame, closing the host field made for it.
  void EndField();
  // Pushes a frame in the given state; false when it is nested where its
  // result cannot show (its result is then hidden).
  bool PushField(std::int32_t state);
  // Decides what the current frame's instruction becomes.
  void EvaluateField();
  void EvaluateSymbolField(std::u16string_view arguments);
  // A page-number or page-count field at the current position of a header
  // or footer; false only when no field id is left, the field's result then
  // staying as text.
  bool AddPageField(std::int32_t code, bool fromField, bool startAtOne);
  bool AddNumPagesField(std::int32_t code);
  // w:pgNum.
  void StartPageNumber() { AddPageField(0, false, true); }
  void BuildCodeFieldData(std::int32_t type, std::u16string_view arguments);
  bool IsFieldTypeKept(std::int32_t type) const;
  void LoadHostFieldTypes();
  // The open host field, its id taken from the running counter; false when
  // the 16-bit ids are used up.
  bool OpenHostField(BYTE kind, BYTE lock);
  void ClearOpenHostField() noexcept { m_fields.open = FI_OPEN_HOST_FIELD{}; }
  bool HostFieldOpen() const noexcept { return m_fields.open.id != 0; }
  // Closes the open host field so that it keeps a run (modes kClose*).
  void CloseHostField(std::uint32_t mode);
  void DiscardHostField(WORD id, bool removeEmpty);
  // Before result text: a page field made for the current frame takes the
  // run format of the text that follows.
  void ContinueHostField();
  // At a story's end every field still open ends as its end mark would
  // end it, and the stack is forgotten.
  void EndOpenFields();
  void ForgetFields() noexcept;
  FI_FIELD_STATE& FieldState() noexcept { return m_fields; }
  // The frames the import starts with.
  void InitFields();
  // Hyperlinks (w:hyperlink and HYPERLINK fields) and form fields
  // (w:ffData); fields/import_field_links.cpp.
  bool EvaluateHyperlinkField(std::u16string_view arguments);
  // The w:val (and w:type) of the current element, taken in the
  // WordprocessingML namespace only; false without a w:val.
  bool ReadWordVal(std::u16string& value, std::u16string* type = nullptr);
  void StartFfDataChild();
  void StartCheckBoxChild();
  void StartTextInputChild();
  void StartDdListChild();
  // The form-field items of the open code field's data, after the bookmark
  // field of the same name is taken out of the story.
  void AppendFfData(std::int32_t type);
  // Closes the content control's host field when it is the open one, for a
  // page field to take its place; true when it did.
  bool CloseSdtField();
  // An object name of the document names without its internal-id prefix:
  // when the name of `id` carries one, `id` becomes the id of the rest (0
  // for an empty rest) and the result is true.
  bool TakeInternalIdName(DWORD& id);
  // Bookmarks (fields/import_bookmarks.cpp): w:bookmarkStart records a range
  // and, when the host asks for them, a bookmark field at its start;
  // w:bookmarkEnd ends its range; at the story's end FlushBookmarks turns
  // ranges into marks or keeps their fields.
  void StartBookmarkStart();
  void StartBookmarkEnd();
  void FlushBookmarks();
  // A bookmark field made outside a run is made again in the format of the
  // text that follows (state flag kFlagCarryBookmark).
  void CarryRunBookmarkField();
  // DiscardHostField for each field in turn, the story's part in one pass.
  void DiscardHostFields(const std::vector<SD_FIELD_CLEAR>& fields);

  // ====================================================================================
  // Drawing objects and the theme (drawing/)
  // ====================================================================================
  // The theme part: colour slots, theme fonts, style lists.
  void ReadTheme();
  // What follows the theme part's parse: the copied font and colour slots
  // and the default drawing colour.
  void FinishTheme();
  // Theme colours: the COLORREF of a reference, 0xFF000000 for none (slot
  // 14, -1, or a slot the theme did not give).  Each slot remembers its last
  // request, so runs of equal references cost a comparison each.
  COLORREF ResolveThemeColor(const CThemeColorRef& ref) const;
  COLORREF ResolveThemeColor(std::int32_t slot, std::int32_t shade, std::int32_t tint) const {
    return ResolveThemeColor(CThemeColorRef{slot, shade, tint});
  }
  // Theme colour slot `target` := a copy of slot `source` with its
  // transforms; the target's cached lookup is forgotten (w:clrSchemeMapping
  // copies slots through this).
  void CopyThemeColorSlot(std::int32_t target, std::int32_t source);
  const FI_THEME& Theme() const { return m_theme; }
  // Given to fills and lines that have a kind but no colour.
  COLORREF DefaultDrawingColor() const { return m_theme.defaultDrawingColor; }
  // Fonts of the eight theme-font names (majorAscii .. minorHAnsi), the
  // default font until the theme gives them.
  std::int32_t (&ThemeFontSlots())[kThemeFontCount] { return m_themeFonts; }
  void StartTheme();
  void StartThemeChild();
  void StartThemeElementsChild();
  void StartColorScheme();
  void StartFontScheme();
  void StartThemeFontChild();
  void ReadThemeFont(std::int32_t slot);
  void StartFormatScheme();
  void StartFillStyle();
  void StartBgFillStyle();
  void StartLineStyle();
  // The current element is `element` of the Strict or Transitional
  // DrawingML main namespace.
  bool IsDrawingElement(std::int32_t element) const;
  // The current attribute is in the element's own namespace (unprefixed).
  bool IsOwnAttribute() const;
  // Colours: the colour becomes the target of the current element's colour
  // choice; `end` runs at the element's end.
  void SetColorTarget(ooxml::CDrawingColor* color, ElementHandler end);
  void EnterColorTarget(ooxml::CDrawingColor* color);
  void StartColorChoice();
  void StartColorTransform();
  void StartPatternColor();
  void ReadHslColor(ooxml::CDrawingColor& color);
  void ReadPresetColor(ooxml::CDrawingColor& color);
  void ReadSchemeColor(ooxml::CDrawingColor& color);
  void ReadScRgbColor(ooxml::CDrawingColor& color);
  void ReadSystemColor(ooxml::CDrawingColor& color);
  // Fills: reads the current element into the fill when it is a fill
  // choice (and marks it handled); false, with nothing read, otherwise.
  bool ReadFillChoice(ooxml::CFillProperties& fill);
  void StartCanvasBackgroundChild();
  void StartBlipFill(ooxml::CBlipFillProperties& fill);
  void StartBlipFillChild();
  void ReadBlipRelationships(ooxml::CBlip& blip);
  void ReadTile(ooxml::CBlipTile& tile);
  void ReadRelativeRect(ooxml::CRelativeRect& rect);
  void StartFillRectChild();
  void StartFillToRectChild();
  void ReadGradientFill(ooxml::CGradientFillProperties& gradient);
  void StartGradientFillChild();
  void StartGradientStopList();
  void ReadGradientStop();
  void ReadLinearShade(ooxml::CShadeProperties& shade);
  void ReadPathShade(ooxml::CShadeProperties& shade);
  void ReadPatternFill(ooxml::CPatternFillProperties& pattern);
  // Lines: the attributes of a:ln, then its children; `end` runs at its end.
  void ReadLineAttributes(ooxml::CLineProperties& line, ElementHandler end);
  void ReadShapeLine(ooxml::CLineProperties& line);
  void StartLine();
  void StartLineChild();
  void StartDashStopChild();
  void ReadLineEnd(ooxml::CLineEndProperties& end);
  void StartObjectOrPict();
  void StartObject() {}
  void StartPict() {}
  void StoreTextBoxContent(const std::u16string& xml);

  // ---- shape records (drawing/shape_records.cpp) ---------------------------------------
  // The record the current element fills (while a text-box story is read,
  // its frame), null when there is none.
  CFIShape* CurrentShape() const { return m_drawing.current; }
  CFObj* CurrentObject() const { return m_drawing.object; }
  // Current record := `shape`, with its parent and object (none for null).
  void SetCurrentShape(CFIShape* shape);
  // A new record and object for the element being started, or, for a group
  // or canvas asked while the current record is a DrawingML inline, that
  // record made the group.  Returns the current record.
  CFIShape* CreateShapeRecord(DWORD flags);
  // Takes the record out of its tree (the top-level holder releases a
  // top-level one); the current record is cleared when it is this one.
  void RemoveShapeRecord(CFIShape* record);
  // Empties the story's object lists and the floating objects once the
  // output is assembled (and when the importer goes).
  void OrderStoryLists() override;

  // ---- hand-over of floating objects (drawing/floating_handover.cpp) -------------------
  // Ranks, places and writes the floating shapes of the blocks as host
  // records; the blocks' ranges follow each other; returns their byte total.
  std::uint64_t EmitFloatingObjects(BlockList& blocks) override;
  void AssignZOrder(const BlockList& blocks);
  void PlaceObjects(CFTXTB& block);
  void EmitParagraphObjects(CFTXTB& block);
  DWORD EmitGroupObjects(CFIShape& group, CFTXTB& block);
  bool WriteShapeRecord(CFIShape& shape, CFTXTB& block);
  bool WriteFrameRecord(CFIShape& shape, CFTXTB& block);
  BYTE* WriteFrameHeaderRecord(CFIShape& shape, CFTXTB& block, std::size_t size);
  // Grows (the height also shrinks) a frame to the text the host window
  // measures in the frame block; without a window only the insets count.
  void AutosizeTextFrame(CFIShape& shape, CGlobalMem* frameBlock);
  std::shared_ptr<flt::CDocData> CreateFrameDocData(CFIShape& shape);
  // The block-local anchor of a shape once inline frames were inserted
  // before it in the block being written.
  DWORD InsertedBefore(DWORD anchor) const;
  // The id in the handed-over block's names of document name `id` (0 none).
  WORD HandOverName(DWORD id);
  // Room for one more floating record of `n` bytes, zeroed; null when the
  // block cannot count it.
  BYTE* ReserveHandOverRecord(std::size_t n);

  // ---- text-box replay (import/text_box_replay.cpp) ------------------------------------
  void ReplayTextBoxes(std::int32_t storyKind, const BlockList& blocks);
  void ReplayTextBoxList(CFIShape& group);
  bool ReplayTextBox(CFIShape& shape);
  CFIShape* CurrentTextBox() const { return m_drawing.textBox; }
  FI_DRAWING_STATE& DrawingState() { return m_drawing; }
  const FI_DRAWING_STATE& DrawingState() const { return m_drawing; }

  // ---- DrawingML drawings (drawing/drawingml_import.cpp) --------------------------------
  void StartDrawing();
  void StartDrawingChild();
  void EndDrawing();
  void StartAnchor();
  void StartAnchorChild();
  void StartInline();
  void StartInlineChild();
  // docPr and the cNvPr of pictures, shapes and groups; the properties are
  // the object context.
  void StartNonVisualProps(ooxml::CNonVisualDrawingProps& props);
  void StartHyperlinkClick();
  void StartGraphicChild();
  void StartGraphicPicture();
  void StartGraphicShape();
  // Frame, relations, wrap, distances, identity and locks of the anchor or
  // inline into the current record, when its graphic begins.
  void ApplyAnchorToShape();
  void ApplyInlineToShape();
  // Shape id, name and link target from non-visual properties; false, with
  // the record marked skipped, for a name the import ignores.
  bool ApplyShapeIdentity(CFIShape& record, CFObj& object,
                          const ooxml::CNonVisualDrawingProps& props);

  // ---- pictures and shapes (drawing/picture_import.cpp) ---------------------------------
  void StartPicture(bool graphic);
  void StartPictureChild();
  void StartPictureNonVisualChild();
  void EndPicture();
  void StartShape(bool graphic);
  void StartShapeChild();
  void EndShape();
  bool FinishPicture();
  bool FinishShapeRecord();
  DWORD FindOleIndexByShapeId(const CFIShape& record) const;
  // 1-based index of the first OLE record of that key and origin, 0 none.
  DWORD FindOleRecord(DWORD key, bool drawingml) const;
  // Hands a finished top-level object to the story's lists: floating (to
  // the floating objects, its drawing to the story's floating shapes) or
  // inline (an object character, inside a hyperlink field when it has a
  // link target).
  void HandOverObject(CFIShape& record, const std::shared_ptr<CFObj>& object);
  // The size and kind of the object's image part (its bytes are read when
  // the record is written); a metafile's placeable header; a placeholder
  // picture when the part cannot be read.
  void LoadImagePart(CFObj& object);

  // ---- host object records (drawing/object_records.cpp) --------------------------------
  // Bytes of the records of the objects (20-byte heads, or the payloads
  // after the 60-byte head of a floating object); loads OLE objects, so it
  // runs before the writer.  `hasLink`: some object has a name id.
  std::uint64_t MeasureObjectRecords(const ObjectList& objects, bool& hasLink,
                                     bool floating) override;
  // Writes the records back to back and returns the address after them:
  // exactly the bytes measured.  With `floating` the caller's 60-byte head
  // gets the kind, scales, flags and payload size.
  // With `deferred`, the bytes of pictures read from their image parts are
  // left for ReadDeferredBytes.
  BYTE* WriteObjectRecords(BYTE* destination, const ObjectList& objects, bool floating,
                           DeferredByteList* deferred = nullptr) override;
  // Reads a deferred picture's bytes and writes its file type, which
  // follows the bytes.
  void ReadDeferredBytes(BYTE* payload, BYTE* bytes, CFObj& object) override;
  // For an object with an OLE record whose embedding is a compound file of
  // more than 512 bytes: the storage (with the preview cached when it
  // converts) becomes its preview, kind HO_OLE; the payload size, 0 when it
  // is not such an object.
  std::uint32_t LoadOleObject(CFObj& object);
  // Bytes of the narrow form of the link path, 0 without one or when it
  // would exceed the signed 16-bit length field.
  std::uint32_t NarrowNameBytes(const CFObj& object) const;
  std::uint64_t PicturePayloadSize(const CFObj& object) const;
  std::uint64_t ObjectPayloadSize(CFObj& object);
  // With `defer` the picture bytes are left for ReadDeferredBytes.
  std::uint64_t WritePicturePayload(BYTE* payload, CFObj& object, bool defer = false);
  // Whether a record's picture bytes come from its image part, to be read
  // again when they are written.
  bool PictureBytesFromPart(const CFObj& object) const;
  std::uint64_t WriteOlePayload(BYTE* payload, CFObj& object);
  // The picture bytes, from the preview or read again from the image part
  // (error 9 when its size changed); the type follows a PNG or BMP
  // signature.
  void ReadPictureBytes(BYTE* destination, CFObj& object);
  // The `size` bytes of an image part into `destination` (error 9 for
  // another size), from the parts read last when it is one of them; false
  // when the part cannot be opened.
  bool ReadImagePart(const std::u16string& name, std::uint32_t size, BYTE* destination);
  plat::HMETAFILE PreviewMetafile(CFObj& object);
  // Stores a shape as DrawingML for the host; no shape is stored yet.
  bool StoreDrawingXml(CFIShape& record, CFObj& object);
  // The hyperlink field around an inline object's character: opened with
  // the target as its data (false when no field can be made), and closed.
  bool OpenObjectLinkField(std::u16string_view target);
  void CloseObjectLinkField();
  // The least shape properties: the transform, the fill choice and the
  // line; geometry is not read yet.
  void StartShapeProperties(ooxml::CShapeProperties& properties);
  void StartShapePropertiesChild();

  // ---- shape-property readers (drawing/shape_readers.cpp) -------------------------------
  void ReadCommonLocks(ooxml::CConnectorLocking& locks);
  void ReadShapeLocks(ooxml::CShapeLocking& locks);
  void ReadPictureLocks(ooxml::CPictureLocking& locks);
  void ReadGroupLocks(ooxml::CGroupLocking& locks);
  void StartGraphicFrameChild();
  void StartPictureLocksParent();
  void ReadShapeTextBoxFlag(ooxml::CNonVisualDrawingShapeProps& props);
  void StartShapeLocks();
  void StartConnectorLocks();
  void ReadConnectionRef(std::uint32_t& id, std::uint32_t& index);
  void ReadOffset(std::int64_t& x, std::int64_t& y);
  void ReadExtent(std::int64_t& cx, std::int64_t& cy);
  void ReadAdjPoint(ooxml::CAdjPoint2D& point);
  void StartAdjPointChild();
  void StartPointChild();
  void ReadShapeXfrm(ooxml::CTransform2D& xfrm);
  void StartShapeXfrmChild();
  void ReadGroupXfrm(ooxml::CGroupTransform2D& xfrm);
  void StartGroupXfrmChild();
  void ReadGroupShapeProperties(ooxml::CGroupShapeProperties& properties);
  void StartGroupShapePropertiesChild();
  void ReadEffectExtent(ooxml::CEffectExtent& extent);
  void StartWrapChild();
  void StartPositionHChild();
  void StartPositionVChild();
  void EndAlignH();
  void EndAlignV();
  void EndPosOffset();
  void EndPctPos();
  void ReadWrapSquare(ooxml::CWrapSquare& wrap);
  void ReadWrapPolygonal(ooxml::CWrapPolygonal& wrap);
  void ReadWrapTopBottom(ooxml::CWrapTopBottom& wrap);
  void ReadBodyProperties(ooxml::CTextBodyProperties& body);
  void StartAutofitChild();
  void StartTextBoxChild();
  // An a:extLst: counted open, its depth kept, its a:ext children read.
  void EnterExtensionList();
  void StartExtensionList() { EnterExtensionList(); }
  // Marks the current record skipped when its name carries the ignore
  // prefix (checked once).
  void CheckIgnoredShapeName();

  // ---- host widgets, pictures by relationship, OLE records (drawing/object_links.cpp) ----
  void StartExtension();
  void StartHostWidgetExtension();
  void LoadHostWidget(CFObj& object, DWORD kind, DWORD version, std::u16string dataId,
                      std::u16string previewId);
  // Mode 1 internal targets only, 0 external only, -1 both; the id is
  // consumed.  True when a picture was found.
  bool LoadPictureByRelationship(CFObj& object, std::u16string& id, std::int32_t mode);
  // w:objectEmbed and o:OLEObject: an OLE record kept for an embedded
  // object of content aspect, attached to an object already finished.
  void StartObjectEmbed();
  void StartOleObject();
  void ReadOleRelationship(FI_OLE_RECORD& record, std::u16string_view id);
  bool KeepOleRecord(FI_OLE_RECORD record);
  void AddOleRecord(FI_OLE_RECORD record);
  void AttachOleRecord(DWORD key, bool drawingml);
  // Brings the index of the current story's objects up to its lists.
  void IndexStoryObjects();
  // The absolute name of an internal target of the current part's
  // relationship at `position`, with its content type; an empty name when
  // the target leaves the package.
  const FI_RESOLVED_TARGET& ResolveInternalTarget(std::size_t position);
  // Replays the deferred text boxes of the story blocks of a header or
  // footer slot.
  void ReplayHeaderTextBoxes(std::size_t section, std::int32_t slot);

  // ---- state read by handlers ----------------------------------------------------------
  std::int32_t PartStateValue() const { return m_partState; }
  std::uint32_t ParseFlags() const { return m_parseFlags; }
  std::uint32_t& StateFlags() { return m_flags; }
  std::int32_t StoryKind() const { return m_storyKind; }
  std::int32_t Depth() const { return m_depth; }
  std::uint32_t ElementOrdinal() const { return m_ordinal; }
  std::int32_t HostVersion() const { return m_hostVersion; }
  std::uint32_t HostFlags() const { return m_hostFlags; }
  const std::u16string& HostBasePath() const { return m_basePath; }
  const std::u16string& HostLinkFolder() const { return m_linkFolder; }
  const std::u16string& HostFilePath() const { return m_filePath; }
  const FI_WELL_KNOWN_PART& WellKnownPart(std::int32_t kind) const {
    return m_wellKnown[static_cast<std::size_t>(kind)];
  }
  const std::vector<FI_RELATIONSHIP>& Relationships() const { return m_relationships; }
  const std::vector<FI_RELATIONSHIP>& PackageRelationships() const { return m_packageRels; }
  const std::u16string& CurrentPartName() const { return m_partName; }
  CSubDoc* CurrentStory() const { return m_story; }
  flt::CDocData& DocData() { return m_docData; }
  std::int32_t StoredErrorCode() const { return m_storedCode; }
  std::size_t FrameCount() const { return m_elements.size(); }
  std::size_t HandlerFrameCount() const { return m_handlers.size(); }

 protected:
  // SAX events.
  HRESULT startDocument() noexcept override;
  HRESULT endDocument() noexcept override;
  HRESULT startElement(std::u16string_view uri, std::u16string_view local,
                       std::u16string_view qname, const xml::ISaxAttributes& attributes) noexcept override;
  HRESULT endElement(std::u16string_view uri, std::u16string_view local,
                     std::u16string_view qname) noexcept override;
  HRESULT characters(std::u16string_view text) noexcept override;
  HRESULT skippedElements(std::uint32_t count) noexcept override;
  bool wantsCharacters() const noexcept override;
  void fatalError(const xml::SaxErrorInfo& error) noexcept override;

  // Bodies of the callbacks, run inside their protected regions.
  HRESULT DoStartElement(std::u16string_view uri, std::u16string_view local,
                         std::u16string_view qname, const xml::ISaxAttributes& attributes);
  HRESULT DoEndElement(std::u16string_view uri, std::u16string_view local,
                       std::u16string_view qname);
  HRESULT DoCharacters(std::u16string_view text);
  // Records the exception in flight as the part's error and stops the parse.
  HRESULT StoreCurrentException() noexcept;
  // Puts every per-parse member back to its idle value after a parse.
  void ResetParseState() noexcept;
  void GrowStacks();
  // Index lookups of a local name and a namespace URI, memoised on the
  // reader's stable views.
  std::int32_t LookUpElement(std::u16string_view local);
  std::int32_t LookUpNamespace(std::u16string_view uri);
  // Runs one parse (`parse` gives its result) and raises what it left; a
  // parse that `abandoned` marks as given up leaves no trace.
  template <class F>
  void RunParse(F&& parse, const bool* abandoned = nullptr);
  template <class F>
  xml::SaxResult ReadWithReader(F&& parse);
  bool CaptureWriterStart(std::u16string_view uri, std::u16string_view local,
                          std::u16string_view qname, const xml::ISaxAttributes& attributes);
  bool CaptureWriterEnd(std::u16string_view uri, std::u16string_view local,
                        std::u16string_view qname);
  bool CaptureWriterCharacters(std::u16string_view text);

  // ====================================================================================
  // Importer
  // ====================================================================================
  // Call arguments.
  HGLOBAL m_inputHandle = nullptr;
  HANDLE m_file = INVALID_HANDLE_VALUE;
  const void* m_memory = nullptr;
  std::uint64_t* m_io = nullptr;
  void* m_settings = nullptr;
  void* m_reserved = nullptr;
  // Input block holder (attached: never freed) and the copy of file and
  // memory input.
  CGlobalMem m_input;
  CHeapBlock m_inputCopy;
  // Receives the converted document.
  CGlobalMem m_output;

  // Host settings: flag word and the three path texts.
  std::uint32_t m_hostFlags = 0;
  std::u16string m_linkFolder;
  std::u16string m_basePath;
  std::u16string m_filePath;
  std::int32_t m_hostVersion = 0;

  // XML library version: -1 none, 0 the one reader of this platform.
  std::int32_t m_xmlVersion = -1;
  // Screen resolution.
  // The bytes of the last image part read for a record or a preview.
  std::vector<std::uint8_t> m_pictureScratch;
  FI_PICTURE_CACHE m_pictureCache;
  INT m_screenDpiX = 96;
  INT m_screenDpiY = 96;
  // The host window (settings offset 260) when it is one; 0x491 is sent once.
  HWND m_hostWindow = nullptr;
  bool m_windowGreeted = false;
  // The block being handed over: its names, loaded once, and the floating
  // records written for it, added to it in one step at the end.
  struct FI_BLOCK_HANDOVER {
    CStringList names;
    std::size_t namesLoaded = 0;
    std::vector<BYTE> records;
    std::size_t count = 0;
    std::size_t held = 0;  // records the block had before
  };
  FI_BLOCK_HANDOVER* m_handover = nullptr;
  // Inline frames inserted into the block being handed over, by position.
  std::vector<DWORD> m_insertedFrames;
  // The story buffer text boxes are replayed into.
  std::unique_ptr<CSubDoc> m_textBoxStory;

  // Package.
  ZipPackage m_package;

  // Package index.
  std::vector<FI_CONTENT_TYPE_ENTRY> m_overrides;
  std::vector<FI_CONTENT_TYPE_ENTRY> m_defaults;
  // Position of the first Override of each part name and of the first
  // Default of each extension.
  std::unordered_map<std::u16string, std::size_t> m_overrideIndex;
  std::unordered_map<std::u16string, std::size_t> m_defaultIndex;
  FI_WELL_KNOWN_PART m_wellKnown[kPartKindCount];
  std::u16string m_relsSuffix = u".rels";
  std::vector<FI_RELATIONSHIP> m_packageRels;

  // Current part and its relationships.
  std::u16string m_partName;
  std::u16string m_partFolder;
  std::vector<FI_RELATIONSHIP> m_relationships;
  // Position of the first of the current relationships with each id.
  std::unordered_map<std::u16string, std::size_t> m_relationshipIds;

  // Parse state.
  std::int32_t m_partState = kStateIdle;
  // The main part's pre-scan held its start tags to the attribute limit.
  bool m_mainTagsChecked = false;
  std::uint32_t m_parseFlags = 0;
  std::int32_t m_storedCode = 0;
  void* m_objectContext = nullptr;

  // Element stack.
  std::vector<FI_ELEMENT_FRAME> m_elements;
  std::int32_t m_depth = 0;
  std::int32_t m_extListDepth = 0;
  std::int32_t m_extListCount = 0;
  std::int32_t m_skipLevel = 0;
  std::uint32_t m_ordinal = 0;
  std::uint32_t m_paragraphElement = 0;
  std::uint32_t m_lastParagraphElement = 0;

  FI_MC_STATE m_mc;
  FI_ATTRIBUTE_CURSOR m_cursor;
  std::int32_t m_intValue = 0;

  // Name lookups memoised within one parse (cleared at its start).
  std::unique_ptr<xml::SaxNameMemo> m_elementNames;
  std::unique_ptr<xml::SaxNameMemo> m_attributeNames;
  std::unique_ptr<xml::SaxNameMemo> m_namespaceNames;
  // Element and namespace index of each element name of the parse.
  FI_NAME_MEMO m_elementMemo;

  // Handler stack.
  std::vector<FI_HANDLER_FRAME> m_handlers;
  ElementHandler m_start = nullptr;
  ElementHandler m_endSlot = nullptr;
  CharactersHandler m_characters = nullptr;

  // Capture objects.
  xml::MutableAttributes m_captureAttributes;
  // What m_captureAttributes was made for.
  FI_SCOPE_DECLARATIONS m_scopeDeclarations;
  FI_CAPTURE_START m_captureStart;
  // Changes whenever an element frame's declarations change.
  std::uint64_t m_scopeVersion = 0;
  xml::XmlTextWriter m_writer;
  std::u16string m_captureUri;
  std::u16string m_captureLocal;
  std::u16string m_captureQName;
  std::int32_t m_captureElement = -1;
  std::int32_t m_captureDepth = 0;
  std::u16string m_captureOutput;

  // Text collector.
  std::u16string* m_collectTarget = nullptr;

  std::uint32_t m_flags = kFlagTableCellCompat;

  // Story buffers: the main story, and the one being written.
  std::shared_ptr<CSubDoc> m_mainStory;
  std::unique_ptr<CSubDoc> m_headerStory;
  CSubDoc* m_story = nullptr;
  // Document record handed to the host.
  flt::CDocData m_docData;

  // Story.
  std::int32_t m_storyKind = kStoryMain;
  std::int32_t m_slot = 0;

  // Page background.
  FI_PAGE_BACKGROUND m_background;
  COLORREF m_backgroundColor = 0x80000000u;

  // Paragraph and run conversion.
  FI_CHARFORMAT m_charFormat;
  FI_CHARFORMAT m_paraCharFormat;
  FI_CHARFORMAT m_markCharFormat;
  FI_CHARFORMAT m_defaultCharFormat;
  FI_PARAFORMAT m_paraFormat;
  FI_PARAFORMAT m_defaultParaFormat;
  SD_PARA_FORMAT m_hostParaFormat{};
  FI_DEFAULT_TABS m_defaultTabs;
  FI_BORDERSET m_borderScratch;
  COLORREF m_windowTextColor = 0;
  std::int32_t m_textWidth = 0;
  // The last run font names looked up.
  FI_RUN_FONT_MEMO m_runFontMemo[4];
  std::uint32_t m_runFontMemoNext = 0;
  // The last language attribute texts read.
  FI_LANGUAGE_MEMO m_languageMemo[4];
  std::uint32_t m_languageMemoNext = 0;
  // Run-property groups of the style being recorded (two words).
  std::uint32_t m_styleDefinedRun[2] = {};
  // The property list being recorded.
  std::vector<std::int32_t> m_record;

  // Sections of the main document.
  std::vector<FI_SECTION> m_sections;
  std::uint32_t m_pageBorderFlags = 6;
  // Header and footer references of the finished sections.
  std::vector<FI_SECTION_STORIES> m_sectionStories;
  std::int32_t m_sectionIndex = 0;
  std::int32_t m_headerReference = 0;  // half the current section's page height

  // The pre-scan's tables.
  std::vector<FI_TABLELEVEL> m_tableLevels;
  // The records of the tables the pre-scan has open, innermost last.
  std::vector<std::size_t> m_scanTables;
  // First pre-scan table record of the story being read, and the next one
  // the content pass takes.
  std::size_t m_storyTableBase = 0;
  std::size_t m_nextTableLevel = 0;
  // The main story's blocks.
  BlockList m_mainBlocks;
  // Document information for the host (docparts/ fills it).
  FI_DOC_INFO m_documentInfo;
  CUserPropertyList m_userProperties;

  // ====================================================================================
  // Styles, numbering, fonts, document properties and settings (docparts/)
  // ====================================================================================
  // Styles in document order, the first position of each id, and the first
  // position of each host name (made when first asked).
  std::vector<FI_STYLE> m_styles;
  FI_STYLE_INDEX m_styleIds;
  FI_STYLE_INDEX m_styleNameIndex;
  std::size_t m_styleNamesIndexed = 0;
  std::int32_t m_currentStyle = 0;
  std::int32_t m_endedStyles = 0;
  std::int32_t m_defaultParagraphStyle = 0;
  std::int32_t m_normalStyle = 0;
  std::int32_t m_defaultCharacterStyle = 0;
  std::int32_t m_defaultParagraphFontStyle = 0;
  // The chain being resolved, from the style up.
  std::vector<std::uint32_t> m_stylePath;
  // Host style records, their count and their name list.
  CByteBuffer m_hostStyles;
  std::uint32_t m_hostStyleCount = 0;
  CStringList m_styleNames;
  // The host character format and run made last while styles are read.
  HB_CHAR_FORMAT_FULL m_convertedCharFormat{};
  SD_RUN m_convertedRun;
  // Imported font list and the default font's position.
  std::vector<FI_FONT> m_fonts;
  FI_FONT m_currentFont;
  // The entries of each face, its ASCII letters folded to upper case, and
  // the names the normalisation re-spelled.
  std::unordered_map<std::u16string, FI_FONT_FACE> m_fontIndex;
  std::unordered_map<std::u16string, std::int32_t> m_fontAliases;
  std::int32_t m_defaultFont = 0;
  // The links' base path and link folder.
  FR_LINK_BASE m_linkBase;
  // The font engine, asked through the conversion's budget.
  std::unique_ptr<plat::FontQueries> m_fontQueries;
  // The font selection and its charset state.
  FI_FONT_SELECTION m_fontSelection;
  std::int32_t m_documentCodePage = 1252;
  UINT m_macCodePage = CP_MACCP;
  bool m_macCodePageResolved = false;
  std::uint32_t m_installedCharsetMask = 0;
  std::uint32_t m_documentCharsetMask = 0;
  std::array<FI_CHARSET_CACHE_ENTRY, 256> m_charsetCache{};
  // Numbering definitions, instances and the paragraph numbering's state.
  FI_NUMBERING m_numbering;

  // ====================================================================================
  // Tables (tables/)
  // ====================================================================================
  // The table model works on the importer's formats, pre-scan records and
  // style state.
  friend class CTbl;
  friend class CHostTableList;
  // Conditional-format bits of the current table cell.
  std::uint32_t m_cellConditionMask = 0;
  // Open w:tbl elements, modelled or not (as the pre-scan counts them), and
  // for each whether the model took it.
  std::int32_t m_tableNesting = 0;
  std::vector<std::uint8_t> m_tableModelled;
  std::int32_t m_marginScratch[4] = {};

  // ====================================================================================
  // Fields, bookmarks and content controls (fields/)
  // ====================================================================================
  FI_FIELD_STATE m_fields;
  // Where the last bookmark start stood in the table being read.
  FI_TABLE_POSITION m_bookmarkTablePosition;
  FI_SDT_STATE m_sdt;

  // ====================================================================================
  // Drawing objects and the theme (drawing/)
  // ====================================================================================
  std::int32_t m_themeFonts[kThemeFontCount] = {};
  // Shape records, the drawing being read, floating objects, OLE records.
  FI_DRAWING_STATE m_drawing;
  // Element text of wp:align, wp:posOffset and the percent offsets.
  std::u16string m_drawingText;
  // The theme: colour slots and their lookup cache, style lists, the
  // default drawing colour.
  FI_THEME m_theme;
};
