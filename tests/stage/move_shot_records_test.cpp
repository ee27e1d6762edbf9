#include "stage/move_shot_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <memory>

#include "global_guard.h"
#include "record_bytes.h"
#include "stage/flow_test_project.h"
#include "stage/shot_fields.h"
#include "test_util.h"

namespace {

using q4test::RecordBytes;

// The stored members in file order: type ('b' 8-bit, 'h' 16-bit, '3' three
// 16-bit elements, 'i' 32-bit, 'd' double), the first version that stores
// it (0: always) and the value of a new record.
struct Member {
  char type;
  int32_t from;
  double def;
};

const std::vector<Member> kMove = {
    {'b', 0, 0},   {'b', 0, 0},   {'h', 0, 0},   {'h', 0, 0},   {'b', 158, 1}, {'b', 0, 1},   {'b', 0, 1},
    {'h', 0, 0},   {'h', 0, 0},   {'h', 0, 0},   {'h', 0, 0},   {'b', 0, 0},   {'b', 0, 1},   {'b', 0, 0},
    {'b', 0, 0},   {'b', 0, 1},   {'b', 0, 0},   {'b', 0, 1},   {'b', 0, 0},   {'b', 162, 0}, {'b', 0, 0},
    {'h', 0, 10},  {'h', 0, 0},   {'h', 0, 0},   {'h', 0, 0},   {'b', 159, 0}, {'h', 0, 0},   {'h', 0, 0},
    {'b', 0, 0},   {'h', 0, 0},   {'d', 0, 1.0}, {'b', 162, 0}, {'b', 767, 0},
};

const std::vector<Member> kShot = {
    {'b', 0, 0},   {'b', 0, 0},   {'3', 0, 0},   {'b', 671, 0}, {'b', 0, 0},   {'b', 0, 0},   {'b', 767, 0},
    {'h', 0, 0},   {'h', 0, 0},   {'b', 158, 1}, {'h', 0, 0},   {'b', 0, 0},   {'b', 0, 0},   {'h', 0, 0},
    {'h', 0, 0},   {'h', 0, 0},   {'h', 0, 0},   {'b', 0, 1},   {'b', 0, 0},   {'h', 0, 0},   {'b', 0, 0},
    {'b', 0, 0},   {'b', 0, 1},   {'b', 0, 0},   {'b', 0, 0},   {'b', 0, 1},   {'b', 0, 0},   {'b', 0, 0},
    {'3', 0, 0},   {'b', 767, 0}, {'b', 211, 0}, {'h', 0, 0},   {'h', 0, 0},   {'b', 213, 0}, {'h', 213, 0},
    {'h', 213, 0}, {'h', 0, 0},   {'b', 0, 0},   {'h', 0, 0},   {'b', 0, 0},   {'b', 0, 0},   {'h', 0, 0},
    {'h', 0, 0},   {'b', 0, 0},   {'b', 0, 0},   {'b', 636, 0}, {'b', 0, 0},   {'b', 0, 0},   {'i', 0, 0},
    {'h', 0, 0},   {'b', 0, 0},   {'h', 0, 0},   {'b', 0, 0},   {'h', 0, 0},   {'b', 0, 0},   {'b', 0, 0},
    {'b', 197, 0}, {'b', 0, 0},   {'h', 0, 0},   {'b', 0, 0},   {'b', 0, 0},   {'b', 0, 0},   {'b', 762, 0},
    {'b', 762, 0},
};

// A distinct value for member k (1-based) of a written fixture.
double Written(const Member& m, int k) {
  switch (m.type) {
    case 'b': return 100 + k;  // 101..164: positive as a signed byte
    case 'h':
    case '3': return (k % 2 ? -1 : 1) * (1000 + 3 * k);
    case 'i': return 100000 + k;
    default: return 0.5 + k;
  }
}

// A record body (field count, fields, no strings) as a file of `version`
// stores it, member k taking value(k).
std::string Body(const std::vector<Member>& table, int32_t version, const std::function<double(int)>& value) {
  RecordBytes fields;
  int32_t count = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    const Member& m = table[i];
    if (version < m.from) continue;
    ++count;
    double v = value(int(i + 1));
    switch (m.type) {
      case 'b': fields.I8(int8_t(uint8_t(int32_t(v)))); break;
      case 'h': fields.I16(int16_t(v)); break;
      case '3': {  // written values differ per element; a zero (a default) is zero throughout
        int16_t step = v == 0 ? 0 : 1;
        fields.I16(int16_t(v)).I16(int16_t(v + step)).I16(int16_t(v + 2 * step));
        break;
      }
      case 'i': fields.I32(int32_t(v)); break;
      default: fields.F64(v); break;
    }
  }
  return RecordBytes().I32(count).Bytes(fields).I32(0);
}

template <class R>
std::string SaveBytes(R& record) {
  q4test::TempDir dir(true);
  EXPECT_TRUE(record.SaveFile("r.dat"));
  return q4test::ReadFile(dir.path() / "r.dat");
}

