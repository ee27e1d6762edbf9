#include "common/save_data.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <vector>

#include "common/checked_at.h"
#include "record_bytes.h"
#include "common/record_test_env.h"
#include "test_util.h"

namespace {

using q4test::ReadFile;
using q4test::RecordBytes;
using q4test::RecordTestEnv;
using q4test::WriteFile;

struct TwoInts : cSaveData {
  int32_t m_a = 1;
  int32_t m_b = 0;
  TwoInts() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override {
    PushInt32Field(this, &m_a);
    PushInt32Field(this, &m_b);
  }
};

// A record whose layout changed: a value and a string dropped in 750 (still
// read from older files and discarded), a member and a string added in 800.
struct Versioned : cSaveData {
  int32_t m_a = 0;
  int16_t m_added[2] = {};
  double m_d = 0;
  char m_name[6] = {};
  int8_t m_flag = 0;
  std::string m_s;
  std::string m_t;
  int32_t m_unstored = 0;
  Versioned() { Register(g_DataVersion); }
  void RegisterFields(int32_t version) override {
    PushInt32Field(this, &m_a);
    if (version < 750) PushInt32Field(this, nullptr);
    if (version >= 800) PushInt16Field(this, m_added, 2);
    PushDoubleField(this, &m_d);
    PushInt8Field(this, m_name, 6);
    PushInt8Field(this, &m_flag);
    PushStringField(this, &m_s);
    if (version < 750) PushStringField(this, nullptr);
    if (version >= 800) PushStringField(this, &m_t);
  }
};

struct OneString : cSaveData {
  std::string m_s;
  OneString() { Register(g_DataVersion); }
  void RegisterFields(int32_t) override { PushStringField(this, &m_s); }
};

// The 833 layout of Versioned with the values used below.
RecordBytes Versioned833(int32_t a, int16_t x, int16_t y, double d, const std::string& s, const std::string& t) {
  RecordBytes b;
  b.I32(833).I32(5).I32(a).I16(x).I16(y).F64(d).Bytes(std::string("name\0\0", 6)).I8(7);
  b.I32(2).Str(s).Str(t);
  return b;
}

std::string SaveToBytes(cSaveData& record) {
  EXPECT_TRUE(record.SaveFile("rec.dat"));
  return ReadFile("rec.dat");
}

bool LoadFromBytes(cSaveData& record, const std::string& bytes) {
  WriteFile(std::filesystem::current_path() / "rec.dat", bytes);
  return record.LoadFile("rec.dat");
}

TEST(common_SaveData, TwentyByteExampleBothWays) {
  RecordTestEnv env;
  const std::string expected("\x41\x03\x00\x00\x02\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 20);
  TwoInts saved;
  EXPECT_EQ(SaveToBytes(saved), expected);

  TwoInts loaded;
  loaded.m_a = 55;
  loaded.m_b = 66;
  g_ReadVersion = 0;
  ASSERT_TRUE(LoadFromBytes(loaded, expected));
  EXPECT_EQ(loaded.m_a, 1);
  EXPECT_EQ(loaded.m_b, 0);
  EXPECT_EQ(g_ReadVersion.load(), 833);
  EXPECT_EQ(env.TakeCloses(), 0);
}

TEST(common_SaveData, HeaderVersionsRefusedOrAccepted) {
  RecordTestEnv env;
  struct Case {
    const char* name;
    std::string bytes;
    bool accepted;
    int32_t newer;  // g_bNewerFile afterwards
  };
  const std::string body = RecordBytes().I32(2).I32(9).I32(8).I32(0);
  const Case cases[] = {
      {"834", RecordBytes().I32(834).Bytes(body), false, 1},
      {"-1", RecordBytes().U32(0xFFFFFFFFu).Bytes(body), false, 1},
      {"0x80000000", RecordBytes().U32(0x80000000u).Bytes(body), false, 1},
      {"833", RecordBytes().I32(833).Bytes(body), true, 0},
      {"700", RecordBytes().I32(700).Bytes(body), true, 0},
      {"0", RecordBytes().I32(0).Bytes(body), true, 0},
      {"empty file", "", false, 0},
      {"3-byte header", std::string("\x41\x03\x00", 3), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_bNewerFile = c.newer ? 0 : 1;  // the opposite, to see it change
    TwoInts r;
    r.m_a = 5;
    r.m_b = 6;
    EXPECT_EQ(LoadFromBytes(r, c.bytes), c.accepted);
    EXPECT_EQ(g_bNewerFile.load(), c.newer);
    if (c.accepted) {
      EXPECT_EQ(r.m_a, 9);
      EXPECT_EQ(r.m_b, 8);
    } else {
      EXPECT_EQ(r.m_a, 5);
      EXPECT_EQ(r.m_b, 6);
    }
    // Closed: the file can be removed and written again at once.
    EXPECT_TRUE(std::filesystem::remove("rec.dat"));
  }
  // A missing file is a failure and leaves the flag alone.
  g_bNewerFile = 1;
  TwoInts r;
  EXPECT_FALSE(r.LoadFile("missing.dat"));
  EXPECT_EQ(g_bNewerFile.load(), 1);
  EXPECT_EQ(OpenDataFileRead("missing.dat"), nullptr);
  g_bNewerFile = 0;
}

TEST(common_SaveData, OlderFileUpgradesFieldByField) {
  RecordTestEnv env;
  // Version 700: a, the value dropped in 750, d, name, flag; one string.
  RecordBytes v700;
  v700.I32(700).I32(5).I32(-3).I32(0x12345678).F64(2.5).Bytes(std::string("name\0\0", 6)).I8(7);
  v700.I32(2).Str("old").Str("dropped");

  Versioned r;
  r.m_added[0] = 11;
  r.m_added[1] = -12;
  r.m_t = "kept";
  r.m_unstored = 99;
  ASSERT_TRUE(LoadFromBytes(r, v700));
  EXPECT_EQ(g_ReadVersion.load(), 700);
  EXPECT_EQ(r.m_a, -3);
  EXPECT_EQ(r.m_d, 2.5);  // the discarded value kept the later fields in step
  EXPECT_STREQ(r.m_name, "name");
  EXPECT_EQ(r.m_flag, 7);
  EXPECT_EQ(r.m_s, "old");
  EXPECT_EQ(r.m_added[0], 11);  // not in the file: unchanged
  EXPECT_EQ(r.m_added[1], -12);
  EXPECT_EQ(r.m_t, "kept");
  EXPECT_EQ(r.m_unstored, 99);
  // Registered for the current version afterwards.
  EXPECT_EQ(r.m_vField.size(), 5u);
  EXPECT_EQ(r.m_vString.size(), 2u);
  for (const FieldEntry& e : r.m_vField) EXPECT_NE(e.pointer, nullptr);

  EXPECT_EQ(SaveToBytes(r), Versioned833(-3, 11, -12, 2.5, "old", "kept").str());
}

TEST(common_SaveData, CurrentLayoutLoadsAndSavesExactly) {
  RecordTestEnv env;
  const std::string bytes = Versioned833(40000, -1, 2, -0.125, "abc", "");
  Versioned r;
  ASSERT_TRUE(LoadFromBytes(r, bytes));
  EXPECT_EQ(r.m_a, 40000);
  EXPECT_EQ(r.m_added[0], -1);
  EXPECT_EQ(r.m_added[1], 2);
  EXPECT_EQ(r.m_d, -0.125);
  EXPECT_EQ(r.m_s, "abc");
  EXPECT_EQ(r.m_t, "");
  EXPECT_EQ(SaveToBytes(r), bytes);
}

TEST(common_SaveData, StoredStrings) {
  RecordTestEnv env;
  struct Case {
    std::string member;
    std::string stored;  // the string part: count, then the string
  };
  const Case cases[] = {
      {"", RecordBytes().I32(1).I32(1)},
      {"abc", RecordBytes().I32(1).I32(4).Bytes(std::string("abc\0", 4))},
      {"表示", RecordBytes().I32(1).I32(5).Bytes("表示").I8(0)},  // CP932 bytes, counted as bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    OneString r;
    r.m_s = c.member;
    const std::string expected = RecordBytes().I32(833).I32(0).Bytes(c.stored);
    EXPECT_EQ(SaveToBytes(r), expected);
    OneString back;
    back.m_s = "before";
    ASSERT_TRUE(LoadFromBytes(back, expected));
    EXPECT_EQ(back.m_s, c.member);
  }
}

TEST(common_SaveData, SaveCutsAStringAtItsFirstNul) {
  RecordTestEnv env;
  OneString r;
  r.m_s = std::string("ab\0cd", 5);
  EXPECT_EQ(SaveToBytes(r), RecordBytes().I32(833).I32(0).I32(1).Str("ab").str());
  EXPECT_EQ(r.m_s, "ab");  // the member itself was cut
}

TEST(common_SaveData, LoadTakesTextUpToItsFirstNul) {
  RecordTestEnv env;
  OneString r;
  // L = 6 bytes: "ab", NUL, "cd", NUL. The text ends at the first NUL and
  // the whole six bytes are consumed.
  std::string bytes = RecordBytes().I32(833).I32(0).I32(1).I32(6).Bytes(std::string("ab\0cd\0", 6));
  ASSERT_TRUE(LoadFromBytes(r, bytes));
  EXPECT_EQ(r.m_s, "ab");
  // No NUL within the L bytes: the text is the L bytes, nothing beyond.
  bytes = RecordBytes().I32(833).I32(0).I32(1).I32(3).Bytes("xyz");
  ASSERT_TRUE(LoadFromBytes(r, bytes));
  EXPECT_EQ(r.m_s, "xyz");
}

TEST(common_SaveData, CarriageReturnsStrippedWhileFlagSet) {
  RecordTestEnv env;
  struct Case {
    std::string stored;
    int32_t strip;
    std::string loaded;
  };
  const Case cases[] = {
      {"x\r\ny", 1, "x\ny"},
      {"\r\r\n", 1, "\n"},
      {"\r", 1, ""},
      {"x\r\ny", 0, "x\r\ny"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loaded);
    g_bStripCR = c.strip;
    OneString r;
    ASSERT_TRUE(LoadFromBytes(r, RecordBytes().I32(833).I32(0).I32(1).Str(c.stored)));
    EXPECT_EQ(r.m_s, c.loaded);
  }
  g_bStripCR = 1;

  // StripCR on its own, on records copied into a growing vector.
  g_bStripCR = 0;
  std::vector<OneString> records(1);
  records[0].m_s = "a\r\nb";
  for (int i = 0; i < 20; ++i) {  // grows several times
    records.emplace_back();
    records.back().m_s = "c\rd";
  }
  g_bStripCR = 1;
  for (OneString& r : records) r.StripCR();
  EXPECT_EQ(records[0].m_s, "a\nb");
  EXPECT_EQ(records[20].m_s, "cd");
}

TEST(common_SaveData, EmptyNameOpensErr) {
  RecordTestEnv env;
  WriteFile(env.dir().path() / "err", RecordBytes().I32(833).I32(2).I32(31).I32(32).I32(0));
  for (const char* name : {"", static_cast<const char*>(nullptr)}) {
    TwoInts r;
    ASSERT_TRUE(r.LoadFile(name));
    EXPECT_EQ(r.m_a, 31);
    EXPECT_EQ(r.m_b, 32);
  }
}

TEST(common_SaveData, ClearTouchesOnlyRegisteredMembers) {
  Versioned r;
  r.m_a = 1;
  r.m_added[1] = 2;
  r.m_d = 3;
  std::memcpy(r.m_name, "abcde", 6);
  r.m_flag = 4;
  r.m_s = "s";
  r.m_t = "t";
  r.m_unstored = 5;
  r.Clear();
  EXPECT_EQ(r.m_a, 0);
  EXPECT_EQ(r.m_added[0], 0);
  EXPECT_EQ(r.m_added[1], 0);
  EXPECT_EQ(r.m_d, 0.0);
  EXPECT_EQ(std::string(r.m_name, 6), std::string(6, '\0'));
  EXPECT_EQ(r.m_flag, 0);
  EXPECT_EQ(r.m_s, "");
  EXPECT_EQ(r.m_t, "");
  EXPECT_EQ(r.m_unstored, 5);
}

TEST(common_SaveData, AssignmentAndCopiesLeaveRecordsIndependent) {
  Versioned b;
  b.m_a = 7;
  b.m_s = "from b";
  Versioned a;
  a = b;
  EXPECT_EQ(a.m_a, 7);
  EXPECT_EQ(a.m_s, "from b");
  // a's registration names a's own members.
  ASSERT_EQ(a.m_vField.size(), 5u);
  for (const FieldEntry& e : a.m_vField) EXPECT_EQ(e.owner, &a);
  EXPECT_EQ(a.m_vField[0].pointer, &a.m_a);
  *static_cast<int32_t*>(a.m_vField[0].pointer) = 8;
  *a.m_vString[0].pointer = "written through a";
  EXPECT_EQ(b.m_a, 7);
  EXPECT_EQ(b.m_s, "from b");
  EXPECT_EQ(a.m_a, 8);

  // A copy made by construction does not name the source's members either.
  Versioned c(b);
  EXPECT_EQ(c.m_a, 7);
  c.Clear();
  EXPECT_EQ(c.m_a, 0);
  EXPECT_EQ(b.m_a, 7);
  EXPECT_EQ(b.m_s, "from b");

  // CopyFrom copies registered values only.
  Versioned d;
  b.m_unstored = 42;
  b.m_added[0] = 9;
  d.CopyFrom(b);
  EXPECT_EQ(d.m_a, 7);
  EXPECT_EQ(d.m_added[0], 9);
  EXPECT_EQ(d.m_s, "from b");
  EXPECT_EQ(d.m_unstored, 0);
  d.m_s = "d";
  EXPECT_EQ(b.m_s, "from b");

  // Assigned from a registered record, or from a copy that has not registered
  // yet: either way the target names its own members, and the source is left
  // as it was.
  for (bool fresh : {false, true}) {
    SCOPED_TRACE(fresh ? "fresh copy" : "registered");
    Versioned source(b);
    if (!fresh) source.Register(g_DataVersion);
    Versioned e;
    e = source;
    EXPECT_EQ(e.m_a, 7);
    ASSERT_EQ(e.m_vField.size(), 5u);
    EXPECT_EQ(e.m_vField[2].pointer, &e.m_d);
    EXPECT_EQ(e.m_vField[2].width, 8);
    ASSERT_EQ(e.m_vString.size(), 2u);
    EXPECT_EQ(e.m_vString[1].pointer, &e.m_t);
    for (const StringFieldEntry& entry : e.m_vString) EXPECT_EQ(entry.owner, &e);
    EXPECT_EQ(source.m_vField.empty(), fresh);
  }
}

// A registration entry moved from one record to another names the same member
// of the other; a discarded value (null) stays discarded.
TEST(common_SaveData, RebasedEntriesNameTheSameMemberOfTheirOwner) {
  Versioned from, to;
  FieldEntry moved{&to, nullptr, 0, 0};
  RebaseFieldEntry(moved, FieldEntry{&from, from.m_added, 2, 2});
  EXPECT_EQ(moved.owner, &to);
  EXPECT_EQ(moved.pointer, to.m_added);
  EXPECT_EQ(moved.count, 2);
  EXPECT_EQ(moved.width, 2);
  RebaseFieldEntry(moved, FieldEntry{&from, nullptr, 1, 4});
  EXPECT_EQ(moved.pointer, nullptr);
  EXPECT_EQ(moved.width, 4);

  StringFieldEntry text{&to, nullptr};
  EXPECT_EQ(RebaseStringFieldEntry(text, StringFieldEntry{&from, &from.m_t}).pointer, &to.m_t);
  EXPECT_EQ(text.owner, &to);
}

// An array of strings registered at once is stored as that many strings.
TEST(common_SaveData, ConsecutiveStringsAreStoredOneByOne) {
  RecordTestEnv env;
  struct Names : cSaveData {
    int8_t m_n = 3;
    std::string m_names[3];
    Names() { Register(g_DataVersion); }
    void RegisterFields(int32_t) override {
      PushInt8Field(this, &m_n);
      PushStringFields(this, m_names, 3);
    }
  };
  Names saved;
  saved.m_names[0] = "ab";
  saved.m_names[2] = "c";
  // One int8 field, then three strings: "ab", "" and "c".
  const std::string bytes = RecordBytes()
                                .I32(833).I32(1).I8(3)
                                .I32(3)
                                .I32(3).Bytes(std::string("ab\0", 3))
                                .I32(1)
                                .I32(2).Bytes(std::string("c\0", 2));
  EXPECT_EQ(SaveToBytes(saved), bytes);

  Names loaded;
  loaded.m_names[1] = "old";
  ASSERT_TRUE(LoadFromBytes(loaded, bytes));
  EXPECT_EQ(loaded.m_names[0], "ab");
  EXPECT_EQ(loaded.m_names[1], "");
  EXPECT_EQ(loaded.m_names[2], "c");
  EXPECT_EQ(env.TakeCloses(), 0);
}

TEST(common_SaveData, RegistrationListOperations) {
  TwoInts r;
  std::vector<FieldEntry>& list = r.m_vField;
  ASSERT_EQ(list.size(), 2u);
  int16_t extra = 0;
  // Inserting in the middle returns the new entry's place; the others keep
  // naming their members.
  EXPECT_EQ(PushField(list, 1, FieldEntry{&r, &extra, 1, 2}), 1u);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].pointer, &r.m_a);
  EXPECT_EQ(list[1].pointer, &extra);
  EXPECT_EQ(list[2].pointer, &r.m_b);
  EraseFields(list, 0, 2);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].pointer, &r.m_b);
  EXPECT_EQ(list[0].owner, &r);
  ResizeFields(list, 3, FieldEntry{&r, &r.m_a, 1, 4});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].pointer, &r.m_a);
  ResizeFields(list, 1, FieldEntry{});
  EXPECT_EQ(list.size(), 1u);

  std::string s1, s2;
  std::vector<StringFieldEntry>& strings = r.m_vString;
  EXPECT_EQ(PushStringField(strings, 0, StringFieldEntry{&r, &s1}), 0u);
  EXPECT_EQ(PushStringField(strings, 0, StringFieldEntry{&r, &s2}), 0u);
  EXPECT_EQ(strings[1].pointer, &s1);
  EraseStringFields(strings, 0, 1);
  ASSERT_EQ(strings.size(), 1u);
  EXPECT_EQ(strings[0].pointer, &s1);
  ResizeStringFields(strings, 0, StringFieldEntry{});
  EXPECT_TRUE(strings.empty());

  // Every walk registers afresh, whatever the lists held.
  r.m_a = 4;
  r.Clear();
  EXPECT_EQ(r.m_a, 0);
  EXPECT_EQ(r.m_vField.size(), 2u);

  // Emptying a list keeps its storage for the next registration.
  const size_t capacity = r.m_vField.capacity();
  r.ClearFields();
  r.ClearStringFields();
  EXPECT_TRUE(r.m_vField.empty());
  EXPECT_TRUE(r.m_vString.empty());
  EXPECT_EQ(r.m_vField.capacity(), capacity);
}

