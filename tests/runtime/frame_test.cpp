/*
 * Exercises flt::RunConversion, which constructs the given type, calls its Run and turns an
 * escaping exception into a numeric code, with 0 for success. One test type throws what its kind
 * number selects, another throws while it is being built. The tests then compare the COM
 * initialise depth, or a count of live members, with its expected value, since unwinding must undo
 * both.
 */
#include <gtest/gtest.h>

#include <new>

#include "platform/com.h"
#include "runtime/frame.h"

namespace {

struct Throws {
  explicit Throws(int k) : kind(k) {}
  void Run() {
    switch (kind) {
      case 0: return;
      case 1: ThrowFilterError(2);
      case 2: throw std::bad_alloc();
      case 3: throw plat::HResultError(E_OUTOFMEMORY);
      case 4: throw plat::HResultError(E_FAIL);
      case 5: throw 42;
      // The second argument is a fallback code: E_FAIL with 5 gives 5, but an out-of-memory
      // HRESULT gives 3 in spite of its 9.
      case 6: ThrowHResultError(E_OUTOFMEMORY, 9);
      case 7: ThrowHResultError(STG_E_FILEALREADYEXISTS, 9);
      case 8: ThrowHResultError(E_FAIL, 5);
      case 9: ThrowHResultError(STG_E_INSUFFICIENTMEMORY, 9);
    }
  }
  int kind;
};

TEST(ConversionFrame, MapsWhatWasThrown) {
  const struct { int kind; std::uint16_t code; } cases[] = {
      {0, 0}, {1, 2}, {2, 3}, {3, 3}, {4, 9}, {5, 9}, {6, 3}, {7, 1}, {8, 5}, {9, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(flt::RunConversion<Throws>(c.kind), c.code) << "kind " << c.kind;
    EXPECT_EQ(plat::CoInitializeDepth(), 0) << "COM left unbalanced, kind " << c.kind;
  }
}

struct CtorThrows {
  static inline int live = 0;
  struct Member {
    Member() { ++live; }
    ~Member() { --live; }
  } member;
  // The member is already built here, so unwinding must destroy it although ~CtorThrows does not
  // run.
  CtorThrows() { ThrowFilterError(4); }
  void Run() {}
};

TEST(ConversionFrame, ThrowingConstructorGivesItsCodeAndLeaksNothing) {
  EXPECT_EQ(flt::RunConversion<CtorThrows>(), 4);
  EXPECT_EQ(CtorThrows::live, 0);
}

TEST(ConversionFrame, ComBracketBalancesAndToleratesFailure) {
  // Already initialised: S_FALSE, still balanced.
  ASSERT_EQ(plat::CoInitialize(nullptr), S_OK);
  EXPECT_EQ(flt::RunConversion<Throws>(0), 0);
  EXPECT_EQ(plat::CoInitializeDepth(), 1);
  plat::CoUninitialize();
  // Initialisation refused: the conversion still runs, nothing to balance.
  plat::CoForceNextInitializeResult(RPC_E_CHANGED_MODE);
  EXPECT_EQ(flt::RunConversion<Throws>(1), 2);
  EXPECT_EQ(plat::CoInitializeDepth(), 0);
}

}  // namespace
