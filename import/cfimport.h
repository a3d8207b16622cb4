// The import filter object: SAX content and error handler of every part, owner
// of the state of one import, and the context every import handler works on.
//
// Handlers are plain member functions of CFImport, installed on the handler
// stack by member pointer and compared by member pointer where the protocol
// needs it.  The handlers of the styles, numbering, fonts, tables, fields and
// drawing import are declared in this class and defined in their own folders;
// their state lives in the member groups named after them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"
#include "runtime/memory.h"
#include "hostdoc/docdata.h"
#include "hostdoc/subdoc.h"
#include "package/zip.h"
#include "xml/sax_reader.h"
#include "xml/xml_writer.h"

class CFImport;

// A start or end handler: a member function of the importer.
using ElementHandler = void (CFImport::*)();
// A characters handler: text and its length in UTF-16 code units.
using CharactersHandler = void (CFImport::*)(const char16_t*, std::uint32_t);

// One open element.
struct FI_ELEMENT_FRAME {
  std::int32_t elementIndex = -1;    // ElementIndex of the local name, -1 unknown
  std::int32_t namespaceIndex = -1;  // -2 no namespace, -1 unknown URI
  std::u16string namespaceText;      // the URI when namespaceIndex is -1
  std::map<std::u16string, std::u16string> prefixMap;  // "xmlns:p" -> URI
  void* objectContext = nullptr;
};

// One depth of the handler stack.
struct FI_HANDLER_FRAME {
  ElementHandler saved = nullptr;  // start handler to bring back
  ElementHandler end = nullptr;    // runs when the element at this depth ends
};

// Iterator over the attributes of the element being started.  The list is
// borrowed for the duration of the start callback only.
struct FI_ATTRIBUTE_CURSOR {
  const xml::ISaxAttributes* attributes = nullptr;
  std::int32_t count = 0;
  std::int32_t index = -1;
  std::int32_t attributeIndex = -2;  // 374 for a namespace declaration
  std::int32_t namespaceIndex = -1;
  std::int32_t elementNamespaceIndex = -1;
  std::u16string value;
  std::u16string namespaceText;
  bool scanned = false;

  void Reset(const FI_ELEMENT_FRAME& frame, const xml::ISaxAttributes* attrs);
  void Clear();
  bool Next(std::u16string& qname);
  std::int32_t Token() const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(namespaceIndex) << 16) |
           attributeIndex;
  }
};

// Markup-compatibility state of the open mc:AlternateContent elements.
struct FI_MC_STATE {
  std::uint32_t openCount = 0;
  bool taken = false;
  std::vector<bool> outerTaken;
};

// An Override (part name) or Default (extension) of the content types.
struct FI_CONTENT_TYPE_ENTRY {
  std::u16string name;
  std::int32_t type = -1;  // ContentTypeIndex
};

struct FI_RELATIONSHIP {
  std::u16string id;
  std::int32_t type = -1;  // RelationshipTypeIndex
  std::u16string target;   // as written; empty for "NULL" and "null"
  std::int32_t mode = 1;   // 1 internal, 0 external, -1 other
};

struct FI_WELL_KNOWN_PART {
  std::u16string name;
  std::int32_t type = -2;  // ContentTypeIndex, -2 while unresolved
};

// Stores the text as the relationship's target, empty for "NULL" and "null".
void ClearNullTarget(FI_RELATIONSHIP& relationship, std::u16string_view text);
// Writes the Transitional twin of a Strict namespace URI; false, with `out`
// unchanged, for any other URI.
bool MapStrictNamespace(std::u16string_view uri, std::u16string& out);

// The page background as w:background gives it.
struct FI_PAGE_BACKGROUND {
  std::int32_t pattern = 30;  // solid; -1 when a drawing gives the background
  COLORREF patternColor = 0x80000000u;
  COLORREF fillColor = 0xFF000000u;
  std::int32_t themeColor = 14;  // slot among the 17 theme colour names, 14 none
  std::int32_t themeShade = -1;
  std::int32_t themeTint = -1;
};

// The header and footer references of one section and what their reading
// decided, per slot: 0 even-page header, 1 default header, 2 even-page
// footer, 3 default footer, 4 first-page header, 5 first-page footer.  The
// section properties of the pre-scan fill the numbers, the title-page flag
// and the part names.
struct FI_SECTION_STORIES {
  static constexpr std::int32_t kSlots = 6;
  std::int32_t number = 0;  // 1-based section number
  std::int32_t pageHeight = 0;
  bool titlePage = false;
  std::u16string partNames[kSlots];
  std::int32_t storyNumber[kSlots] = {};  // section whose story is shown, 0 own
  bool link[kSlots] = {};                 // shows the story of the section before
  bool hasStory[kSlots] = {};
  bool ownStory[kSlots] = {};
};