TEST(common_SaveData, FewerFieldsInFileKeepTheRest) {
  RecordTestEnv env;
  TwoInts r;
  r.m_a = 5;
  r.m_b = 6;
  ASSERT_TRUE(LoadFromBytes(r, RecordBytes().I32(833).I32(1).I32(-9).I32(0)));
  EXPECT_EQ(r.m_a, -9);
  EXPECT_EQ(r.m_b, 6);
  EXPECT_EQ(env.TakeCloses(), 0);
}

TEST(common_SaveData, SurplusFieldsReportedAndSkipped) {
  RecordTestEnv env;
  struct WithString : TwoInts {
    std::string m_s;
    void RegisterFields(int32_t version) override {
      TwoInts::RegisterFields(version);
      PushStringField(this, &m_s);
    }
  };
  WithString r;
  // Three fields for a record that stores two: the third is passed over and
  // the strings after it still read in step.
  ASSERT_TRUE(LoadFromBytes(r, RecordBytes().I32(833).I32(3).I32(10).I32(20).I32(777).I32(1).Str("after")));
  EXPECT_EQ(r.m_a, 10);  // not overwritten by the surplus field
  EXPECT_EQ(r.m_b, 20);
  EXPECT_EQ(r.m_s, "after");
  const std::string report = "err V[2] ( 2 , " + std::to_string(sizeof(FieldEntry)) + " )\r\n";
  EXPECT_EQ(env.Log(), report + "異常終了 : " + report);
  EXPECT_EQ(env.Trace(), report);
  EXPECT_EQ(env.TakeCloses(), 1);

  // Surplus strings the same way.
  TwoInts noStrings;
  ASSERT_TRUE(LoadFromBytes(noStrings, RecordBytes().I32(833).I32(2).I32(1).I32(2).I32(2).Str("x").Str("")));
  EXPECT_EQ(noStrings.m_a, 1);
  EXPECT_EQ(noStrings.m_b, 2);
  EXPECT_NE(env.Log().find("err V[0] ( 0 , " + std::to_string(sizeof(StringFieldEntry)) + " )"),
            std::string::npos);
  EXPECT_EQ(env.TakeCloses(), 1);
}

