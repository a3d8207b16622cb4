// Damaged packages: every corpus package cut short at many points, with
// single bytes flipped anywhere in the archive, and with bytes flipped inside
// its main document part (re-packed with correct CRCs, so that the damage
// reaches the XML readers).  Every import must come back with one of the
// interface's codes, hand over a block only on success and leave no global block
// behind (a hang is caught by the test's time limit).  Blocks that are
// imported are exported again under the same checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "hostdoc/records.h"
#include "include/qzdocx.h"
#include "package/zip.h"
#include "platform/globalmem.h"

namespace {

// Cut points and flips per package.  The whole corpus passes in about a
// minute in the sanitizer build.
constexpr int kCuts = 24;
constexpr int kArchiveFlips = 16;
constexpr int kPartFlips = 12;

const std::set<std::uint16_t> kCodes = {0, 1, 2, 3, 4, 5, 9, 10};

std::vector<std::filesystem::path> CorpusPackages() {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path root(QZ_CORPUS_DIR);
  if (!std::filesystem::is_directory(root)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() == ".docx") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());  // deterministic order
  return files;
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
}

// The archive with one entry's bytes replaced, every entry re-deflated.
// Empty when the archive does not open or an entry does not extract.
std::vector<std::uint8_t> Repack(const std::vector<std::uint8_t>& archive,
                                 const std::string& name, const std::vector<std::uint8_t>& data) {
  ZipPackage in;
  std::vector<std::uint8_t> none;
  if (!in.Open(archive.data(), archive.size())) return none;
  ZipPackage out;
  for (const auto& [entryName, part] : in.Entries()) {
    std::vector<std::uint8_t> bytes;
    if (entryName == name) bytes = data;
    else if (part.ExtractData(bytes) != kZipOk) return none;
    static const std::uint8_t kNothing = 0;  // a non-null source for empty entries
    Part p;
    if (!p.SetNameUtf8(entryName) ||
        p.SetData(bytes.empty() ? &kNothing : bytes.data(), bytes.size()) != kZipOk) {
      return none;
    }
    out.AddPart(std::move(p));
  }
  std::vector<std::uint8_t> result(static_cast<std::size_t>(out.ComputeArchiveSize()));
  if (result.empty() || out.Write(result.data(), result.size()) != kZipOk) return none;
  return result;
}

struct Outcome {
  std::uint16_t code = 0xFFFF;
  bool handedOver = false;
};

// Checks one exported package call on an imported block.
void ExportChecked(QZ_HGLOBAL block, const std::string& what) {
  QZ_HGLOBAL out = nullptr;
  std::uint32_t size = 0;
  const std::uint16_t rc = QZ_Export(block, QZ_INVALID_HANDLE, &out, nullptr, &size);
  EXPECT_TRUE(kCodes.count(rc)) << what << ": export code " << rc;
  if (rc == QZ_OK) {
    EXPECT_NE(out, nullptr) << what;
    EXPECT_GE(QZ_GlobalSize(out), size) << what;
  } else {
    EXPECT_EQ(out, nullptr) << what << ": failed export handed a block over";
  }
  if (out != nullptr) QZ_GlobalFree(out);
}

// Imports the bytes, alternately through a global block (the host's usual
// path) and from memory with the size in the settings record.
Outcome ImportChecked(const std::vector<std::uint8_t>& bytes, bool viaGlobal,
                      const std::string& what) {
  Outcome o;
  if (bytes.empty()) return o;
  const std::size_t liveBefore = plat::GlobalLiveCount();
  std::uint64_t io = hb::kHostVersion;
  HB_FILTER_SETTINGS settings{};
  settings.wVersion = hb::kHostVersion;
  settings.dwInputSize = static_cast<DWORD>(bytes.size());
  QZ_HGLOBAL input = nullptr;
  std::vector<std::uint8_t> exact;
  if (viaGlobal) {
    input = QZ_GlobalAlloc(QZ_GMEM_MOVEABLE, bytes.size());
    std::memcpy(QZ_GlobalLock(input), bytes.data(), bytes.size());
    QZ_GlobalUnlock(input);
  } else {
    exact = bytes;
  }
  o.code = QZ_Import(input, QZ_INVALID_HANDLE, viaGlobal ? nullptr : exact.data(), &io,
                     viaGlobal ? nullptr : &settings, nullptr);
  EXPECT_TRUE(kCodes.count(o.code)) << what << ": import code " << o.code;
  QZ_HGLOBAL block = reinterpret_cast<QZ_HGLOBAL>(static_cast<std::uintptr_t>(io));
  if (o.code == QZ_OK) {
    o.handedOver = block != nullptr;
    EXPECT_TRUE(o.handedOver) << what << ": success without a block";
    if (block != nullptr) ExportChecked(block, what);
  } else {
    EXPECT_EQ(block, nullptr) << what << ": failed import handed a block over";
  }
  if (block != nullptr) QZ_GlobalFree(block);
  for (ULONGLONG h : {settings.hTitle, settings.hDocInfo, settings.hUserProperties}) {
    if (h != 0) QZ_GlobalFree(reinterpret_cast<QZ_HGLOBAL>(static_cast<std::uintptr_t>(h)));
  }
  if (input != nullptr) QZ_GlobalFree(input);
  EXPECT_EQ(plat::GlobalLiveCount(), liveBefore) << what << ": global blocks left behind";
  return o;
}

class DamagedCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    files_ = CorpusPackages();
    if (files_.empty()) GTEST_SKIP() << "no corpus at " << QZ_CORPUS_DIR;
  }
  std::vector<std::filesystem::path> files_;
};

TEST_F(DamagedCorpus, IntactPackagesReturnACode) {
  for (const auto& f : files_) {
    const auto bytes = ReadFile(f);
    ImportChecked(bytes, true, f.filename().string());
    ImportChecked(bytes, false, f.filename().string() + " (memory)");
  }
}

TEST_F(DamagedCorpus, TruncatedPackages) {
  std::mt19937 gen(11);
  for (const auto& f : files_) {
    const auto bytes = ReadFile(f);
    const std::size_t n = bytes.size();
    std::vector<std::size_t> cuts = {1, 4, 30, n / 2, n - 1, n - 22, n - 23, n - 46};
    while (cuts.size() < static_cast<std::size_t>(kCuts)) cuts.push_back(gen() % n);
    int i = 0;
    for (std::size_t cut : cuts) {
      if (cut == 0 || cut >= n) continue;
      const std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + cut);
      ImportChecked(part, ++i % 2 == 0, f.filename().string() + " cut at " + std::to_string(cut));
    }
  }
}

TEST_F(DamagedCorpus, FlippedArchiveBytes) {
  std::mt19937 gen(12);
  for (const auto& f : files_) {
    const auto bytes = ReadFile(f);
    for (int i = 0; i < kArchiveFlips; ++i) {
      auto damaged = bytes;
      // Half the flips in the directory and end record at the archive's tail,
      // where one byte changes offsets, sizes and counts.
      const std::size_t tail = std::min<std::size_t>(damaged.size(), 512);
      const std::size_t at = i % 2 ? damaged.size() - 1 - gen() % tail : gen() % damaged.size();
      const std::uint8_t mask = static_cast<std::uint8_t>(1 + gen() % 255);
      damaged[at] ^= mask;
      ImportChecked(damaged, i % 2 == 0,
                    f.filename().string() + " byte " + std::to_string(at) + " ^ " +
                        std::to_string(mask));
    }
  }
}

TEST_F(DamagedCorpus, FlippedMainDocumentBytes) {
  std::mt19937 gen(13);
  const std::string name = "word/document.xml";
  for (const auto& f : files_) {
    const auto bytes = ReadFile(f);
    ZipPackage zip;
    Part part;
    std::vector<std::uint8_t> xml;
    if (!zip.Open(bytes.data(), bytes.size()) || !zip.FindPartUtf8(name, part) ||
        part.ExtractData(xml) != kZipOk || xml.empty()) {
      continue;  // packages with another main part are covered by the other sweeps
    }
    static const char kTroubles[] = "<>&;\"'/=:#x0 \xC3\xFF";
    for (int i = 0; i < kPartFlips; ++i) {
      auto damaged = xml;
      const int count = 1 + i % 3;
      std::string where;
      for (int k = 0; k < count; ++k) {
        const std::size_t at = gen() % damaged.size();
        // Markup characters as often as random bytes.
        damaged[at] = gen() % 2 ? static_cast<std::uint8_t>(kTroubles[gen() % (sizeof kTroubles - 1)])
                                : static_cast<std::uint8_t>(damaged[at] ^ (1 + gen() % 255));
        where += " " + std::to_string(at);
      }
      const auto repacked = Repack(bytes, name, damaged);
      ASSERT_FALSE(repacked.empty()) << f;
      ImportChecked(repacked, i % 2 == 0, f.filename().string() + " document.xml at" + where);
    }
  }
}

}  // namespace
