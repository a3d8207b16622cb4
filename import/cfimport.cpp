// The import driver: construction, initialisation, the three kinds of input
// and the fixed order in which the run reads the package.
#include "import/cfimport.h"

#include <cstring>

#include "hostdoc/records.h"
#include "platform/fileio.h"
#include "platform/globalmem.h"
#include "platform/screen.h"
#include "platform/window.h"
#include "runtime/error.h"
#include "runtime/memory.h"

CFImport::CFImport(HGLOBAL input, HANDLE file, const void* memory, std::uint64_t* io,
                   void* settings, void* reserved)
    : m_inputHandle(input),
      m_file(file),
      m_memory(memory),
      m_io(io),
      m_settings(settings),
      m_reserved(reserved),
      m_input(input) {
  // A story buffer is in place from the start, so that every handler has
  // one to write to.
  m_mainStory = std::make_shared<CSubDoc>(this);
  m_story = m_mainStory.get();
  SetDefaultTabStops(m_defaultTabs, 720);
  m_fontQueries = std::make_unique<plat::FontQueries>(plat::CurrentFontEngine());
  InitCharsetMasks();
  InitDefaultFont();
  ResetHostParagraphFormat();
}

CFImport::~CFImport() { OrderStoryLists(); }

void CFImport::Run() {
  Init();
  ReadContentTypes();
  ReadPackageRelationships();
  ResolveParts();
  ReadDocumentProperties();
  InitBasePath();
  ReadFontTable();
  ReadTheme();
  ReadSettings();
  ReadMainDocument(kStatePreScan);
  ReadNumbering();
  ReadStyles();
  ReadMainDocument(kStateContentPass);
  ReadHeadersFooters();
  BuildOutputBlock();
  HandDocumentInfoToHost();
  // Hand-over: the block belongs to the host from here on.
  *m_io = reinterpret_cast<std::uintptr_t>(m_output.Detach());
}

void CFImport::Init() {
  // The cell and the settings record are host memory: checked before use,
  // and a bad one fails as a fault would, without being touched.
  if (m_io == nullptr || IsBadWriteRange(m_io, sizeof(std::uint64_t))) {
    ThrowFilterError(flt::error::kGeneralFailure);
  }
  if (m_settings != nullptr && IsBadWriteRange(m_settings, sizeof(HB_FILTER_SETTINGS))) {
    ThrowFilterError(flt::error::kGeneralFailure);
  }
  m_hostVersion = static_cast<std::int32_t>(*m_io & 0xFFFFu);
  *m_io = 0;
  InitFields();
  ReadHostSettings();
  if (m_hostVersion > kHostVersion) m_hostVersion = kHostVersion;
  if (m_hostVersion < kHostVersion) ThrowFilterError(flt::error::kVersionMismatch);

  if (m_inputHandle != nullptr) LoadInputFromGlobal();
  else if (m_file != INVALID_HANDLE_VALUE) LoadInputFromFile();
  else if (m_memory != nullptr) LoadInputFromMemory();
  else ThrowFilterError(flt::error::kReadError);

  InitParsing();
  GetScreenDpi(m_screenDpiX, m_screenDpiY);
}

void CFImport::InitParsing() {
  m_elements.assign(kInitialFrames, FI_ELEMENT_FRAME{});
  m_handlers.assign(kInitialFrames, FI_HANDLER_FRAME{});
  m_depth = 0;
  if (m_elementNames == nullptr) {
    m_elementNames = std::make_unique<xml::SaxNameMemo>();
    m_attributeNames = std::make_unique<xml::SaxNameMemo>();
    m_namespaceNames = std::make_unique<xml::SaxNameMemo>();
  }
  m_cursor.attributeNames = m_attributeNames.get();
  m_cursor.namespaceNames = m_namespaceNames.get();
  CreateSaxHelpers();
}

void CFImport::ReadHostSettings() {
  if (m_settings == nullptr) return;
  HB_FILTER_SETTINGS settings;
  std::memcpy(&settings, m_settings, sizeof settings);
  m_hostVersion = settings.wVersion;
  // Each path is taken only when it can be measured and is not empty.
  const auto takePath = [](ULONGLONG address, std::u16string& out) {
    const auto* text = reinterpret_cast<const char16_t*>(static_cast<std::uintptr_t>(address));
    const std::int64_t length = SafeWcsLen(text);
    if (length > 0) out.assign(text, static_cast<std::size_t>(length));
  };
  takePath(settings.pszLinkFolder, m_linkFolder);
  takePath(settings.pszBasePath, m_basePath);
  takePath(settings.pszFilePath, m_filePath);
  m_hostFlags = settings.dwFlags;
  // The host window is used only when it is one.
  const auto window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(settings.hwndHost));
  if (window != nullptr && plat::IsWindow(window)) m_hostWindow = window;
  LoadHostFieldTypes();
}

void CFImport::LoadInputFromGlobal() {
  const std::size_t size = plat::GlobalSize(m_inputHandle);
  if (size == 0) ThrowFilterError(flt::error::kBadInput);
  const BYTE* bytes = static_cast<const BYTE*>(m_input.Lock());
  if (bytes == nullptr) ThrowBadAlloc();
  OpenPackage(bytes, size);
}

void CFImport::LoadInputFromFile() {
  std::int64_t size = 0;
  if (!plat::GetFileSizeEx(m_file, &size) || size <= 0) ThrowFilterError(flt::error::kBadInput);
  std::int64_t position = 0;
  if (!plat::SetFilePointerEx(m_file, 0, &position, FILE_CURRENT) || position < 0 ||
      position > size) {
    ThrowFilterError(flt::error::kReadError);
  }
  const std::uint64_t count = static_cast<std::uint64_t>(size - position);
  if (count == 0) ThrowFilterError(flt::error::kBadInput);
  // No archive this filter reads (no ZIP64) is larger than 32-bit sizes.
  if (count > UINT32_MAX) ThrowBadAlloc();
  BYTE* bytes = m_inputCopy.Allocate(static_cast<std::uint32_t>(count));
  ReadFileExact(m_file, bytes, static_cast<std::size_t>(count), flt::error::kReadError, nullptr);
  OpenPackage(bytes, static_cast<std::size_t>(count));
}

void CFImport::LoadInputFromMemory() {
  std::size_t size = 0;
  if (m_settings != nullptr) {
    HB_FILTER_SETTINGS settings;
    std::memcpy(&settings, m_settings, sizeof settings);
    if (settings.dwInputSize != 0 && !IsBadReadRange(m_memory, settings.dwInputSize)) {
      size = settings.dwInputSize;
    }
  }
  if (size == 0) size = ReadableBytesAt(m_memory);
  if (size == 0) ThrowFilterError(flt::error::kBadInput);
  // Only a range checked as readable is copied.
  if (size > UINT32_MAX) size = UINT32_MAX;
  if (IsBadReadRange(m_memory, size)) ThrowFilterError(flt::error::kReadError);
  BYTE* bytes = m_inputCopy.Allocate(static_cast<std::uint32_t>(size));
  std::memcpy(bytes, m_memory, size);
  OpenPackage(bytes, size);
}

void CFImport::OpenPackage(const BYTE* bytes, std::size_t size) {
  if (IsCompoundFile(bytes, size)) ThrowFilterError(flt::error::kBadInput);
  if (!m_package.Open(bytes, size)) ThrowFilterError(flt::error::kBadInput);
}

void CFImport::EndExtensionList() {
  if (m_extListCount > 0) --m_extListCount;
  if (m_extListCount == 0) m_extListDepth = 0;
}