template <class R>
void LoadBytes(R& record, int32_t version, const std::string& body) {
  q4test::KeepRecordFiles keep;  // the version read is put back
  cDataFile* file = OpenDataBytesRead(RecordBytes().I32(version).Bytes(body), "r.dat");
  ASSERT_NE(file, nullptr);
  record.Load(file);
  EXPECT_EQ(file->Remaining(), 0u);
  EXPECT_TRUE(CloseDataFile(file));
}

// Loads a fixture of `version` written from the table and checks the whole
// record through the bytes it saves at 833: a member the file holds keeps the
// written value, one it lacks the new record's value, except where `changed`
// names what the upgrade of that version makes of it.
template <class R, class Create>
void CheckVersion(const std::vector<Member>& table, Create create, int32_t version,
                  const std::map<int, double>& changed) {
  SCOPED_TRACE(version);
  boost::shared_ptr<R> holder;
  create(holder);
  LoadBytes(*holder, version, Body(table, version, [&](int k) { return Written(table[k - 1], k); }));
  auto expected = [&](int k) {
    auto c = changed.find(k);
    if (c != changed.end()) return c->second;
    const Member& m = table[size_t(k - 1)];
    return version >= m.from ? Written(m, k) : m.def;
  };
  EXPECT_EQ(SaveBytes(*holder), RecordBytes().I32(833).Bytes(Body(table, 833, expected)).str());
}

TEST(stage_MoveShotRecords, NewRecordsHoldTheirDefaults) {
  boost::shared_ptr<cEdMove> move;
  CreateEdMove(move);
  ASSERT_TRUE(move);
  EXPECT_EQ(SaveBytes(*move),
            RecordBytes().I32(833).Bytes(Body(kMove, 833, [](int k) { return kMove[k - 1].def; })).str());
  // 33 entries, 53 bytes of fields.
  EXPECT_EQ(Body(kMove, 833, [](int) { return 0.0; }).size(), 4u + 53 + 4);

  boost::shared_ptr<cEdShot> shot;
  CreateEdShot(shot);
  EXPECT_EQ(SaveBytes(*shot),
            RecordBytes().I32(833).Bytes(Body(kShot, 833, [](int k) { return kShot[k - 1].def; })).str());

  // A holder that held a record gets a new one.
  boost::shared_ptr<cEdShot> old = shot;
  old->s5 = 9;
  CreateEdShot(shot);
  EXPECT_NE(shot.get(), old.get());
  EXPECT_EQ(shot->s5, 0);
}

TEST(stage_MoveShotRecords, MoveFixturesAcrossItsVersions) {
  struct Case {
    int32_t version;
    std::map<int, double> changed;
  };
  const Case cases[] = {
      {157, {{5, 0}}},  // m5 not stored yet: 0, though a new record has 1
      {158, {}},
      {161, {}},
      {162, {}},
      {766, {}},
      {767, {}},
      {833, {}},
  };
  for (const Case& c : cases) CheckVersion<cEdMove>(kMove, CreateEdMove, c.version, c.changed);
}

TEST(stage_MoveShotRecords, MoveAnimeSelectorBefore830) {
  struct Case {
    int32_t version;
    uint8_t stored;
    uint8_t loaded;
  };
  const Case cases[] = {{829, 1, 2}, {829, 0, 0}, {829, 3, 3}, {830, 1, 1}, {162, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version * 10 + c.stored);
    cEdMove r;
    LoadBytes(r, c.version, Body(kMove, c.version, [&](int k) { return k == 32 ? c.stored : 0.0; }));
    EXPECT_EQ(r.m32, c.loaded);
  }
}

TEST(stage_MoveShotRecords, ShotFixturesAcrossItsVersions) {
  // s56 is written as 156 and s45 as 145; s28 (128) is no sword type 4..7.
  struct Case {
    int32_t version;
    std::map<int, double> changed;
  };
  const Case cases[] = {
      {157, {{10, 0}, {57, 156}, {31, 0}, {46, 145}}},
      {158, {{57, 156}, {31, 0}, {46, 145}}},
      {196, {{57, 156}, {31, 0}, {46, 145}}},
      {197, {{31, 0}, {46, 145}}},
      {210, {{31, 0}, {46, 145}}},
      {211, {{31, 0}, {46, 145}}},  // stored, and still set from s28
      {212, {{46, 145}}},
      {213, {{46, 145}}},
      {635, {{46, 145}}},
      {636, {}},
      {670, {}},
      {671, {}},
      {761, {}},
      {762, {}},
      {766, {}},
      {767, {}},
      {833, {}},
  };
  for (const Case& c : cases) CheckVersion<cEdShot>(kShot, CreateEdShot, c.version, c.changed);
}

TEST(stage_MoveShotRecords, SwordSwitchFollowsSwordTypeBelow212) {
  struct Case {
    int32_t version;
    uint8_t s28;
    uint8_t s31;  // stored when the version has it
    uint8_t loaded;
  };
  const Case cases[] = {
      {210, 4, 0, 1}, {210, 7, 0, 1}, {210, 3, 0, 0}, {210, 8, 0, 0},
      {211, 5, 0, 1}, {211, 2, 1, 0}, {212, 5, 0, 0}, {212, 2, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " s28=" << int(c.s28));
    cEdShot r;
    LoadBytes(r, c.version, Body(kShot, c.version, [&](int k) {
                return k == 28 ? c.s28 : k == 31 ? c.s31 : k == 26 ? 1 : 0.0;
              }));
    EXPECT_EQ(r.s31, c.loaded);
  }
}