TEST(common_SaveData, TruncatedFileRefusedAtEveryCut) {
  RecordTestEnv env;
  const std::string whole = Versioned833(1, 2, 3, 4.0, "abc", "de");
  for (size_t cut = 4; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    Versioned r;
    EXPECT_FALSE(LoadFromBytes(r, whole.substr(0, cut)));
  }
  // The log says which file.
  EXPECT_NE(env.Log().find("rec.dat"), std::string::npos);
  Versioned r;
  EXPECT_TRUE(LoadFromBytes(r, whole));
}

TEST(common_SaveData, HostileCountsAndLengthsRefusedWithoutAllocating) {
  RecordTestEnv env;
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"field count 0x7FFFFFFF", RecordBytes().I32(833).I32(0x7FFFFFFF).I32(1).I32(2).I32(0)},
      {"negative field count", RecordBytes().I32(833).I32(-1).I32(0)},
      {"string count 0x7FFFFFFF", RecordBytes().I32(833).I32(0).I32(0x7FFFFFFF).Str("a")},
      {"negative string count", RecordBytes().I32(833).I32(0).I32(-2)},
      {"string length 0x7FFFFFFF", RecordBytes().I32(833).I32(0).I32(1).I32(0x7FFFFFFF).Bytes("abc")},
      {"string length beyond the end", RecordBytes().I32(833).I32(0).I32(1).I32(5).Bytes("abc")},
      {"string length 0", RecordBytes().I32(833).I32(0).I32(1).I32(0)},
      {"string length -5", RecordBytes().I32(833).I32(0).I32(1).I32(-5).Bytes("abcdef")},
  };
  struct rusage before;
  getrusage(RUSAGE_SELF, &before);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneString r;
    r.m_s = "unchanged";
    EXPECT_FALSE(LoadFromBytes(r, c.bytes));
    EXPECT_EQ(r.m_s, "unchanged");
  }
  struct rusage after;
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);  // kilobytes: nothing near 2 GB was touched
}

