#include "common/checked_at.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <vector>

#include "app/main_window.h"
#include "common/record_test_env.h"

namespace {

using q4test::RecordTestEnv;

// Three int32_t fields make a 12-byte element, so the report's last number tells this instance
// from the 4-byte ones.
struct Twelve {
  int32_t a, b, c;
};

TEST(common_CheckedAt, BadVectorIndexReportsClosesAndGivesElementZero) {
  struct Case {
    int32_t index;
    size_t size;
    const char* report;
  };
  // A report reads "err V[index] ( size , element size )". The INT32_MIN row shows the index
  // printed as a signed 32-bit number, and an index equal to the size is refused too.
  const Case cases[] = {
      {-1, 10, "err V[-1] ( 10 , 4 )"},
      {5, 3, "err V[5] ( 3 , 4 )"},
      {3, 3, "err V[3] ( 3 , 4 )"},
      {INT32_MIN, 1, "err V[-2147483648] ( 1 , 4 )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    RecordTestEnv env;
    std::vector<int32_t> v(c.size);
    for (size_t i = 0; i < v.size(); ++i) v[i] = int32_t(100 + i);
    int32_t& got = CheckedAt(v, c.index);
    // A bad index hands back element zero, so the caller still holds a usable reference.
    EXPECT_EQ(&got, &v[0]);
    // The report, then (as the first failure) the line that the game ends by it.
    EXPECT_EQ(env.Log(), std::string(c.report) + "\r\n異常終了 : " + c.report + "\r\n");
    EXPECT_EQ(env.Trace(), std::string(c.report) + "\r\n");
    EXPECT_EQ(env.TakeCloses(), 1);
  }
}

TEST(common_CheckedAt, ElementSizeTellsInstancesApart) {
  RecordTestEnv env;
  std::vector<uint8_t> bytes(2);
  std::vector<Twelve> records(1);
  std::vector<double> doubles(4);
  CheckedAt(bytes, 2);
  CheckedAt(records, 7);
  const std::vector<double>& constView = doubles;
  EXPECT_EQ(&CheckedAt(constView, -3), &doubles[0]);
  // Only the first failure in one env adds the ending line; later ones log the report alone, yet
  // each asks for a close, giving three.
  EXPECT_EQ(env.Log(),
            "err V[2] ( 2 , 1 )\r\n異常終了 : err V[2] ( 2 , 1 )\r\nerr V[7] ( 1 , 12 )\r\nerr V[-3] ( 4 , 8 )\r\n");
  EXPECT_EQ(env.TakeCloses(), 3);
}

TEST(common_CheckedAt, EmptyVectorRaisesAfterReporting) {
  RecordTestEnv env;
  std::vector<int32_t> empty;
  // With no element zero to give, an empty vector reports and asks for a close, then raises.
  try {
    CheckedAt(empty, 0);
    FAIL() << "no error raised";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
  }
  EXPECT_EQ(env.Log(), "err V[0] ( 0 , 4 )\r\n異常終了 : err V[0] ( 0 , 4 )\r\n");
  EXPECT_EQ(env.TakeCloses(), 1);
}

TEST(common_CheckedAt, ValidIndexWritesNothing) {
  RecordTestEnv env;
  std::vector<int32_t> v{1, 2, 3};
  EXPECT_EQ(&CheckedAt(v, 2), &v[2]);
  CheckedAt(v, 0) = 9;
  EXPECT_EQ(v[0], 9);
  std::list<int32_t> l{4, 5, 6};
  EXPECT_EQ(CheckedListAt(l, 1), 5);
  EXPECT_EQ(&CheckedListAt(l, 2), &l.back());
  EXPECT_EQ(env.Log(), "");
  EXPECT_EQ(env.Trace(), "");
  EXPECT_EQ(env.TakeCloses(), 0);
}

TEST(common_CheckedAt, BadListIndexGivesTheOnePlaceholder) {
  RecordTestEnv env;
  std::list<int32_t> l{1, 2, 3};
  // A bad list index gives a static zeroed placeholder outside the list, shared by every list
  // failure of this element type.
  int32_t& first = CheckedListAt(l, 3);
  EXPECT_EQ(first, 0);
  for (int32_t& e : l) EXPECT_NE(&e, &first);
  first = 77;  // what a caller writes stays for the next failure
  std::list<int32_t> empty;
  int32_t& second = CheckedListAt(empty, 0);  // an empty list does not raise
  EXPECT_EQ(&second, &first);
  EXPECT_EQ(second, 77);
  EXPECT_EQ(env.Log(), "err L[3] ( 3 , 4 )\r\n異常終了 : err L[3] ( 3 , 4 )\r\nerr L[0] ( 0 , 4 )\r\n");
  EXPECT_EQ(env.Trace(), "err L[3] ( 3 , 4 )\r\nerr L[0] ( 0 , 4 )\r\n");
  EXPECT_EQ(env.TakeCloses(), 2);

  // Another element type has its own zeroed placeholder.
  std::list<Twelve> records;
  Twelve& t = CheckedListAt(records, -1);
  EXPECT_EQ(t.a + t.b + t.c, 0);
  EXPECT_NE(static_cast<void*>(&t), static_cast<void*>(&first));
  // Zeroes the shared placeholder again so later tests find it as a fresh failure would.
  first = 0;
}

TEST(common_CheckedAt, CloseRequestBeforeTheWindowExistsWaitsForIt) {
  RecordTestEnv env;
  // A close asked for while no main window is set is held, then posted as WM_CLOSE once
  // SetMainWindow names one.
  SetMainWindow(nullptr);
  std::vector<int32_t> v(1);
  CheckedAt(v, 1);
  HWND w = os::CreateMessageWindow();
  SetMainWindow(w);
  os::MSG msg;
  ASSERT_TRUE(os::PeekMessage(&msg, w, 0, 0, os::PM_REMOVE));
  EXPECT_EQ(msg.message, WM_CLOSE);
  SetMainWindow(nullptr);
  os::DestroyMessageWindow(w);
}

TEST(common_CheckedAt, FillVectorSetsEveryElement) {
  std::vector<int32_t> v(5, 1);
  FillVector(v, -4);
  EXPECT_EQ(v, std::vector<int32_t>(5, -4));
  std::vector<uint8_t> b(3);
  FillVector(b, 0xAB);
  EXPECT_EQ(b, std::vector<uint8_t>(3, 0xAB));
}

}  // namespace
