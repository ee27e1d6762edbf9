/*
 * Checks the writer's framing helpers against their exact hex bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "stage/record_writer.h"

namespace {

using q4test::Hex;

// The test-side writer produces the framing's own examples.
TEST(stage_RecordWriter, WritesTheFramingExamples) {
  q4test::RecordBody two;
  two.I32(1).I32(0);
  // 833 is 0x341, hence 41 03; then field count 2, fields 1 and 0, string count 0.
  EXPECT_EQ(Hex(q4test::RecordFile(833, two.Bytes())),
            "41 03 00 00 02 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00");
  q4test::RecordBody strings;
  // I16s is one entry, so two fields; the empty string writes only its length 1.
  strings.U8(7).I16s({1, -1, 2}).Str("").Str("abc");
  EXPECT_EQ(Hex(strings.Bytes()),
            "02 00 00 00 07 01 00 FF FF 02 00 "
            "02 00 00 00 01 00 00 00 04 00 00 00 61 62 63 00");
  EXPECT_EQ(Hex(q4test::ListOf({})), "00 00 00 00");
  EXPECT_EQ(Hex(q4test::NoHolder()), "00 00 00 00");
  EXPECT_EQ(Hex(q4test::HolderOf("x")), "01 00 00 00 78");
}

}  // namespace