TEST(common_SaveData, FieldsOfARecordThatStoresNoneAreRefused) {
  RecordTestEnv env;
  struct Nothing : cSaveData {};
  Nothing r;
  EXPECT_FALSE(LoadFromBytes(r, RecordBytes().I32(833).I32(1).I32(5).I32(0)));
  EXPECT_NE(env.Log().find("err V[0] ( 0 , "), std::string::npos);
  EXPECT_EQ(env.TakeCloses(), 1);
  // With no fields in the file it is an ordinary empty body.
  EXPECT_TRUE(LoadFromBytes(r, RecordBytes().I32(833).I32(0).I32(0)));
}

TEST(common_SaveData, SeveralRecordsInOneFileShareItsVersion) {
  RecordTestEnv env;
  RecordBytes bytes;
  bytes.I32(700);
  bytes.I32(5).I32(1).I32(0).F64(1.0).Bytes(std::string(6, 'n')).I8(1).I32(2).Str("one").Str("");
  bytes.I32(5).I32(2).I32(0).F64(2.0).Bytes(std::string(6, 'm')).I8(2).I32(2).Str("two").Str("x");
  WriteFile(env.dir().path() / "list.dat", bytes);
  cDataFile* file = OpenDataFileRead("list.dat");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Version(), 700);
  Versioned first, second;
  first.Load(file);
  second.Load(file);
  EXPECT_EQ(file->Remaining(), 0u);
  EXPECT_TRUE(CloseDataFile(file));
  EXPECT_EQ(first.m_s, "one");
  EXPECT_EQ(second.m_a, 2);
  EXPECT_EQ(second.m_d, 2.0);
  EXPECT_EQ(second.m_s, "two");
}