// Before 636 one switch let a vanishing shot pass through characters of
// both kinds; a record of 635 that sets it (byte 45) passes through block
// characters too, and a record of 636 keeps the two apart.
TEST(stage_MoveShotRecords, ThePassThroughSwitchSplitAt636) {
  struct Case {
    int32_t version;
    uint8_t s45, s46;  // s46 written when the version stores it
    uint8_t charas, blockCharas;
  } cases[] = {{635, 1, 0, 1, 1}, {635, 0, 0, 0, 0}, {636, 1, 0, 1, 0}, {636, 0, 1, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " " << int(c.s45) << int(c.s46));
    cEdShot r;
    LoadBytes(r, c.version, Body(kShot, c.version, [&](int k) {
                return k == 45 ? c.s45 : k == 46 ? c.s46 : k == 26 ? 1 : 0.0;
              }));
    EXPECT_EQ(ShotPassCharas(r), c.charas);
    EXPECT_EQ(ShotPassBlockCharas(r), c.blockCharas);
  }
}

TEST(stage_MoveShotRecords, ValidateKeepsCountAndEffectInRange) {
  struct Case {
    uint8_t s26;
    int16_t s52;
    uint8_t s26After;
    int16_t s52After;
  };
  const Case cases[] = {
      {0, 0, 1, 0}, {0xFF, 4, 1, 4}, {0x80, 5, 1, 0}, {0x7F, -1, 0x7F, 0}, {3, 6, 3, 0}, {1, 2, 1, 2},
  };
  auto project = std::make_unique<q4test::FakeFlowProject>(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.s26) << "," << c.s52);
    // On loading.
    cEdShot loaded;
    LoadBytes(loaded, 833, Body(kShot, 833, [&](int k) { return k == 26 ? c.s26 : k == 52 ? c.s52 : 0.0; }));
    EXPECT_EQ(loaded.s26, c.s26After);
    EXPECT_EQ(loaded.s52, c.s52After);
    // And before saving.
    cEdShot saved;
    saved.s26 = c.s26;
    saved.s52 = c.s52;
    std::string bytes = SaveBytes(saved);
    EXPECT_EQ(saved.s26, c.s26After);
    EXPECT_EQ(saved.s52, c.s52After);
  }
  // Without an Effect list to compare with, the index is kept.
  project.reset();
  cEdShot r;
  r.s26 = 0;
  r.s52 = 300;
  r.Validate();
  EXPECT_EQ(r.s26, 1);
  EXPECT_EQ(r.s52, 300);
}

TEST(stage_MoveShotRecords, MuzzleOffsets) {
  struct Case {
    int16_t base, step;
    uint8_t mirror;
    int32_t n, direction;
    double expected;
  };
  const Case cases[] = {
      {4, 2, 1, 3, 1, -10.0},
      {4, 2, 1, 3, 0, 10.0},
      {4, 2, 0, 3, 1, 10.0},
      {4, 2, 0, 3, 0, 10.0},
      {4, -3, 1, 2, 1, 2.0},
      {-5, 0, 1, 7, 2, -5.0},  // only direction 1 mirrors
      // 32-bit arithmetic that wraps: -32768 x 65536 - 1 and the negation of INT32_MIN.
      {-1, -32768, 0, 65536, 0, 2147483647.0},
      {0, -32768, 1, 65536, 1, -2147483648.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.base << "+" << c.step << "*" << c.n << " dir " << c.direction);
    cEdShot x;
    x.s14 = c.base;
    x.s15 = c.step;
    x.s18 = c.mirror;
    x.s19 = !c.mirror;  // the other axis's switch does not matter
    EXPECT_EQ(x.GetMuzzleX(c.n, c.direction), c.expected);
    cEdShot y;
    y.s16 = c.base;
    y.s17 = c.step;
    y.s19 = c.mirror;
    y.s18 = !c.mirror;
    EXPECT_EQ(y.GetMuzzleY(c.n, c.direction), c.expected);
  }
}

TEST(stage_MoveShotRecords, CopiesAreIndependent) {
  cEdShot a;
  a.s3[1] = 7;
  a.s49 = 12345;
  cEdShot b(a);
  EXPECT_EQ(b.s3[1], 7);
  EXPECT_EQ(b.s49, 12345);
  b.Clear();
  EXPECT_EQ(b.s49, 0);
  EXPECT_EQ(a.s49, 12345);

  cEdMove m;
  m.m31 = 2.5;
  cEdMove n;
  n = m;
  EXPECT_EQ(n.m31, 2.5);
  ASSERT_EQ(n.m_vField.size(), 33u);
  *static_cast<double*>(n.m_vField[30].pointer) = 4.0;
  EXPECT_EQ(n.m31, 4.0);
  EXPECT_EQ(m.m31, 2.5);
}

}  // namespace