// Decides one slot of section `index` from the earlier sections: moves a
// first-page reference of a section without a title page on, or finds the
// earlier section whose story it shows.  True when the part must be read for
// this section.
bool ResolveHeaderFooterSlot(std::vector<FI_SECTION_STORIES>& sections, std::size_t index,
                             std::int32_t slot);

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
  void ParsePart(const Part& part);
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

  // ---- document, body and story ------------------------------------------------------
  void ReadMainDocument(std::int32_t pass);
  void ReadHeadersFooters();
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

  // ---- stages of other subsystems ----------------------------------------------------
  void ReadDocumentProperties();
  void InitBasePath();
  void ReadFontTable();
  void ReadTheme();
  void ReadSettings();
  void ReadNumbering();
  void ReadStyles();
  void BuildOutputBlock();
  void HandDocumentInfoToHost();
  void StartBlockLevelContent();
  void EndBody();
  void ScanBodyChild();
  void ScanStoryChild();
  void EndScanBody();
  void ReadBackgroundColor();
  // Writes the story read; true when a story was written.
  bool FlushPendingParagraphs();
  void ResetParagraphState();
  // Replays the deferred text boxes of the story blocks of a header or
  // footer slot.
  void ReplayHeaderTextBoxes(std::size_t section, std::int32_t slot);
  std::vector<FI_SECTION_STORIES>& SectionStories() { return m_sectionStories; }
  void StartObjectOrPict();
  static constexpr std::int32_t kSdtLevelCell = 0;
  void StartTableCell();
  void StartTableCellPropertiesChild();
  void StartSdt(std::int32_t level);
  void StartSdtChildCell();
  void EndSdt();
  void HandleOtherElement();
  std::int32_t FindOrAddSymbolFont(const std::u16string& name);
  void InsertSymbolChar(char16_t character, std::int32_t font, std::int32_t size);
  void StoreSdtField();
  void StoreTextBoxContent(const std::u16string& xml);
  void ResetSdtCaptureState() noexcept;
  COLORREF BackgroundColor() const { return m_backgroundColor; }
  const FI_PAGE_BACKGROUND& PageBackground() const { return m_background; }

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
  template <class F>
  void RunParse(F&& parse);
  bool CaptureWriterStart(std::u16string_view uri, std::u16string_view local,
                          std::u16string_view qname, const xml::ISaxAttributes& attributes);
  bool CaptureWriterEnd(std::u16string_view uri, std::u16string_view local,
                        std::u16string_view qname);
  bool CaptureWriterCharacters(std::u16string_view text);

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
  // Capture objects.
  xml::MutableAttributes m_captureAttributes;
  xml::XmlTextWriter m_writer;
  std::u16string m_captureUri;
  std::u16string m_captureLocal;
  std::u16string m_captureQName;
  std::int32_t m_captureElement = -1;
  std::int32_t m_captureDepth = 0;
  std::u16string m_captureOutput;
  std::int32_t m_sdtNesting = 0;

  // Page background.
  FI_PAGE_BACKGROUND m_background;
  COLORREF m_backgroundColor = 0x80000000u;
  // Conversion counters of the content pass.
  std::uint32_t m_counters[8] = {};

  // Screen resolution.
  INT m_screenDpiX = 96;
  INT m_screenDpiY = 96;

  // Story buffers: the main story, and the one being written.
  std::shared_ptr<CSubDoc> m_mainStory;
  CSubDoc* m_story = nullptr;
  // Document record handed to the host.
  flt::CDocData m_docData;

  // Header and footer references of the finished sections.
  std::vector<FI_SECTION_STORIES> m_sectionStories;
  std::int32_t m_sectionIndex = 0;
  std::int32_t m_headerReference = 0;  // half the current section's page height

  // Story.
  std::int32_t m_storyKind = kStoryMain;
  std::int32_t m_slot = 0;

  // Current part and its relationships.
  std::u16string m_partName;
  std::u16string m_partFolder;
  std::vector<FI_RELATIONSHIP> m_relationships;

  // Text collector.
  std::u16string* m_collectTarget = nullptr;

  std::uint32_t m_flags = kFlagTableCellCompat;

  // Parse state.
  std::int32_t m_partState = kStateIdle;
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

  // Package.
  ZipPackage m_package;

  // Package index.
  std::vector<FI_CONTENT_TYPE_ENTRY> m_overrides;
  std::vector<FI_CONTENT_TYPE_ENTRY> m_defaults;
  FI_WELL_KNOWN_PART m_wellKnown[kPartKindCount];
  std::u16string m_relsSuffix = u".rels";
  std::vector<FI_RELATIONSHIP> m_packageRels;

  // Handler stack.
  std::vector<FI_HANDLER_FRAME> m_handlers;
  ElementHandler m_start = nullptr;
  ElementHandler m_endSlot = nullptr;
  CharactersHandler m_characters = nullptr;
};