TEST(common_SaveData, CountCheckForContinuations) {
  RecordTestEnv env;
  cDataFile* file = OpenDataBytesRead(RecordBytes().I32(833).I32(3).Bytes(std::string(24, 'x')), "cont.dat");
  ASSERT_NE(file, nullptr);
  int32_t count = 0;
  ASSERT_TRUE(file->ReadInt32(count));
  EXPECT_TRUE(file->CheckCount(count, 8, "list"));  // 3 x 8 = 24 bytes left
  EXPECT_FALSE(file->CheckCount(count, 9, "list"));
  EXPECT_TRUE(file->Damaged());
  EXPECT_FALSE(CloseDataFile(file));
  EXPECT_NE(env.Log().find("cont.dat ( list )"), std::string::npos);
}

TEST(common_SaveData, FailedSaveKeepsTheOldFile) {
  RecordTestEnv env;
  const std::string old = "previous contents, kept";
  WriteFile(env.dir().path() / "rec.dat", old);

  // A write that the file system refuses (the file size limit stands for a
  // full disk): reported, and the old file is untouched.
  Versioned r;
  r.m_s = std::string(200, 's');
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool ok = r.SaveFile("rec.dat");
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ReadFile(env.dir().path() / "rec.dat"), old);
  EXPECT_NE(env.Log().find("rec.dat"), std::string::npos);
  // No temporary file is left behind.
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(env.dir().path()))
    entries += e.path().filename().string().rfind("rec.dat", 0) == 0;
  EXPECT_EQ(entries, 1);

  // A folder that does not exist: nothing can be made there.
  EXPECT_FALSE(r.SaveFile("nofolder\\rec.dat"));
  EXPECT_EQ(OpenDataFileWrite("nofolder\\rec.dat"), nullptr);

  // And a good save replaces the file whole.
  EXPECT_TRUE(r.SaveFile("rec.dat"));
  EXPECT_EQ(ReadFile(env.dir().path() / "rec.dat").size(), 4u + 4 + 4 + 4 + 8 + 6 + 1 + 4 + 4 + 201 + 4);
}

TEST(common_SaveData, SystemFormPathsWithFoldersAndCase) {
  RecordTestEnv env;
  std::filesystem::create_directory(env.dir().path() / "User_Data");
  TwoInts r;
  r.m_a = 3;
  ASSERT_TRUE(r.SaveFile("user_data\\Window.dat"));
  EXPECT_TRUE(std::filesystem::exists(env.dir().path() / "User_Data" / "Window.dat"));
  TwoInts back;
  ASSERT_TRUE(back.LoadFile("USER_DATA\\window.dat"));
  EXPECT_EQ(back.m_a, 3);
}

}  // namespace
